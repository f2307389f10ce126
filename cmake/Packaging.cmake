# The Debian package: `cpack -G DEB` in a build folder (scripts/package does
# it). Its dependencies are worked out from the installed binaries by
# dpkg-shlibdeps, so they name exactly the runtime libraries the programs use.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(VARNICK_MAINTAINER "Varnick maintainers <maintainers@varnick.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnick)
set(CPACK_PACKAGE_VENDOR "Varnick")
set(CPACK_PACKAGE_CONTACT "${VARNICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"Varnick keeps a folder of per-symbol price history files up to date. Each
trading day it merges the day's transit file (fixed-column quote rows, prices
in thirty-seconds such as 105-16) into one comma-separated history file per
symbol of the symbol file, and remembers which file it merged last. A merge
happens completely or not at all.

The package holds the window program varnick and varnick-merge, which merges
without a window for scheduled daily runs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNICK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET varnick)
  # Qt loads its platform plugins (the X11 one among them) at run time, so
  # dpkg-shlibdeps cannot see them; libqt6gui6 only recommends them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  # The window opens the documents through xdg-open; without it Help, About
  # and Edit Symbol File can only report that nothing opened them. On a
  # Wayland desktop Qt wants its Wayland plugin, or falls back to XWayland.
  # The windows were laid out for Liberation Sans's widths; in other fonts
  # their captions still fit, but the windows grow.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, fonts-liberation")
endif()

include(CPack)
