# `cmake --install`: the programs in bin/, the bus libraries in lib/korven/ (the programs look there,
# relative to themselves), the manual pages, bash completion of korven-cli, a desktop entry, its
# AppStream metainfo and the icon. The udev rule that sets every FTDI adapter's latency timer to 1 ms is
# installed only on request: `cmake --install <build> --component udev` (the Debian package installs it).
# Where the project is published: the package's Homepage, the metainfo's screenshot below it, and the
# metainfo's component ID (the host name reversed). Set both once the project has its home.
set(KORVEN_HOMEPAGE "https://korven-configurator.example" CACHE STRING "The project's home page")
set(KORVEN_APPSTREAM_ID "example.korven_configurator.Configurator" CACHE STRING "The AppStream component ID")

# gzip -9n (no name or time stamp: the same input gives the same bytes), as Debian wants manual pages and
# changelogs.
function(korven_gzip input output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -DIN=${input} -DOUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
                     DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake VERBATIM)
endfunction()
install(TARGETS korven-cli korven-vbus RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS varnel varnel2 varnel2p LIBRARY DESTINATION ${KORVEN_INSTALL_BUSLIB_DIR})

# Manual pages, compressed as man(1) and Debian want them.
set(_pages korven-cli korven-vbus)
if(KORVEN_BUILD_APP)
  list(APPEND _pages korven-configurator)
endif()
set(_gz "")
foreach(page ${_pages})
  korven_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${PROJECT_BINARY_DIR}/packaging/${page}.1.gz)
  list(APPEND _gz ${PROJECT_BINARY_DIR}/packaging/${page}.1.gz)
endforeach()
add_custom_target(korven_manual_pages ALL DEPENDS ${_gz})
install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_BINARY_DIR}/packaging/korven-cli.bash DESTINATION
        ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME korven-cli)

if(KORVEN_BUILD_APP)
  install(TARGETS korven-configurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korven-configurator.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korven-configurator.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The metainfo names the screenshot's size as the picture in packaging/screenshots has it.
  set(_shot ${PROJECT_SOURCE_DIR}/packaging/screenshots/main-window.png)
  file(READ ${_shot} _png_size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${_png_size} 0 8 _w)
  string(SUBSTRING ${_png_size} 8 8 _h)
  math(EXPR KORVEN_SCREENSHOT_WIDTH "0x${_w}")
  math(EXPR KORVEN_SCREENSHOT_HEIGHT "0x${_h}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_shot})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/korven-configurator.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${KORVEN_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${KORVEN_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
set(KORVEN_UDEV_RULES_DIR /etc/udev/rules.d CACHE PATH "Where the udev component puts its rule")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/99-korven-ftdi-latency.rules
        DESTINATION ${KORVEN_UDEV_RULES_DIR} COMPONENT udev EXCLUDE_FROM_ALL)
