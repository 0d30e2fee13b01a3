# The manual pages, the bash completion, the SVG icon, NEWS with the Debian
# changelog and copyright, and `cpack -G DEB`: a .deb of what `cmake
# --install` puts into /usr.
include(GNUInstallDirs)
set(TIKAREM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tikarem)
set(TIKAREM_CONTACT "The Tikarem developers <developers@tikarem.org>"
    CACHE STRING "The package's maintainer: a name and a mail address")
find_program(GZIP_PROGRAM gzip REQUIRED)

# Compressed as Debian wants them: gzip -9, without name and time, so that
# two builds give the same bytes.
function(tikarem_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(packaging_outputs "")
foreach(page tikarem tikarem-render tikarem-play)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 ${packaging_dir}/man/${page}.1 @ONLY)
  tikarem_gzip(${packaging_dir}/man/${page}.1 ${packaging_dir}/man/${page}.1.gz)
  list(APPEND packaging_outputs ${packaging_dir}/man/${page}.1.gz)
  install(FILES ${packaging_dir}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/${page}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
tikarem_gzip(${CMAKE_SOURCE_DIR}/NEWS ${packaging_dir}/NEWS.gz)
tikarem_gzip(${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${packaging_dir}/changelog.gz)
list(APPEND packaging_outputs ${packaging_dir}/NEWS.gz ${packaging_dir}/changelog.gz)
add_custom_target(tikarem_packaging ALL DEPENDS ${packaging_outputs})
install(FILES ${packaging_dir}/NEWS.gz ${packaging_dir}/changelog.gz
  ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${TIKAREM_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/tikarem.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The .deb: `cpack -G DEB` in the build folder, after a build. Its Depends
# are what dpkg-shlibdeps finds the programs linked against, FluidSynth and
# PulseAudio, the SoundFont
# that the built-in synthesizer plays and the font that the window's text is
# drawn in.
set(CPACK_PACKAGE_NAME tikarem)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tikarem developers")
set(CPACK_PACKAGE_CONTACT ${TIKAREM_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI practice player: clicks, drum grooves and songs to play along with")
set(CPACK_PACKAGE_DESCRIPTION
    "Tikarem is a practice partner for musicians. Pick a metronome click, a drum\n"
    "groove or a song accompaniment, press Start or the space bar and play along.\n"
    "It keeps the tempo from 20 to 240 beats per minute, repeats a song's loop,\n"
    "transposes, counts in, speeds up with a trainer and mutes bars, and plays\n"
    "through its built-in synthesizer or any ALSA or JACK MIDI port.\n"
    "tikarem-play and tikarem-render play the examples from a terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TIKAREM_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TIKAREM_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FluidSynth and PulseAudio are loaded when first used rather than linked
# (util/lazy_library.h), so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libfluidsynth${TIKAREM_FLUIDSYNTH_MAJOR} (>= ${FLUIDSYNTH_VERSION}), libpulse${TIKAREM_PULSE_MAJOR} (>= ${PULSE_VERSION}), timgm6mb-soundfont | fluid-soundfont-gm | musescore-general-soundfont-small | sf3-soundfont-gm, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
