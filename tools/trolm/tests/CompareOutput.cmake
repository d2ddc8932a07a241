# Runs trolm COMMAND INPUT and compares what it prints with the file EXPECTED (a differing
# output goes to ACTUAL). The input is
# named relative to its folder, so that the output does not depend on where the tree lies.
get_filename_component(folder ${INPUT} DIRECTORY)
get_filename_component(file ${INPUT} NAME)
execute_process(COMMAND ${TROLM} ${COMMAND} ${file}
                WORKING_DIRECTORY ${folder}
                OUTPUT_VARIABLE actual
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(result GREATER 1)
    message(FATAL_ERROR "trolm failed (${result}): ${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
    file(WRITE ${ACTUAL} "${actual}")
    message(FATAL_ERROR "trolm ${COMMAND} ${file} differs from ${EXPECTED}; "
                        "what it printed is in ${ACTUAL}")
endif()
