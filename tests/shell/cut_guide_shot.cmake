# Runs ringora headless in Multi-tone with the cut guide open (RG_TEST_CUT)
# and checks the screenshot where the panel places things: the panel over
# the side panel, and the side view of the settings' blank (no reading yet,
# so no cut is shaded).
# Arguments: RINGORA, WORK.
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
set(ENV{RG_TEST_CUT} 1)
ringora_shot(1 0 150)  # Multi-tone, no test tone

# The panel at (156, 118) with a 1 px border: its content starts at (157, 119).
expect_pixel(784 168 1a1d21 "the panel over the side panel's border")
expect_pixel(200 260 b08a5a "the blank bar in the side view")
expect_pixel(200 338 b08a5a "the blank's underside, nothing cut")
expect_pixel(200 345 1a1d21 "the panel under the bar")
