# Writes the version source at build time, so a new commit changes the text
# without configuring again; the file is touched only when its text changes.
# -DSOURCE_DIR, -DVERSION, -DOUTPUT.
cmake_policy(VERSION 3.25)
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" describe --tags --always --dirty
                    OUTPUT_VARIABLE describe RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND describe)
        set(text "${VERSION} (git ${describe})")
    endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT
"#include \"platform/version/version.h\"\n\nconst char* version::Text() { return \"@text@\"; }\n"
    @ONLY)
