# Sanitizer builds: -DKORVEN_SANITIZE="address;undefined" or -DKORVEN_SANITIZE=thread
if(KORVEN_SANITIZE)
  string(REPLACE ";" "," _korven_san "${KORVEN_SANITIZE}")
  add_compile_options(-fsanitize=${_korven_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_korven_san})
endif()
