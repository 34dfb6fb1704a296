# Runs ringora headless in Timpani tune, struck every 1.5 s by the test tone
# as a timpani D3: the principal with partners at 1.504, 1.98 and 2.44 times
# it. 250 passes end the run after the first strike's reading: while its
# ring is followed (live, bright) or, on a slower machine, while the next
# strike is measured (the same reading in grey). Either way the screenshot
# shows the strike note, the ring beside it and the pitch curve on its
# 0-cent line.
# Arguments: RINGORA, WORK.
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
file(REMOVE_RECURSE ${WORK})
ringora_shot(4 "146.83,220.83,290.72,358.27" 250)

# Reading panel (156, 118), border 1: the strike note's letter D at (28, 40)
# of the panel's content, its stem from x 37 to 49.
read_pixel(200 200 letter)
if(letter STREQUAL "ede8e0")
  message(STATUS "the reading is live")
elseif(letter STREQUAL "888e95")
  message(STATUS "the reading is kept while the next strike is measured")
else()
  message(FATAL_ERROR "strike note: pixel (200, 200) is ${letter}, expected ede8e0 or 888e95")
endif()
# The rule between the strike reading and the followed ring, at (352, 54).
expect_pixel(509 253 2c3137 "rule beside the followed ring")

# Side panel (784, 118), border 1, its container from y 44; the trace box at
# (18, 4) of it, the 0-cent points at y 67 … 69 of the box, x 4 + 3i.
set(found FALSE)
foreach(i RANGE 0 59)
  math(EXPR x "803 + 4 + 3 * ${i} + 1")
  read_pixel(${x} 235 p)
  if(p STREQUAL "63d297" OR p STREQUAL "888e95")
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no trace point on the 0-cent line (y 235, x 808 … 985)")
endif()
expect_pixel(900 200 111315 "trace box")
