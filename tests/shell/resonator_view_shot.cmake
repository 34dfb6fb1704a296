# Runs ringora headless in Resonator tune on a struck 523.9 Hz tone (C5
# +2.1 c) and checks the screenshot where the screen places things: the
# reading's cents in the in-tune colour, the note group on Auto and the
# stretch group off.
# Arguments: RINGORA, WORK.
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
file(REMOVE_RECURSE ${WORK})
ringora_shot(2 523.9 500)
if(NOT shot_err MATCHES "reading 523\\.9[0-9]* Hz")
  message(FATAL_ERROR "no reading of 523.9 Hz: ${shot_err}")
endif()

# Reading panel (156, 118), border 1: the cents at (196, 62), their "+" bar at y 80 … 83.
expect_pixel(360 199 63d297 "the reading's +2.1 c, in tune")
expect_pixel(367 193 63d297 "the reading's +2.1 c, in tune")
# Strip (156, 490), border 1: NOTE "Auto" (152, 90) checked, "Lock" (212, 90) not.
expect_pixel(315 585 6b4a1e "Auto checked")
expect_pixel(373 585 22262b "Lock not checked")
expect_pixel(806 585 4d2422 "stretch Off checked")
