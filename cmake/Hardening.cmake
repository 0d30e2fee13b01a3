# The hardening a Debian package is built with (what dpkg-buildflags gives
# with hardening=+all): position-independent programs, a checked stack,
# stack-clash probes, a read-only relocation table bound at start, and
# glibc's checked string and memory functions. Every build gets it, so that
# the tests run what is shipped; -DTIKAREM_HARDEN=OFF leaves it out.
option(TIKAREM_HARDEN "Build with Debian's hardening flags" ON)
if(NOT TIKAREM_HARDEN)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE pie_message LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "No position-independent programs: ${pie_message}")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
add_link_options(LINKER:-z,relro LINKER:-z,now)
# Control-flow protection (Intel CET), as Debian builds for amd64 from trixie
# on. The program is marked as protected only where the C library's start
# files are built with it too (Debian 12's are not).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  add_compile_options(-fcf-protection)
endif()

# _FORTIFY_SOURCE needs the optimiser (glibc warns without it) and is left out
# under the sanitizers, which intercept the same functions and find more. A
# level the caller's flags already set is kept.
if(NOT TIKAREM_SANITIZE AND NOT TIKAREM_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
