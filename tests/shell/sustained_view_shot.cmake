# Runs ringora headless in Sustained tune with the struck 440 Hz test tone
# and checks the screenshot where the screen places the note. The tone is
# struck every 1.5 s and stays above the threshold for about 1.1 s; 150
# passes end the run while the first strike still sounds (LIVE: the needle
# in the in-tune green), and on a slow machine soon after it (HOLD: the same
# needle in grey). Either way the trace holds the note at 0 cents, in green.
# Arguments: RINGORA, WORK.
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
ringora_shot(3 440 150)

# Reading panel (156, 118), border 1; the needle at 0 cents is at 33 + 272,
# y 235 … 266 of the panel's content.
read_pixel(464 370 needle)
if(needle STREQUAL "63d297")
  message(STATUS "the note is live")
elseif(needle STREQUAL "888e95")
  message(STATUS "the note is held after it ended")
else()
  message(FATAL_ERROR "needle at 0 cents: pixel (464, 370) is ${needle}, expected 63d297 or 888e95")
endif()
read_pixel(464 352 above)
if(NOT above STREQUAL "1a1d21")
  message(FATAL_ERROR "above the needle: pixel (464, 352) is ${above}, expected the panel's 1a1d21")
endif()

# Side panel (784, 118), border 1, its container from y 44; the trace box at
# (18, 4) of it, the 0-cent points at y 67 … 69 of the box, x 4 + 3i.
set(found FALSE)
foreach(i RANGE 0 59)
  math(EXPR x "803 + 4 + 3 * ${i} + 1")
  read_pixel(${x} 235 p)
  if(p STREQUAL "63d297")
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no green trace point on the 0-cent line (y 235, x 808 … 985)")
endif()
read_pixel(900 200 box)
if(NOT box STREQUAL "111315")
  message(FATAL_ERROR "trace box: pixel (900, 200) is ${box}, expected 111315")
endif()
