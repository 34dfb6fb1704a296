# The settings file through a whole run of the program in test mode, where
# it cannot be written or is no file at all. Arguments: RINGORA, WORK, CASE:
#   full  the disk is full (stood in for by a 512-byte limit on the size of
#         the files the program writes): the save at quit fails, says why,
#         and the last settings stay whole, byte for byte;
#   fifo  a FIFO in place of Ringora.ini: the program starts at once with
#         the defaults and says so, and the FIFO stays a FIFO;
#   stretch_fifo  the same in place of the working stretch table.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ini ${WORK}/home/Ringora.ini)
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{RG_AUDIO_NULL} 1)
set(ENV{RG_TEST_FRAMES} 5)
set(ENV{RG_HOME} ${WORK}/home)
unset(ENV{RG_TEST_SHOT})

# A FIFO made at path, and the program run: it must end by itself, having
# posted `said`, and leave the FIFO as it was. Its standard error is `err`.
function(run_on_fifo path said)
  execute_process(COMMAND mkfifo ${path} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "could not make the FIFO ${path}")
  endif()
  execute_process(COMMAND ${RINGORA} RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ringora exited with ${rc} (a hang ends at the timeout): ${err}")
  endif()
  if(NOT err MATCHES "Ringora test: message \"${said}\"")
    message(FATAL_ERROR "the start did not say: ${said}\n${err}")
  endif()
  execute_process(COMMAND test -p ${path} RESULT_VARIABLE still_fifo)
  if(NOT still_fifo EQUAL 0)
    message(FATAL_ERROR "the FIFO ${path} was replaced")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "full")
  set(kept "threshold_db=-30.0\nstretch_on=1\nstretch_file=/tables/marimba.csv\nmetal_floor_db=-20.0\n")
  string(APPEND kept "metal_tube_floor_db=-25.0\ninput_name=USB Audio CODEC\n")
  file(WRITE ${ini} "${kept}")
  # The program ignores SIGXFSZ itself, so a write past the limit fails as
  # on a full disk instead of ending it.
  execute_process(COMMAND /bin/sh -c "ulimit -f 1; exec \"$0\"" ${RINGORA}
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ringora exited with ${rc}: ${err}")
  endif()
  if(NOT err MATCHES "Ringora: could not save the settings: File too large\n")
    message(FATAL_ERROR "the failed save at quit was not reported: ${err}")
  endif()
  file(READ ${ini} now)
  if(NOT now STREQUAL kept)
    message(FATAL_ERROR "the settings file changed: ${now}")
  endif()
  file(GLOB left ${WORK}/home/*)
  if(NOT left STREQUAL ini)
    message(FATAL_ERROR "files left beside the settings: ${left}")
  endif()
elseif(CASE STREQUAL "fifo")
  run_on_fifo(${ini} "Could not read the settings: not a regular file — starting with the defaults")
  if(NOT err MATCHES "Ringora: could not save the settings: not a regular file\n")
    message(FATAL_ERROR "the save at quit did not say why it failed: ${err}")
  endif()
elseif(CASE STREQUAL "stretch_fifo")
  run_on_fifo("${WORK}/home/Ringora stretch.csv"
              "Could not read the stretch table: not a regular file — starting with a flat table")
else()
  message(FATAL_ERROR "no case ${CASE}")
endif()
