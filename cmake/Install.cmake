# `cmake --install`: the programs in bin/, the bus libraries in lib/korven/ (the programs look there,
# relative to themselves), a desktop entry and the icon. The udev rule that sets every FTDI adapter's
# latency timer to 1 ms is installed only on request: `cmake --install <build> --component udev`.
install(TARGETS korven-cli korven-vbus RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS varnel varnel2 varnel2p LIBRARY DESTINATION ${KORVEN_INSTALL_BUSLIB_DIR})
if(KORVEN_BUILD_APP)
  install(TARGETS korven-configurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korven-configurator.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korven-configurator.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
set(KORVEN_UDEV_RULES_DIR /etc/udev/rules.d CACHE PATH "Where the udev component puts its rule")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/99-korven-ftdi-latency.rules
        DESTINATION ${KORVEN_UDEV_RULES_DIR} COMPONENT udev EXCLUDE_FROM_ALL)
