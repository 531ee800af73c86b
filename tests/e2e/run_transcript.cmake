# Runs one transcript (see CMakeLists.txt): KORVEL, ENVIRONMENT and
# ARGUMENTS ("|"-separated), INPUT, EXPECTED, OUTPUT.
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
string(REPLACE "|" ";" arguments "${ARGUMENTS}")

# bash's "exec -a" fixes the zeroth argument, which the usage text shows,
# so that the transcript does not depend on where the build lives.
execute_process(
  COMMAND env -u LC_ALL -u LC_MESSAGES -u LANG ${environment}
          bash -c "exec -a korvel \"$0\" \"$@\"" ${KORVEL} ${arguments}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${OUTPUT}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}, expected 0\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -a ${EXPECTED} ${OUTPUT} OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "output differs from ${EXPECTED} (< expected, > actual):\n${difference}\n${errors}")
endif()
