# The Windows build (cmake --preset windows): the Qt-free core, the settings file,
# parlane-cli and the tests that run under wine64. The window needs Qt for Windows, which
# Debian does not have; the far end, the mount and the cable are Linux programs (the
# Linux palmsim serves the pseudo-terminal that wine maps to COM1).
# Every test program runs under wine64, in the one session tests/windows sets up.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PROJECT_SOURCE_DIR}/tests/windows/wine_session.sh;run;${CMAKE_BINARY_DIR}/wine/prefix)

add_subdirectory(filer)
add_subdirectory(settings)
add_subdirectory(cmdline)
add_subdirectory(frontend)
add_subdirectory(cli)
add_subdirectory(tests/windows)
include(packaging/windows_zip.cmake)
