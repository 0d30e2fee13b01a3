# Warnings for the project's own targets: call tikarem_warnings(target).
function(tikarem_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wno-sign-conversion)
  if(TIKAREM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
