# Runs TOOL on FILE and fails unless it exits 0 and prints nothing: the
# desktop entry validator reports hints and warnings with exit code 0.
execute_process(COMMAND ${TOOL} ${FILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "${TOOL} ${FILE} (exit ${rc}):\n${out}${err}")
endif()
