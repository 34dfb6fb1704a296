# Runs ringora headless in Drum head tune with a struck 400 Hz tone: the
# first strike is the centre hit that sets the drum's note (G4), so the view
# asks for lug 1; every later strike has no tone in the lug band above it
# and changes nothing, however many the run takes in. Checks the
# screenshot where the screen places things.
# Arguments: RINGORA, WORK.
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
ringora_shot(6 400 500)
set(err "${shot_err}")
if(NOT err MATCHES "The drum gives G4 \\+35 c now: its note is set")
  message(FATAL_ERROR "no centre hit setting the drum's note: ${err}")
endif()

# Reading panel (156, 118), border 1; lug 1's button at (173, 63) in it.
expect_pixel(334 197 4fb3ff "lug 1, the next to tap, in blue")
expect_pixel(257 313 111315 "the head between the centre and lug 7")
expect_pixel(200 240 1a1d21 "the panel outside the head")
