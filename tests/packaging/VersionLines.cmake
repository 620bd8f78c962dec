# `--version` of each program: its name and the project's version, also with no display to reach
# (run by ctest as `packaging_version_lines`).
foreach(program korven-cli korven-vbus korven-configurator)
  if(NOT EXISTS ${BIN_DIR}/${program})
    continue()
  endif()
  set(runs "--version")
  if(program STREQUAL korven-configurator)
    list(APPEND runs "-platform\;offscreen\;--version")  # the window system's own options taken first
  endif()
  foreach(args IN LISTS runs)
    string(REPLACE "\;" ";" args "${args}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                            --unset=QT_QPA_PLATFORM ${BIN_DIR}/${program} ${args}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^${program} ${VERSION_REGEX}( \\(commit [0-9a-f]+\\))?\n$")
      message(FATAL_ERROR "${program} ${args}: ${rc} '${out}' ${err}")
    endif()
  endforeach()
endforeach()
