cmake_minimum_required(VERSION 3.25)
# The program in test mode on a Ringora.ini whose view line holds a zero
# byte: the view before the zero and the next line must both hold, and the
# file the program writes at quit must keep them.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
# CMake strings cannot hold a zero byte; printf writes it.
execute_process(COMMAND printf "view=resonator\\000junk\\nthreshold_db=-20\\n"
                OUTPUT_FILE ${WORK}/home/Ringora.ini RESULT_VARIABLE wrote)
file(SIZE ${WORK}/home/Ringora.ini size)
if(NOT wrote EQUAL 0 OR NOT size EQUAL 37)
  message(FATAL_ERROR "could not write the fixture (${wrote}, ${size} bytes)")
endif()
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{RG_AUDIO_NULL} 1)
set(ENV{RG_TEST_FRAMES} 5)
set(ENV{RG_TEST_SHOT} ${WORK}/shot.ppm)
set(ENV{RG_HOME} ${WORK}/home)
execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringora exited with ${rc}: ${err}")
endif()
file(STRINGS ${WORK}/home/Ringora.ini lines)
foreach(want "view=resonator" "threshold_db=-20.0")
  if(NOT want IN_LIST lines)
    message(FATAL_ERROR "the saved settings lack ${want}: ${lines}")
  endif()
endforeach()
