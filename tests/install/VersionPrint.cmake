# Prints what cmake/Version.cmake of ROOT works out: KORVEN_VERSION|KORVEN_VERSION_TEXT|KORVEN_COMMIT.
set(CMAKE_CURRENT_LIST_DIR ${ROOT}/cmake)
include(${ROOT}/cmake/Version.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${KORVEN_VERSION}|${KORVEN_VERSION_TEXT}|${KORVEN_COMMIT}")
if(NOT KORVEN_VERSION_DATE MATCHES "^[0-9]+-[0-9]+-[0-9]+$" OR NOT KORVEN_VERSION_RFC2822 MATCHES "^[A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ ")
  message(FATAL_ERROR "dates: ${KORVEN_VERSION_DATE} / ${KORVEN_VERSION_RFC2822}")
endif()
