# The project's one version, worked out before project() so that everything (the programs, the settings
# files they write, the package) takes it from here:
#   KORVEN_VERSION       four numbers for project(): the release, then the commits since it ("0.2.0.5")
#   KORVEN_VERSION_TEXT  the version as users quote it: "0.2.0" on a release tag, "0.2.0+5.g1a2b3c4"
#                        five commits after it
#   KORVEN_COMMIT        the abbreviated commit hash, empty outside a git checkout
#   KORVEN_VERSION_DATE  the commit's date, "2027-01-04", and KORVEN_VERSION_RFC2822 with its time (the
#                        time of configuring outside a checkout)
# A release is a tag vMAJOR.MINOR.PATCH. Without one, KORVEN_BASE_VERSION stands for it and the commits are
# counted from the first. Outside a git checkout (a source archive) the version is KORVEN_BASE_VERSION alone.
set(KORVEN_BASE_VERSION 0.1.0)

set(_release ${KORVEN_BASE_VERSION})
set(_commits 0)
set(KORVEN_COMMIT "")
find_program(KORVEN_GIT git)
if(KORVEN_GIT)
  execute_process(COMMAND ${KORVEN_GIT} -C ${CMAKE_CURRENT_LIST_DIR}/.. rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE _hash RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc EQUAL 0 AND _hash MATCHES "^[0-9a-f]+$")
    set(KORVEN_COMMIT ${_hash})
    execute_process(COMMAND ${KORVEN_GIT} -C ${CMAKE_CURRENT_LIST_DIR}/.. log -1 --format=%cs|%cD HEAD
                    OUTPUT_VARIABLE _dates OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE "\\|.*" "" KORVEN_VERSION_DATE "${_dates}")
    string(REGEX REPLACE "^[^|]*\\|" "" KORVEN_VERSION_RFC2822 "${_dates}")
    execute_process(COMMAND ${KORVEN_GIT} -C ${CMAKE_CURRENT_LIST_DIR}/.. describe --tags --long --abbrev=7
                            --match "v[0-9]*.[0-9]*.[0-9]*"
                    OUTPUT_VARIABLE _described RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0 AND _described MATCHES "^v([0-9]+\\.[0-9]+\\.[0-9]+)-([0-9]+)-g[0-9a-f]+$")
      set(_release ${CMAKE_MATCH_1})
      set(_commits ${CMAKE_MATCH_2})
    else()
      execute_process(COMMAND ${KORVEN_GIT} -C ${CMAKE_CURRENT_LIST_DIR}/.. rev-list --count HEAD
                      OUTPUT_VARIABLE _count RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_rc EQUAL 0 AND _count MATCHES "^[0-9]+$")
        set(_commits ${_count})
      endif()
    endif()

    # A new release tag configures again. A new commit does not (it would relink every program and test
    # at each commit): scripts/build.sh and scripts/package.sh configure before they build, so what they
    # build names its commit.
    execute_process(COMMAND ${KORVEN_GIT} -C ${CMAKE_CURRENT_LIST_DIR}/.. rev-parse --path-format=absolute
                            --git-common-dir
                    OUTPUT_VARIABLE _commondir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(_watched ${_commondir}/packed-refs ${_commondir}/refs/tags)
      if(NOT CMAKE_SCRIPT_MODE_FILE AND _commondir AND EXISTS ${_watched})
        set_property(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/.. APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_watched})
      endif()
    endforeach()
  endif()
endif()

if(NOT KORVEN_VERSION_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  string(TIMESTAMP KORVEN_VERSION_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP KORVEN_VERSION_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(KORVEN_VERSION ${_release}.${_commits})
if(_commits EQUAL 0 OR KORVEN_COMMIT STREQUAL "")
  set(KORVEN_VERSION_TEXT ${_release})
else()
  set(KORVEN_VERSION_TEXT ${_release}+${_commits}.g${KORVEN_COMMIT})
endif()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  message(STATUS "Korven Configurator ${KORVEN_VERSION_TEXT}, commit ${KORVEN_COMMIT}")
endif()
