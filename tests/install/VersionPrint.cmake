# Prints what cmake/Version.cmake of ROOT works out: KORVEN_VERSION|KORVEN_VERSION_TEXT|KORVEN_COMMIT.
set(CMAKE_CURRENT_LIST_DIR ${ROOT}/cmake)
include(${ROOT}/cmake/Version.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${KORVEN_VERSION}|${KORVEN_VERSION_TEXT}|${KORVEN_COMMIT}")
