# Runs ringora headless in the struck-metal view of one kind, struck by the
# partials of its instrument every 1.5 s, and checks the screenshot where the
# screen places things: the graph box, the red floor line and, for a pattern
# kind, the blue frame of the strike-note column; for plates, the blue dash
# under a mode that explains the heard pitch.
# Arguments: RINGORA, WORK, KIND (metal_kind 0 plates … 4 pans).
include(${CMAKE_CURRENT_LIST_DIR}/shot_common.cmake)
file(REMOVE_RECURSE ${WORK})
# The partials of each kind's strike (the first one is the test tone).
set(partials_0 "400,600,800")                                  # plates: heard at 200 Hz
set(partials_1 "800,484.0,1195.1,1669.1,2222.2")               # tubular bell, mode 4 at 800 Hz
set(partials_2 "800,200,400,480,600,1200,1618.6")              # church bell, nominal 800 Hz
set(partials_3 "1046.5,2093,3662.75")                          # crotale C6
set(partials_4 "293.66,587.33,881")                            # pan note D4
file(WRITE ${WORK}/home/Ringora.ini "view=metals\nmetal_kind=${KIND}\n")
ringora_shot(5 ${partials_${KIND}} 600)

# The metal container lies at (157, 119) on the screen; the graph box is
# checked low in it, where its caption (placed where the top is free) never
# goes. Plates: graph at
# y 202, floor -30 dB at y 243; pattern kinds: graph at y 242, floor -40 dB
# at y 308. The floor line's first dash runs from x 21 of the container.
if(KIND EQUAL 0)
  expect_pixel(370 356 111315 "graph box")
  expect_pixel(180 362 e5534b "red floor line at -30 dB")
  expect_pixel(176 179 4fb3ff "dash under mode 1, a member of the heard pitch")
else()
  expect_pixel(370 400 111315 "graph box")
  expect_pixel(180 427 e5534b "red floor line at -40 dB")
  if(KIND EQUAL 2)
    expect_pixel(402 200 4fb3ff "frame right of the strike note, second after the hum")
    expect_pixel(289 200 4fb3ff "frame left of the strike note")
  else()
    expect_pixel(284 200 4fb3ff "frame right of the strike note, the first column")
  endif()
endif()
