# Runs ringora headless with the test tone: Reference tones opens on A4 and
# Play is pressed as a user clicks it. The screenshot shows the tone playing
# where the screen places things: Play latched green, A and Sine chosen, and
# the output meter green at the tone's level.
# Arguments: RINGORA, WORK.
file(REMOVE_RECURSE ${WORK})
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{RG_AUDIO_NULL} 1)
set(ENV{RG_TEST_TONE} A4)
set(ENV{RG_TEST_FRAMES} 150)
set(ENV{RG_TEST_SHOT} ${WORK}/shot.ppm)
set(ENV{RG_HOME} ${WORK}/home)
execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringora exited with ${rc}: ${err}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)

# The reference panel's (1, 44) in the reading panel (156, 118, border 1) is (158, 163).
expect_pixel(580 190 1f4a33 "Play latched: green fill")
expect_pixel(572 215 63d297 "Play latched: green border")
expect_pixel(582 300 22262b "Hold to play not held")
expect_pixel(620 430 6b4a1e "the A note button chosen")
expect_pixel(575 430 22262b "the G# note button not chosen")
# Side panel (784, 118): the tone container's (1, 44), Sine at (17, 2).
expect_pixel(810 170 6b4a1e "Sine chosen")
# Level panel (16, 118), meter well (67, 44): at −17 dB the bar reaches y 233.
expect_pixel(90 400 63d297 "output meter green")
expect_pixel(90 200 111315 "output meter empty above the tone's level")

# An unreadable note ends the program at start.
set(ENV{RG_TEST_TONE} H4)
execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2 OR NOT err MATCHES "RG_TEST_TONE must name a note from C1 to B9")
  message(FATAL_ERROR "RG_TEST_TONE=H4: exit ${rc}, ${err}")
endif()
