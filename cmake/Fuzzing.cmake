# libFuzzer targets: tikarem_add_fuzzer(name SOURCES ... LIBS ...).
# They are built only with -DTIKAREM_FUZZ=ON and clang (configure that build
# with -DTIKAREM_WITH_QT=OFF); their names start with fuzz_ so that CI finds
# and runs them all. The libraries get coverage instrumentation in that build.
if(TIKAREM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

function(tikarem_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TIKAREM_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()
