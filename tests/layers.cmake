# Holds the dependency direction between the layers: reads every source's
# #include lines under ROOT and fails, naming each offending line, when one
# points against the direction
#
#   app -> ui -> kit          app -> engine -> analysis
#   ui -> engine              files -> engine (records only)
#   tools/ringora-analyze -> engine, files
#
# A layer's tests may include what the layer may, the test support and
# GoogleTest. Run as: cmake -DROOT=<tree> -P layers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "layers.cmake: ROOT is not set")
endif()

# Project folders each layer may include from (its own always included).
set(allow_analysis analysis)
set(allow_engine analysis engine)
set(allow_files engine files)
set(allow_kit kit)
set(allow_ui analysis engine kit ui)
set(allow_app analysis engine files kit ui app)
set(allow_tools_analyze analysis engine files tools)

# System headers no layer below the shell may use: the window and sound
# libraries belong to app/ alone.
set(shell_only_regex "^(SDL|miniaudio|pulse/|alsa/)")
# The C++ standard library and the C headers it carries.
set(c_headers assert.h ctype.h errno.h float.h limits.h math.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h)

set(failures "")

# check(<folder under ROOT> <allowed folders> <pure: standard library only> <tests: may use gtest and support>)
function(check dir allowed pure tests)
  file(GLOB_RECURSE srcs ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.c)
  foreach(src ${srcs})
    file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH rel ${ROOT} ${src})
    foreach(line ${lines})
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(kind "${CMAKE_MATCH_1}")
      set(path "${CMAKE_MATCH_2}")
      set(bad "")
      if(kind STREQUAL "\"")
        if(path MATCHES "^(([a-z_]+)/[a-z_]+)/")
          set(top "${CMAKE_MATCH_2}")
          set(sub "${CMAKE_MATCH_1}")
        elseif(path MATCHES "^([a-z_]+)/")
          set(top "${CMAKE_MATCH_1}")
          set(sub "")
        endif()
        if(path MATCHES "^[a-z_]+/")
          if(tests AND top STREQUAL "tests")
            # test support
          elseif(NOT top IN_LIST allowed AND NOT (sub AND sub IN_LIST allowed))
            set(bad "${top}/ is above or beside ${dir}")
          endif()
        elseif(path MATCHES "miniaudio" AND NOT "app" IN_LIST allowed)
          set(bad "miniaudio belongs to app/")
        endif()
        # a name without a folder is the file's neighbour
      else()
        if(path MATCHES "${shell_only_regex}" AND NOT "app" IN_LIST allowed)
          set(bad "<${path}> belongs to app/")
        elseif(pure AND NOT path MATCHES "^[a-z_]+$" AND NOT path IN_LIST c_headers
               AND NOT (tests AND path MATCHES "^g(test|mock)/"))
          set(bad "<${path}> is not the standard library")
        endif()
      endif()
      if(bad)
        string(STRIP "${line}" shown)
        set(failures "${failures}  ${rel}: ${shown}: ${bad}\n" PARENT_SCOPE)
        set(failures "${failures}  ${rel}: ${shown}: ${bad}\n")
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(layer analysis engine files kit ui app)
  set(pure OFF)
  if(layer STREQUAL "analysis" OR layer STREQUAL "engine")
    set(pure ON)
  endif()
  check(${layer} "${allow_${layer}}" ${pure} OFF)
  set(allow_tests "${allow_${layer}}")
  if(layer STREQUAL "kit")
    # The kit's tests draw with the program's generated fonts, which are
    # data beside the screen, not the screen itself.
    list(APPEND allow_tests ui/fonts)
  endif()
  check(tests/${layer} "${allow_tests}" ${pure} ON)
endforeach()
check(tools/ringora-analyze "${allow_tools_analyze}" OFF OFF)
check(tests/cli "${allow_tools_analyze}" OFF ON)
check(tests/shell "${allow_app}" OFF ON)
# The test support serves every layer's tests: signals, parameter records
# and a bare kit display, nothing of the screen or the shell.
check(tests/support "analysis;engine;kit" OFF ON)

if(failures)
  message(FATAL_ERROR "includes against the layers' direction:\n${failures}")
endif()
message(STATUS "every include follows the layers' direction")
