# Installing: `cmake --install build --prefix P` (P = /usr/local, ~/.local ...)
# puts the programs into P/bin and the bundled examples, the manual and the
# about page into P/share/tikarem, where an installed tikarem looks for them
# (app/program_folders.h). The desktop entry, the icons and the AppStream
# metadata are installed by resources/, the manual by tools/manual/.
include(GNUInstallDirs)
set(TIKAREM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/tikarem)

# The about page that the help window opens, with the program's version.
configure_file(${CMAKE_SOURCE_DIR}/data/about.html ${TIKAREM_BIN_DIR}/about.html @ONLY)
install(FILES ${TIKAREM_BIN_DIR}/about.html DESTINATION ${TIKAREM_SHARE_DIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/Clicks ${CMAKE_SOURCE_DIR}/data/Drums ${CMAKE_SOURCE_DIR}/data/Songs
  DESTINATION ${TIKAREM_SHARE_DIR})

if(TARGET tikarem-render)
  install(TARGETS tikarem-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
