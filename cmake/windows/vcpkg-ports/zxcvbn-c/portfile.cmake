# zxcvbn-c publishes no archive that installs on Windows: a fixed upstream commit (a git commit
# needs no archive checksum), built by the small CMake file beside this port as a static library
# with the dictionary compiled in, as Debian's libzxcvbn is built.
vcpkg_check_linkage(ONLY_STATIC_LIBRARY)

vcpkg_from_git(
    OUT_SOURCE_PATH SOURCE_PATH
    URL https://github.com/tsyrogit/zxcvbn-c
    REF 31948901f613a8500e710fe13772591e4ab245bc
)
file(COPY "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt" DESTINATION "${SOURCE_PATH}")

vcpkg_cmake_configure(SOURCE_PATH "${SOURCE_PATH}")
vcpkg_cmake_install()

file(REMOVE_RECURSE "${CURRENT_PACKAGES_DIR}/debug/include")
vcpkg_install_copyright(FILE_LIST "${SOURCE_PATH}/LICENSE.txt")
