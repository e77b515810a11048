# The committed icon is the generator's output.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "pmr_icon_gen failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${ICON} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
    message(FATAL_ERROR "${ICON} differs from what pmr_icon_gen draws; regenerate it")
endif()
