# Where `cmake --install` puts the programs and the files that make Varnick a
# desktop program: a menu entry, its icon and the manual of varnick-merge.
include(GNUInstallDirs)

install(TARGETS varnick-merge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET varnick)
  install(TARGETS varnick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(VARNICK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${VARNICK_PACKAGING_DIR}/varnick.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VARNICK_PACKAGING_DIR}/varnick.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VARNICK_PACKAGING_DIR}/varnick-64.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME varnick.png)

configure_file(${VARNICK_PACKAGING_DIR}/varnick-merge.1.in
               ${PROJECT_BINARY_DIR}/packaging/varnick-merge.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/varnick-merge.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
