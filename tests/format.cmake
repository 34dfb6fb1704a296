# Holds the layout of .clang-format on every .c, .cpp and .h file in the
# folders named: fails, naming each file and line, where clang-format would
# change something. The style is always the repository's own file, so that a
# tree elsewhere (the test's small wrong tree) is held to the same layout.
# Run as:
#   cmake -DROOT=<tree> -DFOLDERS="ui;kit" -DSTYLE=<.clang-format> -DCLANG_FORMAT=<program> -P format.cmake

cmake_minimum_required(VERSION 3.25)

foreach(v ROOT FOLDERS STYLE)
  if(NOT ${v})
    message(FATAL_ERROR "format.cmake: ${v} is not set")
  endif()
endforeach()
# Another version lays some lines out differently: the check would then fail
# on code that is clean for the version the project formats with.
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "format.cmake: clang-format (14) was not found; scripts/setup.sh installs it")
endif()

set(files "")
foreach(folder ${FOLDERS})
  if(NOT IS_DIRECTORY ${ROOT}/${folder})
    message(FATAL_ERROR "format.cmake: ${ROOT}/${folder} is not a folder")
  endif()
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(APPEND files ${found})
endforeach()
list(LENGTH files n)
if(n EQUAL 0)
  message(FATAL_ERROR "format.cmake: no source files under ${FOLDERS}")
endif()
list(SORT files)

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror --ferror-limit=3 --style=file:${STYLE} ${files}
  RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(NOTICE "${out}")
  message(FATAL_ERROR "Not laid out as .clang-format says: run clang-format -i on the files named above.")
endif()
message(STATUS "format: ${n} files clean")
