# `cpack` in the Windows build makes parlane-cli-VERSION-win64.zip: parlane-cli.exe, the
# README's section on the command-line client as a text file, and the licence, all at the
# top of the archive.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "## The command-line client" cli_at)
if(cli_at EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"The command-line client\"")
endif()
string(SUBSTRING "${readme}" ${cli_at} -1 cli_section)
# The section runs to the next heading of its level.
string(FIND "${cli_section}" "\n## " next_at)
if(NOT next_at EQUAL -1)
  string(SUBSTRING "${cli_section}" 0 ${next_at} cli_section)
endif()
# Text files on Windows end their lines in CR LF.
string(REPLACE "\n" "\r\n" cli_section "${cli_section}\n")
file(WRITE ${CMAKE_BINARY_DIR}/README-CLI.txt "${cli_section}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/LICENSE.txt "${licence}")

install(TARGETS parlane-cli RUNTIME DESTINATION . COMPONENT cli)
install(FILES ${CMAKE_BINARY_DIR}/README-CLI.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .
        COMPONENT cli)

set(CPACK_PACKAGE_NAME parlane-cli)
set(CPACK_PACKAGE_VENDOR "The Parlane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME parlane-cli-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
set(CPACK_ARCHIVE_CLI_FILE_NAME parlane-cli-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
