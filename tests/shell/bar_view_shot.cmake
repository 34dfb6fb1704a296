# Runs ringora headless in one Bar tune view with a struck 440 Hz tone and
# checks the screenshot where the screen places things: the checked segment
# of the Bar tune switch, and the in-tune needle of a reading of A4 0.0 c.
# Arguments: RINGORA, WORK, VIEW (0 Single tone, 1 Multi-tone).
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
file(REMOVE_RECURSE ${WORK})
ringora_shot(${VIEW} 440 500)
if(NOT shot_err MATCHES "reading 440\\.000 Hz")
  message(FATAL_ERROR "no reading of 440 Hz: ${shot_err}")
endif()

if(VIEW EQUAL 0)
  expect_pixel(630 34 2a2826 "checked Single tone segment")
  expect_pixel(746 34 e6e0d4 "unchecked Multi-tone segment")
  # Reading panel (156, 118), border 1; needle at 33 + 272, y 235 … 266.
  expect_pixel(464 370 63d297 "needle at 0 cents, in tune")
  expect_pixel(470 300 1a1d21 "reading panel above the scale")
else()
  expect_pixel(746 34 2a2826 "checked Multi-tone segment")
  expect_pixel(630 34 e6e0d4 "unchecked Single tone segment")
  # First column: needle at 41 + 75, y 245 … 266.
  expect_pixel(272 374 63d297 "first mode's needle at 0 cents, in tune")
endif()
