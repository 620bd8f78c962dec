# The Debian package, built by CPack's DEB generator from the install rules of Install.cmake (one list of
# what goes where for `cmake --install` and the package): `scripts/package.sh` configures the build for
# the prefix /usr (the programs find the bus libraries relative to themselves, in /usr/lib/<multiarch>/
# korven) and runs it. The package adds the udev rule (active), the copyright file and the changelog.
# Dependencies come from dpkg-shlibdeps.
set(KORVEN_PACKAGE_NAME korven-configurator)
set(KORVEN_PACKAGE_MAINTAINER "Korven Configurator maintainers <maintainers@users.noreply.c-seed-c24a79f0.example>"
    CACHE STRING "The package's Maintainer field")
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${KORVEN_PACKAGE_NAME})
set(_gen ${PROJECT_BINARY_DIR}/packaging)

# The changelog: the released entries of packaging/changelog, headed by an entry of this build when it
# is not a release.
file(READ ${PROJECT_SOURCE_DIR}/packaging/changelog _released)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
string(REGEX MATCH "^${KORVEN_PACKAGE_NAME} \\(([^)]+)\\)" _top "${_released}")
if(CMAKE_MATCH_1 STREQUAL KORVEN_VERSION_TEXT)
  set(_changelog "${_released}")
else()
  string(CONCAT _changelog "${KORVEN_PACKAGE_NAME} (${KORVEN_VERSION_TEXT}) UNRELEASED; urgency=medium\n\n"
                           "  * Development build of commit ${KORVEN_COMMIT}.\n\n"
                           " -- ${KORVEN_PACKAGE_MAINTAINER}  ${KORVEN_VERSION_RFC2822}\n\n${_released}")
endif()
file(CONFIGURE OUTPUT ${_gen}/changelog CONTENT "${_changelog}" @ONLY)

korven_gzip(${_gen}/changelog ${_gen}/changelog.gz)
add_custom_target(korven_package_files ALL DEPENDS ${_gen}/changelog.gz)

# Everything the package holds, and nothing else: what scripts/package.sh builds before packing.
add_custom_target(korven_package_parts)
add_dependencies(korven_package_parts korven-cli korven-vbus varnel varnel2 varnel2p korven_manual_pages
                 korven_cli_completion korven_package_files)
if(KORVEN_BUILD_APP)
  add_dependencies(korven_package_parts korven-configurator)
endif()

install(FILES ${_gen}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc}
        COMPONENT deb EXCLUDE_FROM_ALL)
# udev reads packaged rules from /usr/lib/udev/rules.d; a rule of the same name in /etc/udev/rules.d
# (an empty file, or a link to /dev/null) overrides it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/99-korven-ftdi-latency.rules DESTINATION lib/udev/rules.d
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KORVEN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KORVEN_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "Korven Configurator maintainers")
set(CPACK_PACKAGE_CONTACT ${KORVEN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for the servos and modules on a serial bus")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified deb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${KORVEN_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_VERSION ${KORVEN_VERSION_TEXT})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVEN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KORVEN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korven Configurator finds, identifies, configures and monitors the devices
on a Dynamixel-protocol serial bus: servo motors and sensor, IO, IMU and
thermal-camera modules. Pick a port, a rate and a protocol generation, scan
the bus, read and edit a device's control table, keep it live and watch it
in a monitor window.
.
The package holds the window (korven-configurator), the command-line tool
(korven-cli: scan, read, write, back up and restore, watch, sniff), a
virtual bus of simulated devices (korven-vbus) and the three bus protocol
libraries, with a udev rule that sets every FTDI adapter's latency timer
to 1 ms.")
include(CPack)
