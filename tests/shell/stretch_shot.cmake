# Runs ringora headless with the stretch table editor open (RG_TEST_STRETCH)
# on a working table and a settings file of its own, and checks the
# screenshot where the editor places things: the editor over the side
# panel, the checked "On", the open octave row and its first note cell.
# Arguments: RINGORA, WORK.
file(REMOVE_RECURSE ${WORK})
file(WRITE "${WORK}/home/Ringora stretch.csv" "Note,Cents\nC4,2\nE4,-3\nA4,5\nC8,4\nD8,4\n")
file(WRITE ${WORK}/home/Ringora.ini
     "stretch_on=1\nstretch_file=/tables/Marimba five octave.csv\nstretch_edited=1\n")
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
set(ENV{RG_TEST_STRETCH} 4)
ringora_shot(0 0 150)  # Single tone, no test tone

# The editor at (156, 118) with a 1 px border: its content starts at (157, 119).
expect_pixel(784 168 1a1d21 "the editor over the side panel's border")
expect_pixel(664 149 1f4a33 "the checked On")
expect_pixel(557 318 22262b "the open row of octave 4")
expect_pixel(557 288 1a1d21 "the closed row above it")
expect_pixel(236 393 22262b "the first note cell under the open row")
expect_pixel(557 478 1a1d21 "the row under the open one, moved down")
