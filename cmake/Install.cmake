# Where `cmake --install` puts the programs and, on free desktops, the files
# that make Varnick a desktop program: a menu entry, its icon and the
# manuals of the programs.
include(GNUInstallDirs)

install(TARGETS varnick-merge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET varnick)
  install(TARGETS varnick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(VARNICK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Manual pages are installed compressed, without a time stamp in the gzip
# header so that the same sources give the same package.
function(varnick_install_man_page program)
  set(page ${PROJECT_BINARY_DIR}/packaging/${program}.1)
  configure_file(${VARNICK_PACKAGING_DIR}/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND gzip -9 -n -f -k ${page}
                     DEPENDS ${page}
                     COMMENT "Compressing the manual of ${program}")
  add_custom_target(man_${program} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(UNIX AND NOT APPLE)
  install(FILES ${VARNICK_PACKAGING_DIR}/varnick.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VARNICK_PACKAGING_DIR}/varnick.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VARNICK_PACKAGING_DIR}/varnick-64.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
          RENAME varnick.png)

  foreach(program varnick-merge varnick)
    if(TARGET ${program})
      varnick_install_man_page(${program})
    endif()
  endforeach()
endif()
