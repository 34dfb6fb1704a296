# Runs ringora headless in Drum head tune with a struck 400 Hz tone: the
# first strike is the centre hit that sets the drum's note (G4), so the view
# asks for lug 1; every later strike has no tone in the lug band above it
# and changes nothing, however many the run takes in. Checks the
# screenshot where the screen places things.
# Arguments: RINGORA, WORK.
file(REMOVE_RECURSE ${WORK})
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{RG_AUDIO_NULL} 1)
set(ENV{RG_TEST_INPUT} 400)
set(ENV{RG_TEST_FRAMES} 500)
set(ENV{RG_TEST_VIEW} 6)
set(ENV{RG_TEST_SHOT} ${WORK}/shot.ppm)
set(ENV{RG_HOME} ${WORK}/home)
execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringora exited with ${rc}: ${err}")
endif()
if(NOT err MATCHES "The drum gives G4 \\+35 c now: its note is set")
  message(FATAL_ERROR "no centre hit setting the drum's note: ${err}")
endif()

function(expect_pixel x y colour what)
  math(EXPR at "16 + (${y} * 1024 + ${x}) * 3")
  file(READ ${WORK}/shot.ppm got OFFSET ${at} LIMIT 3 HEX)
  if(NOT got STREQUAL colour)
    message(FATAL_ERROR "${what}: pixel (${x}, ${y}) is ${got}, expected ${colour}")
  endif()
endfunction()

# Reading panel (156, 118), border 1; lug 1's button at (173, 63) in it.
expect_pixel(334 197 4fb3ff "lug 1, the next to tap, in blue")
expect_pixel(257 313 111315 "the head between the centre and lug 7")
expect_pixel(200 240 1a1d21 "the panel outside the head")
