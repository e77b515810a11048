# Runs rc_embed on a malformed script: it must fail, say EXPECTED and write nothing.
file(REMOVE ${OUTPUT})
execute_process(
    COMMAND ${RC_EMBED} ${SCRIPT} ${OUTPUT}
    RESULT_VARIABLE result
    ERROR_VARIABLE message
)
if(result EQUAL 0)
    message(FATAL_ERROR "rc_embed accepted ${SCRIPT}")
endif()
string(FIND "${message}" "${EXPECTED}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "rc_embed said \"${message}\", expected \"${EXPECTED}\"")
endif()
if(EXISTS ${OUTPUT} OR EXISTS ${OUTPUT}.tmp)
    message(FATAL_ERROR "rc_embed wrote ${OUTPUT} for a malformed script")
endif()
message(STATUS "rc_embed: ${message}")
