# Installs the build tree BUILD into WORK/usr and checks what lands there:
# exactly the two programs, the desktop entry, one icon per size in ICON_SIZES
# and the scalable one,
# the metainfo, the two compressed manual pages, and the copyright file and
# compressed changelog in the documentation folder, the package's lintian
# overrides, nothing else (no test
# program, no library, no header); the icons are PNGs of their size, and the
# entry names the installed icon. With APPSTREAMCLI the installed tree is
# validated as a whole (the metainfo's desktop entry and icon found).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}${err}")
endif()

set(want
    usr/bin/ringora
    usr/bin/ringora-analyze
    usr/share/applications/${APP_ID}.desktop
    usr/share/doc/ringora/changelog.Debian.gz
    usr/share/doc/ringora/copyright
    usr/share/lintian/overrides/ringora
    usr/share/man/man1/ringora-analyze.1.gz
    usr/share/man/man1/ringora.1.gz
    usr/share/metainfo/${APP_ID}.metainfo.xml)
foreach(s IN LISTS ICON_SIZES)
  list(APPEND want usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png)
endforeach()
list(APPEND want usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg)
file(GLOB_RECURSE got LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)
list(SORT want)
list(SORT got)
if(NOT got STREQUAL want)
  string(REPLACE ";" "\n  " g "${got}")
  string(REPLACE ";" "\n  " w "${want}")
  message(FATAL_ERROR "installed files:\n  ${g}\nexpected:\n  ${w}")
endif()

# PNG: signature, then the IHDR chunk with the width and height (big-endian).
foreach(s IN LISTS ICON_SIZES)
  set(png ${WORK}/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png)
  file(READ ${png} head LIMIT 24 HEX)
  math(EXPR hex "${s}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" len)
  while(len LESS 8)
    string(PREPEND hex 0)
    string(LENGTH "${hex}" len)
  endwhile()
  string(TOLOWER "${hex}" hex)
  if(NOT head STREQUAL "89504e470d0a1a0a0000000d49484452${hex}${hex}")
    message(FATAL_ERROR "${png} is not a ${s} x ${s} PNG: ${head}")
  endif()
endforeach()

file(STRINGS ${WORK}/usr/share/applications/${APP_ID}.desktop icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=${APP_ID}")
  message(FATAL_ERROR "the desktop entry's ${icon_line} is not the installed icon ${APP_ID}")
endif()

if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree (${rc}):\n${out}${err}")
  endif()
endif()
