# Windows only: the system libraries the Windows code calls, the program's resources, and the
# libraries the program loads at run time placed beside it. Included from the top CMakeLists before
# the targets are made; the part that needs the program target runs once the top folder is done.
if(NOT WIN32)
    return()
endif()
get_filename_component(LOCKWREN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Sources are UTF-8 (the Chinese texts); MSVC would read them in the system's code page.
add_compile_options($<$<CXX_COMPILER_ID:MSVC>:/utf-8> $<$<CXX_COMPILER_ID:MSVC>:/Zc:__cplusplus>)
# windows.h without min/max macros and without the rarely used headers that bring more clashes.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

# advapi32: tokens, SIDs and access lists of the private data folder (desktop/private_files).
# wtsapi32: session lock notifications (desktop/session_watcher).
# kernel32 (always linked): the library search order (desktop/library_search), files, pipes.
# Every target in the tree gets them, whichever library layer the Windows code ends up in.
link_libraries(advapi32 wtsapi32)

function(_lockwren_windows_program)
    if(NOT TARGET lockwren)
        return()
    endif()
    set(resources ${CMAKE_BINARY_DIR}/lockwren.rc)
    configure_file(${LOCKWREN_SOURCE_ROOT}/cmake/windows/lockwren.rc.in ${resources} @ONLY)
    target_sources(lockwren PRIVATE ${resources})
    set_property(SOURCE ${resources} APPEND PROPERTY INCLUDE_DIRECTORIES
        ${LOCKWREN_SOURCE_ROOT}/cmake/windows ${LOCKWREN_SOURCE_ROOT}/app/assets)
    set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS
        ${LOCKWREN_SOURCE_ROOT}/cmake/windows/lockwren.manifest ${LOCKWREN_SOURCE_ROOT}/app/assets/icon.ico)
    if(MSVC)
        # The linker merges a manifest listed among the sources into the one it writes.
        target_sources(lockwren PRIVATE ${LOCKWREN_SOURCE_ROOT}/cmake/windows/lockwren.manifest)
    else()
        set_property(SOURCE ${resources} APPEND PROPERTY COMPILE_DEFINITIONS LOCKWREN_RC_MANIFEST)
    endif()

    # sqlite3.dll is loaded at run time from the program's folder: nothing links it, so nothing
    # else would copy it there. vcpkg's package names it; otherwise LOCKWREN_SQLITE3_DLL does.
    find_package(unofficial-sqlite3 CONFIG QUIET)
    if(TARGET unofficial::sqlite3::sqlite3)
        set(sqlite_dll $<TARGET_FILE:unofficial::sqlite3::sqlite3>)
    else()
        find_file(LOCKWREN_SQLITE3_DLL sqlite3.dll PATH_SUFFIXES bin DOC "sqlite3.dll to place beside the program")
        set(sqlite_dll ${LOCKWREN_SQLITE3_DLL})
    endif()
    if(sqlite_dll)
        add_custom_command(TARGET lockwren POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sqlite_dll} $<TARGET_FILE_DIR:lockwren>
            VERBATIM)
    else()
        message(WARNING "sqlite3.dll not found: set LOCKWREN_SQLITE3_DLL; the program cannot open its vault without it")
    endif()
    # scanwick.dll and the ZXing.dll it links, also loaded at run time by file name.
    add_dependencies(lockwren scanwick)
    add_custom_command(TARGET lockwren POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:scanwick> $<TARGET_RUNTIME_DLLS:scanwick>
            $<TARGET_FILE_DIR:lockwren>
        COMMAND_EXPAND_LISTS VERBATIM)
    set(LOCKWREN_SQLITE3_RUNTIME ${sqlite_dll} PARENT_SCOPE)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _lockwren_windows_program)
