# What the screenshot checks share: one headless test-mode run of ringora
# in a view, and a look at one pixel of its PPM screenshot. The caller sets
# RINGORA and WORK (the run's folder, with its data folder WORK/home), and
# may set SCALE (2: the screen drawn at 2x, RG_TEST_SCALE); the pixels are
# named at 1x all the same.

# Runs the program for FRAMES passes of the main loop on the struck test tone
# INPUT ("f" or "f1,f2,…") in VIEW; the standard error lands in shot_err.
function(ringora_shot view input frames)
  set(ENV{SDL_VIDEODRIVER} dummy)
  set(ENV{RG_AUDIO_NULL} 1)
  set(ENV{RG_TEST_INPUT} ${input})
  set(ENV{RG_TEST_FRAMES} ${frames})
  set(ENV{RG_TEST_VIEW} ${view})
  set(ENV{RG_TEST_SHOT} ${WORK}/shot.ppm)
  set(ENV{RG_HOME} ${WORK}/home)
  if(SCALE)
    set(ENV{RG_TEST_SCALE} ${SCALE})
  endif()
  execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ringora exited with ${rc}: ${err}")
  endif()
  set(shot_err "${err}" PARENT_SCOPE)
endfunction()

# The screenshot is a 1024 × 634 PPM behind a 16-byte header; at 2x a
# 2048 × 1268 one behind 17 bytes, where the pixel (x, y) of the layout is
# the top-left one of a 2 × 2 block.
function(read_pixel x y out)
  if(SCALE EQUAL 2)
    file(READ ${WORK}/shot.ppm head LIMIT 17)
    if(NOT head STREQUAL "P6\n2048 1268\n255\n")
      message(FATAL_ERROR "the screenshot at 2x is not a 2048 x 1268 PPM: ${head}")
    endif()
    math(EXPR at "17 + (${y} * 2 * 2048 + ${x} * 2) * 3")
  else()
    math(EXPR at "16 + (${y} * 1024 + ${x}) * 3")
  endif()
  file(READ ${WORK}/shot.ppm got OFFSET ${at} LIMIT 3 HEX)
  set(${out} ${got} PARENT_SCOPE)
endfunction()

function(expect_pixel x y colour what)
  read_pixel(${x} ${y} got)
  if(NOT got STREQUAL colour)
    message(FATAL_ERROR "${what}: pixel (${x}, ${y}) is ${got}, expected ${colour}")
  endif()
endfunction()
