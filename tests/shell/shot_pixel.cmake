# expect_pixel(x y colour what): the test-mode screenshot ${WORK}/shot.ppm
# (P6, 1024 × 634, a 16-byte header) has the colour (six hex digits) at
# (x, y); otherwise the test fails, saying what the pixel stands for.
function(expect_pixel x y colour what)
  math(EXPR at "16 + (${y} * 1024 + ${x}) * 3")
  file(READ ${WORK}/shot.ppm got OFFSET ${at} LIMIT 3 HEX)
  if(NOT got STREQUAL colour)
    message(FATAL_ERROR "${what}: pixel (${x}, ${y}) is ${got}, expected ${colour}")
  endif()
endfunction()
