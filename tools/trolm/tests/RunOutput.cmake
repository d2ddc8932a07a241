# Runs "trolm run INPUT ARGS..." (ARGS: the lines of the file ARGS, when it exists) and compares
# what it prints with the file EXPECTED: standard output, then "--- stderr" and standard error,
# then "--- exit N". A differing output goes to ACTUAL. The input is named relative to its
# folder, so that the output does not depend on where the tree lies.
get_filename_component(folder ${INPUT} DIRECTORY)
get_filename_component(file ${INPUT} NAME)
set(arguments)
if(EXISTS "${ARGS}")
    file(STRINGS "${ARGS}" arguments)
endif()
execute_process(COMMAND ${TROLM} run ${file} ${arguments}
                WORKING_DIRECTORY ${folder}
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
set(actual "${output}--- stderr\n${errors}--- exit ${result}\n")
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
    file(WRITE ${ACTUAL} "${actual}")
    message(FATAL_ERROR "trolm run ${file} differs from ${EXPECTED}; "
                        "what it printed is in ${ACTUAL}")
endif()
