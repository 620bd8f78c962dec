# Installs the build into PREFIX and checks what landed there (run by ctest as `install_layout`).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(expected ${BINDIR}/korven-cli ${BINDIR}/korven-vbus
             ${BUSLIBDIR}/varnel_x64.so ${BUSLIBDIR}/varnel2_x64.so ${BUSLIBDIR}/varnel2p_x64.so
             ${MANDIR}/man1/korven-cli.1.gz ${MANDIR}/man1/korven-vbus.1.gz
             ${DATADIR}/bash-completion/completions/korven-cli)
if(APP)
  list(APPEND expected ${BINDIR}/korven-configurator ${DATADIR}/applications/korven-configurator.desktop
       ${DATADIR}/icons/hicolor/scalable/apps/korven-configurator.svg ${MANDIR}/man1/korven-configurator.1.gz
       ${DATADIR}/metainfo/${APPSTREAM_ID}.metainfo.xml)
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS ${PREFIX}/${UDEVDIR} OR EXISTS ${PREFIX}/lib/udev)
  message(FATAL_ERROR "the udev rule is installed only on request")
endif()

# The udev rule on request, under a staging root.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${PREFIX}/stage
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --component udev
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
file(READ ${PREFIX}/stage/${UDEVDIR}/99-korven-ftdi-latency.rules rule)
if(NOT rc EQUAL 0 OR NOT rule MATCHES "DRIVER==\"ftdi_sio\", ATTR\\{latency_timer\\}=\"1\"")
  message(FATAL_ERROR "udev rule: ${rc} ${err} ${rule}")
endif()

# The installed tool loads its bus library: a port that does not exist is the only complaint.
execute_process(COMMAND ${PREFIX}/${BINDIR}/korven-cli read --port /dev/ttyKORVEN-NONE --protocol 1
                        --baud 1000000 --id 1
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT err MATCHES "no such device")
  message(FATAL_ERROR "the installed korven-cli: ${rc} ${err}")
endif()
