# Runs ringora headless with the settings panel open (RG_TEST_SETTINGS) and
# checks the screenshot where the panel places things: the panel over the
# views, the inner frame, the "Done" button, and the open section's header
# with its first heading's rule under it (or, with no section open, the
# closed headers one under the other).
# Arguments: RINGORA, WORK, SECTION (a section id, -1 for none), HEADER_Y
# (the screen row of the section's header's top border) and RULE_Y (of its
# first heading's rule; unused for -1).
file(REMOVE_RECURSE ${WORK})
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{RG_AUDIO_NULL} 1)
set(ENV{RG_TEST_FRAMES} 150)
set(ENV{RG_TEST_SETTINGS} ${SECTION})
set(ENV{RG_TEST_SHOT} ${WORK}/shot.ppm)
set(ENV{RG_HOME} ${WORK}/home)
execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringora exited with ${rc}: ${err}")
endif()

function(expect_pixel x y colour what)
  math(EXPR at "16 + (${y} * 1024 + ${x}) * 3")
  file(READ ${WORK}/shot.ppm got OFFSET ${at} LIMIT 3 HEX)
  if(NOT got STREQUAL colour)
    message(FATAL_ERROR "${what}: pixel (${x}, ${y}) is ${got}, expected ${colour}")
  endif()
endfunction()

expect_pixel(8 300 111315 "the panel over the level panel")
expect_pixel(20 100 1a1d21 "the inner frame")
expect_pixel(880 130 22262b "the Done button")
expect_pixel(500 ${HEADER_Y} 2c3137 "the header's top border")
math(EXPR inside "${HEADER_Y} + 24")
expect_pixel(900 ${inside} 22262b "inside the header")
if(SECTION EQUAL -1)
  math(EXPR next "${HEADER_Y} + 48 + 10 + 6")
  expect_pixel(500 ${next} 22262b "the next closed header right under it")
else()
  expect_pixel(500 ${RULE_Y} 2c3137 "the first heading's rule in the open body")
  math(EXPR above "${RULE_Y} - 8")
  expect_pixel(500 ${above} 1a1d21 "the open body above its first rule")
endif()
