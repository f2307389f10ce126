# Where `cmake --install` puts the programs and, on free desktops, the files
# that make Varnick a desktop program: a menu entry, its icon and the manual
# of varnick-merge.
include(GNUInstallDirs)

install(TARGETS varnick-merge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET varnick)
  install(TARGETS varnick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(UNIX AND NOT APPLE)
  set(VARNICK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

  install(FILES ${VARNICK_PACKAGING_DIR}/varnick.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VARNICK_PACKAGING_DIR}/varnick.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VARNICK_PACKAGING_DIR}/varnick-64.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
          RENAME varnick.png)

  # Manual pages are installed compressed, without a time stamp in the gzip
  # header so that the same sources give the same package.
  set(man_page ${PROJECT_BINARY_DIR}/packaging/varnick-merge.1)
  configure_file(${VARNICK_PACKAGING_DIR}/varnick-merge.1.in ${man_page} @ONLY)
  add_custom_command(OUTPUT ${man_page}.gz
                     COMMAND gzip -9 -n -f -k ${man_page}
                     DEPENDS ${man_page}
                     COMMENT "Compressing the manual of varnick-merge")
  add_custom_target(varnick_man_pages ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
