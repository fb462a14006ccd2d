# `cpack -G DEB` in the build directory makes the Debian package of what `cmake --install`
# installs. The libraries it needs are found by dpkg-shlibdeps from the programs.
set(CPACK_PACKAGE_NAME parlane)
set(CPACK_PACKAGE_VENDOR "The Parlane developers")
set(CPACK_PACKAGE_CONTACT "The Parlane developers <parlane@users.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file manager for a DOS palmtop on a serial cable")
set(CPACK_PACKAGE_DESCRIPTION
    "Parlane shows the PC's files beside those of a DOS palmtop reached over\n"
    "one serial cable: browse the palmtop's drives, copy files both ways,\n"
    "delete, rename and make directories. The package holds the Qt window\n"
    "parlane, the command-line client parlane-cli, parlane-mount, which shows\n"
    "the palmtop's drives as a folder through FUSE, and palmsim, a far end\n"
    "that plays the palmtop over a pseudo-terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
# parlane-mount's users unmount with fusermount3; the window finds its display through the
# platform plugins, and draws its icons through the SVG icon engine.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fuse3")
if(PARLANE_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins, libqt6svg6")
endif()

include(CPack)
