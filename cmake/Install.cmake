# Installing: `cmake --install build --prefix P` (P = /usr/local, ~/.local ...)
# puts the programs into P/bin, the manual and the about page into
# P/share/tikarem and the bundled examples into P/share/tikarem/examples, where an installed tikarem looks for them
# (app/program_folders.h). The desktop entry, the icons and the AppStream
# metadata are installed by resources/, the manual by tools/manual/.
include(GNUInstallDirs)
set(TIKAREM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/tikarem)

# The about page that the help window opens, with the program's version.
configure_file(${CMAKE_SOURCE_DIR}/data/about.html ${TIKAREM_BIN_DIR}/about.html @ONLY)
install(FILES ${TIKAREM_BIN_DIR}/about.html DESTINATION ${TIKAREM_SHARE_DIR})

# The bundled examples in a folder of their own: with the prefix ~/.local,
# P/share/tikarem is the user's folder, and its Clicks, Drums and Songs are
# the user's, never to be written by an install or removed by an uninstall.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/Clicks ${CMAKE_SOURCE_DIR}/data/Drums ${CMAKE_SOURCE_DIR}/data/Songs
  DESTINATION ${TIKAREM_SHARE_DIR}/examples)

foreach(tool tikarem-render tikarem-play)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
