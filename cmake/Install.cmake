# cmake --install: the program, and on Linux a desktop entry with its icon,
# the ready-made working directory as shared data and the launcher that
# starts the program in a per-user copy of it.
include(GNUInstallDirs)

install(TARGETS tallion RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  set(_venue_dir ${CMAKE_INSTALL_DATADIR}/tallion/venue)
  # Relative, so that an installation moved as a whole (or staged with
  # --prefix) still finds its data.
  file(RELATIVE_PATH TALLION_VENUE_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${_venue_dir})
  configure_file(${PROJECT_SOURCE_DIR}/app/tallion-start.in ${PROJECT_BINARY_DIR}/tallion-start @ONLY)

  install(PROGRAMS ${PROJECT_BINARY_DIR}/tallion-start DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/app/tallion.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/app/tallion.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/venue/ DESTINATION ${_venue_dir})
endif()
