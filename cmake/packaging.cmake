# Install rules and CPack: a Windows installer (NSIS) and a portable zip. The installed folder is
# laid out as the program expects at run time: scanwick.dll, sqlite3.dll and the assets beside the
# program. On other systems the same folder goes to lib/lockwren (only the zip is offered there).
get_filename_component(LOCKWREN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(WIN32)
    set(LOCKWREN_INSTALL_DIR .)
else()
    set(LOCKWREN_INSTALL_DIR lib/lockwren)
endif()

if(WIN32 AND NOT CMAKE_CROSSCOMPILING)
    # With the libraries they link (OpenSSL, QtKeychain, QCoro, libzip, libxlsxwriter, ZXing and
    # theirs) from the dependency folders, Windows' own left out. windeployqt (below) adds Qt's plugins.
    set(LOCKWREN_RUNTIME_DIRS "" CACHE PATH "Folders holding the DLLs of the dependencies")
    if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
        list(APPEND LOCKWREN_RUNTIME_DIRS ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin)
    endif()
    install(TARGETS lockwren scanwick
        RUNTIME_DEPENDENCIES
            DIRECTORIES ${LOCKWREN_RUNTIME_DIRS}
            PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
            POST_EXCLUDE_REGEXES "^[A-Za-z]:[/\\\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\\\]"
        RUNTIME DESTINATION .
        LIBRARY DESTINATION .
        ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
    # Qt's TLS plugin loads OpenSSL's libssl by name at run time; nothing links it for the scan to see.
    foreach(folder IN LISTS LOCKWREN_RUNTIME_DIRS)
        file(GLOB libssl ${folder}/libssl-3*.dll)
        if(libssl)
            install(FILES ${libssl} DESTINATION .)
            break()
        endif()
    endforeach()
else()
    # A cross build finds no dependencies by itself: they are then the packager's to add.
    install(TARGETS lockwren scanwick
        RUNTIME DESTINATION ${LOCKWREN_INSTALL_DIR}
        LIBRARY DESTINATION ${LOCKWREN_INSTALL_DIR}
        ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
endif()
# The assets folder, fonts included, and the feedback group's QR code the build makes.
install(DIRECTORY ${LOCKWREN_SOURCE_ROOT}/app/assets DESTINATION ${LOCKWREN_INSTALL_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/assets/img DESTINATION ${LOCKWREN_INSTALL_DIR}/assets OPTIONAL)

if(WIN32)
    # sqlite3.dll (found by cmake/windows.cmake) is loaded at run time, so no dependency scan sees it.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _lockwren_install_sqlite)
    function(_lockwren_install_sqlite)
        if(LOCKWREN_SQLITE3_RUNTIME)
            install(FILES ${LOCKWREN_SQLITE3_RUNTIME} DESTINATION .)
        endif()
    endfunction()

    # Qt itself, its plugins and its translations: windeployqt on the installed program.
    find_program(LOCKWREN_WINDEPLOYQT windeployqt
        HINTS ${QT6_INSTALL_PREFIX}/bin ${QT6_INSTALL_PREFIX}/tools/Qt6/bin)
    if(LOCKWREN_WINDEPLOYQT)
        install(CODE "
            execute_process(COMMAND \"${LOCKWREN_WINDEPLOYQT}\" --no-compiler-runtime --no-system-d3d-compiler
                \"\${CMAKE_INSTALL_PREFIX}/lockwren.exe\" COMMAND_ERROR_IS_FATAL ANY)")
    else()
        message(WARNING "windeployqt not found: the package will lack Qt")
    endif()
    # The compiler's runtime (MSVC) beside the program.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    include(InstallRequiredSystemLibraries)
endif()

set(CPACK_PACKAGE_NAME Lockwren)
set(CPACK_PACKAGE_VENDOR Lockwren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Local desktop password vault")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Lockwren)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Lockwren)
set(CPACK_PACKAGE_FILE_NAME lockwren-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
# The zip unpacks into one folder that runs from where it is put.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(WIN32)
    set(CPACK_GENERATOR NSIS ZIP)
else()
    set(CPACK_GENERATOR ZIP)
endif()
# Our own installer script (cmake/windows/NSIS.template.in): per-user, and it understands the
# switches the update step passes.
list(PREPEND CMAKE_MODULE_PATH ${LOCKWREN_SOURCE_ROOT}/cmake/windows)
set(CPACK_NSIS_MUI_ICON ${LOCKWREN_SOURCE_ROOT}/app/assets/icon.ico)
include(CPack)
