# The Windows package: `cd build-win && cpack` gives
# korvel-<version>-win64.zip holding korvel.exe and README.txt. The readme
# gets CR LF line ends so that every Windows editor shows its lines.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/windows_readme.txt.in KORVEL_WINDOWS_README)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" KORVEL_WINDOWS_README "${KORVEL_WINDOWS_README}")
string(REPLACE "\n" "\r\n" KORVEL_WINDOWS_README "${KORVEL_WINDOWS_README}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${KORVEL_WINDOWS_README}")

install(TARGETS korvel RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "Korvel maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
