# The command line, with no display and no sound: --help and -h print the
# usage on standard output, --version the version, each with exit status 0;
# an unknown option or any other argument is refused on standard error with
# a usage line and exit status 2. None of them opens or makes anything.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{SDL_VIDEODRIVER})
set(ENV{RG_AUDIO_NULL} 1)
set(ENV{RG_TEST_FRAMES} 1)
set(ENV{RG_HOME} ${WORK}/home)
set(usage "usage: ringora [--help | --version]\n")
# argument ~ exit status ~ standard output ~ standard error (regular expressions)
string(REGEX REPLACE "([][|])" "\\\\\\1" usage_re "${usage}")
set(cases
  "--help~0~^${usage_re}.*\n  -h, --help .*\n  --version ~^$"
  "-h~0~^${usage_re}~^$"
  "--version~0~^ringora ${VERSION}\n$~^$"
  "--frob~2~^$~^Ringora: unknown option --frob\n${usage_re}$"
  "-x~2~^$~^Ringora: unknown option -x\n${usage_re}$"
  "tap.wav~2~^$~^Ringora: unexpected argument tap.wav\n${usage_re}$")
foreach(c IN LISTS cases)
  string(REPLACE "~" ";" c "${c}")
  list(GET c 0 arg)
  list(GET c 1 want_rc)
  list(GET c 2 want_out)
  list(GET c 3 want_err)
  file(REMOVE_RECURSE ${WORK})
  execute_process(COMMAND ${RINGORA} ${arg} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT rc EQUAL want_rc)
    message(FATAL_ERROR "ringora ${arg}: exit ${rc}, expected ${want_rc}\nstdout: ${out}\nstderr: ${err}")
  endif()
  if(NOT out MATCHES "${want_out}")
    message(FATAL_ERROR "ringora ${arg}: standard output is:\n${out}")
  endif()
  if(NOT err MATCHES "${want_err}")
    message(FATAL_ERROR "ringora ${arg}: standard error is:\n${err}")
  endif()
  if(EXISTS ${WORK}/home)
    message(FATAL_ERROR "ringora ${arg}: the data folder was made")
  endif()
endforeach()
