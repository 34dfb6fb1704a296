# Runs ringora headless in Single tone on the struck 440 Hz test tone (struck
# every 1.5 s, ringing with a time constant of 0.25 s, so each tap's early
# value stands from 0.5 s after its strike until it ends at about 1.15 s)
# and checks the screenshot of a run that ends while a tap still rings: the
# value shown with its in-tune needle, the header's dot orange. The run's
# end in sound time depends on how fast the passes go, so a few lengths are
# tried; a screen that never shows a ringing tap fails. Then a run that ends
# once the reading stands, before the next tap's early value: the same dot
# white.
# Arguments: RINGORA, WORK.
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
# Reading panel (156, 118), border 1: the dot after "READING  1 OF 1" at
# (321, 142); the needle at 0 cents at x 33 + 272, y 235 … 266.

# Runs for each number of passes given in turn until the screenshot's dot is
# `colour`; fails with `what` when none is.
function(shot_with_dot colour what)
  foreach(frames ${ARGN})
    file(REMOVE_RECURSE ${WORK})
    ringora_shot(0 440 ${frames})
    read_pixel(321 142 dot)
    if(dot STREQUAL colour)
      set(shot_err "${shot_err}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no run ended with ${what} (last dot ${dot}): ${shot_err}")
endfunction()

shot_with_dot(f0a53c "a tap's early value standing" 200 180 220 160 240 140 260 120)
expect_pixel(464 370 63d297 "needle of the ringing tap at 0 cents, in tune")
# The tap's row in the side panel (784, 118) is grey: its note's pixels in
# the grey of a tap being measured, none in the white of a counted tap.
set(grey 0)
foreach(x RANGE 832 860)
  read_pixel(${x} 182 p)
  if(p STREQUAL "ede8e0")
    message(FATAL_ERROR "the ringing tap's row is white at (${x}, 182)")
  elseif(p STREQUAL "888e95")
    math(EXPR grey "${grey} + 1")
  endif()
endforeach()
if(grey EQUAL 0)
  message(FATAL_ERROR "the ringing tap's row shows no grey note")
endif()

shot_with_dot(ede8e0 "the complete reading's white dot" 300 280 320 260 340 360)
if(NOT shot_err MATCHES "reading 440\\.000 Hz")
  message(FATAL_ERROR "no reading of 440 Hz: ${shot_err}")
endif()
expect_pixel(464 370 63d297 "needle at 0 cents, in tune")
