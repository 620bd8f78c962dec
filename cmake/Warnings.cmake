# korven_warnings(target): the project's warning set, errors when KORVEN_WERROR is on.
add_library(korven_warnings INTERFACE)
target_compile_options(korven_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough)
if(KORVEN_WERROR)
  target_compile_options(korven_warnings INTERFACE -Werror)
endif()
