# A sanitizer build instruments everything, the project's code and its tests alike.
if(TIKAREM_SANITIZE)
  add_compile_options(-fsanitize=${TIKAREM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TIKAREM_SANITIZE})
endif()
