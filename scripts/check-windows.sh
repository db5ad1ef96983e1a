#!/usr/bin/env bash
# Compiles every translation unit of the program (app/**/*.cpp) and of the QR library
# (native/scanwick) for 64-bit Windows with the MinGW-w64 cross compiler, so the Q_OS_WIN branches
# are checked on a machine without Windows. There is no Qt for Windows here: Qt's headers are the
# same on every platform except for a few configuration headers, which are replaced by what a
# Windows build of Qt has. The Windows CMake files and the installer are checked with stand-in
# binaries: resources, libraries beside the program, install rules, the NSIS installer and the zip.
# Files that cannot be checked are listed with the reason. Fails on the first warning or error.
#   BUILD_DIR   where the include folder and the logs go (default build-windows-check/)
#   JOBS        files compiled at once (default: the number of cores)
#   ONLY=regex     check only the sources whose path matches (grep -E), for a quick look
#   OBJECTS=1   compile to objects through ccache (a second run recompiles only what changed)
#               instead of checking syntax against a precompiled header of the common Qt and
#               QCoro headers (the default: the fastest from a clean tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-windows-check}
jobs=${JOBS:-$(nproc)}
cxx=x86_64-w64-mingw32-g++-posix
windres=x86_64-w64-mingw32-windres

if ! command -v "$cxx" >/dev/null 2>&1 || ! command -v makensis >/dev/null 2>&1; then
    echo "Installing the MinGW-w64 cross compiler and NSIS"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends g++-mingw-w64-x86-64-posix nsis
fi

# Timed from here: installing the compiler is not part of the check.
start=$SECONDS
qt=$(dirname "$(ls -d /usr/include/*/qt6/QtCore | head -n 1)")
multiarch=$(dirname "$qt")
moc=/usr/lib/qt6/libexec/moc
for needed in "$qt/QtCore/qglobal.h" /usr/include/qcoro6 /usr/include/qt6keychain /usr/include/ZXing \
    /usr/include/openssl /usr/include/zip.h /usr/include/xlsxwriter.h /usr/include/sqlite3.h "$moc"; do
    [ -e "$needed" ] || { echo "missing $needed: run scripts/install-deps.sh" >&2; exit 1; }
done

# The include folder is made afresh each run in a scratch folder and copied over the previous one
# file by file only where it changed, so unchanged headers keep their times and ccache hits.
rm -rf "$build/logs" "$build/results.txt" "$build/rechecked.txt" "$build/include.new"
final_inc=$build/include
inc=$build/include.new
mkdir -p "$inc/overlay/QtCore" "$inc/overlay/QtGui" "$inc/overlay/QtNetwork" "$inc/overlay/openssl" \
    "$inc/libs" "$inc/generated" "$build/logs" "$build/objects"

# Qt's configuration headers, as a Windows build of the same Qt version has them. The overlay comes
# first in the search path, so <QtCore/qconfig.h> and the rest resolve to these copies.
feature() { # file, then name=value pairs
    local file=$1
    shift
    for pair in "$@"; do
        local name=${pair%=*} value=${pair#*=}
        if grep -q "^#define QT_FEATURE_$name " "$file"; then
            sed -i "s/^#define QT_FEATURE_$name .*/#define QT_FEATURE_$name $value/" "$file"
        else
            echo "#define QT_FEATURE_$name $value" >>"$file"
        fi
    done
}
cp "$qt/QtCore/qconfig.h" "$inc/overlay/QtCore/qconfig.h"
# Linux-only compiler capabilities and relocation tricks do not exist with a Windows toolchain.
sed -i -e '/QT_VISIBILITY_AVAILABLE/d' -e '/QT_REDUCE_RELOCATIONS/d' "$inc/overlay/QtCore/qconfig.h"
feature "$inc/overlay/QtCore/qconfig.h" reduce_relocations=-1 rpath=-1 pkg_config=-1
cp "$qt/QtCore/qtcore-config.h" "$inc/overlay/QtCore/qtcore-config.h"
sed -i '/QT_THREADSAFE_CLOEXEC/d' "$inc/overlay/QtCore/qtcore-config.h"
feature "$inc/overlay/QtCore/qtcore-config.h" eventfd=-1 glib=-1 inotify=-1 clock_monotonic=-1
# QtConfig pulls the configuration in by relative name, which would find the Linux copies.
sed -e 's/#include "\(.*\)"/#include <QtCore\/\1>/' "$qt/QtCore/QtConfig" >"$inc/overlay/QtCore/QtConfig"
cp "$qt/QtGui/qtgui-config.h" "$inc/overlay/QtGui/qtgui-config.h"
feature "$inc/overlay/QtGui/qtgui-config.h" xcb=-1 xcb_glx_plugin=-1 fontconfig=-1 egl=-1 \
    accessibility_atspi_bridge=-1 dynamicgl=1 direct2d=1 directwrite=1 directwrite3=1
cp "$qt/QtNetwork/qtnetwork-config.h" "$inc/overlay/QtNetwork/qtnetwork-config.h"
sed -i '/QT_NO_SSPI/d' "$inc/overlay/QtNetwork/qtnetwork-config.h"
feature "$inc/overlay/QtNetwork/qtnetwork-config.h" getifaddrs=-1 ipv6ifname=-1 sctp=-1 gssapi=-1 \
    schannel=1 sspi=1
# OpenSSL's build configuration: Windows is LLP64, so a bignum word is a long long, not a long.
sed -e 's/define SIXTY_FOUR_BIT_LONG/define SIXTY_FOUR_BIT/' -e 's/undef SIXTY_FOUR_BIT$/undef SIXTY_FOUR_BIT_LONG/' \
    "$multiarch/openssl/configuration.h" >"$inc/overlay/openssl/configuration.h"
grep -q '^#  define SIXTY_FOUR_BIT$' "$inc/overlay/openssl/configuration.h" ||
    { echo "OpenSSL's configuration.h changed shape; adapt scripts/check-windows.sh" >&2; exit 1; }
cp "$multiarch/openssl/opensslconf.h" "$inc/overlay/openssl/opensslconf.h"

# The other libraries' headers one by one, never /usr/include as a whole: its C library headers
# would stand in for MinGW's.
for item in qcoro6 qt6keychain ZXing openssl zip.h zipconf.h xlsxwriter.h xlsxwriter sqlite3.h zxcvbn.h; do
    ln -s "/usr/include/$item" "$inc/libs/$item"
done

# What CMake passes for a Windows build (Qt adds UNICODE and _UNICODE to everything linking it).
version=$(sed -n 's/^project(lockwren VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
common=(-std=c++20 -Wall -Wextra -Werror -fdiagnostics-color=never -DUNICODE -D_UNICODE -DWIN32 -D_WIN64
    -DMINGW_HAS_SECURE_API=1 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -isystem "$final_inc/overlay" -isystem "$final_inc/libs")
app_flags=("${common[@]}" -DLOCKWREN_VERSION=\""$version"\" -DLOCKWREN_WITH_TEST_CONTROL=1
    -DLOCKWREN_FEEDBACK_GROUP_ADDRESS=\"https://example.com\" -DLOCKWREN_FEEDBACK_EMAIL=\"a@example.com\"
    -DLOCKWREN_FEEDBACK_GROUP_NUMBER=\"1\"
    -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NETWORK_LIB -DQT_CONCURRENT_LIB -DQT_SVG_LIB
    -I"$final_inc/generated" -I"$root/app"
    -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets" -isystem "$qt/QtNetwork"
    -isystem "$qt/QtConcurrent" -isystem "$qt/QtSvg"
    -isystem "$final_inc/libs/qcoro6" -isystem "$final_inc/libs/qcoro6/qcoro" -isystem "$final_inc/libs/qcoro6/QCoro")
scanwick_flags=("${common[@]}" -DZX_USE_UTF8 -fvisibility=hidden)
launcher=()
if [ "${OBJECTS:-0}" != 1 ]; then
    mode=(-fsyntax-only)
else
    mode=(-c)
    # Same cache settings as scripts/build.sh: worktrees of the tree share objects.
    if command -v ccache >/dev/null 2>&1; then
        launcher=(ccache)
        export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
        export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
        export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
    fi
fi

# Sources that include their own moc output ("name.moc") get it generated here; moc's output does
# not depend on the platform.
only=${ONLY:-.}
mapfile -t app_sources < <(cd "$root" && find app -name '*.cpp' | sort | grep -E -- "$only")
mapfile -t scanwick_sources < <(cd "$root" && find native/scanwick -name '*.cpp' | sort | grep -E -- "$only")
for source in "${app_sources[@]}"; do
    grep -q '^#include "[^"]*\.moc"' "$root/$source" || continue
    name=$(sed -n 's/^#include "\([^"]*\.moc\)"/\1/p' "$root/$source")
    "$moc" -DQ_OS_WIN -D_WIN32 -I"$root/app" "$root/$source" -o "$inc/generated/$name"
done
# Moves the new include folder in place, keeping every file that did not change as it was.
(cd "$inc" && find . \( -type f -o -type l \) -print0) | while IFS= read -r -d '' item; do
    if [ -L "$inc/$item" ]; then
        [ "$(readlink "$final_inc/$item" 2>/dev/null)" = "$(readlink "$inc/$item")" ] && continue
    elif cmp -s "$inc/$item" "$final_inc/$item"; then
        continue
    fi
    mkdir -p "$(dirname "$final_inc/$item")"
    rm -rf "$final_inc/$item"
    mv "$inc/$item" "$final_inc/$item"
done
rm -rf "$inc"
inc=$final_inc

# The headers most sources include, parsed once for all of them. Kept small: a larger precompiled
# header (all of QtWidgets, say) costs more to load into every file than it saves. Only the syntax check uses it:
# every file still includes what it uses in the Linux build, which has no precompiled header.
if [ "${mode[0]}" = -fsyntax-only ]; then
    prelude=$inc/generated/windows_check_prelude.h
    cat >"$prelude" <<'PRELUDE'
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <QCoroTask>
PRELUDE
    pch_start=$SECONDS
    rm -f "$prelude.gch"
    if ! "$cxx" "${app_flags[@]}" -x c++-header "$prelude" -o "$prelude.gch" >"$build/logs/prelude.log" 2>&1; then
        cat "$build/logs/prelude.log" >&2
        exit 1
    fi
    rm -f "$build/logs/prelude.log"
    echo "precompiled the common headers in $((SECONDS - pch_start)) s"
    app_flags+=(-Winvalid-pch -include "$prelude")
fi

check_one() { # kind, source
    local kind=$1 source=$2 log
    log=$build/logs/$(echo "$source" | tr '/' '_').log
    local -n flags=${kind}_flags
    local output=()
    [ "${mode[0]}" = -c ] && output=(-o "$build/objects/$(echo "$source" | tr '/' '_').o")
    if (cd "$root" && "${launcher[@]}" "$cxx" "${flags[@]}" "${mode[@]}" "${output[@]}" "$source") >"$log" 2>&1 &&
        [ ! -s "$log" ]; then
        rm -f "$log"
        echo "ok      $source"
    else
        echo "FAILED  $source"
    fi
}

# A batch is several sources without a Windows branch of their own, compiled as one unit so the
# Qt headers are parsed once for all of them. Any error or warning in a batch (a clash between two
# files' private helpers included) sends each of its files through check_one alone, so what is
# reported is always what that file does by itself. GCC warns of coroutine frames holding types
# without linkage when their code is not in the main file, which only a batch makes so.
check_batch() { # unit file listing the sources
    local unit=$1 log=$1.log members
    mapfile -t members < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$unit")
    if (cd "$root" && "$cxx" "${app_flags[@]}" -Wno-subobject-linkage -fsyntax-only "$unit") >"$log" 2>&1 && [ ! -s "$log" ]; then
        rm -f "$log"
        for source in "${members[@]}"; do echo "ok      ${source#"$root"/}"; done
    else
        rm -f "$log"
        echo "${#members[@]} files of $(basename "$unit") checked one by one" >>"$build/rechecked.txt"
        for source in "${members[@]}"; do check_one app "${source#"$root"/}"; done
    fi
}

check_unit() { # kind, source or batch file
    if [ "$1" = batch ]; then check_batch "$2"; else check_one "$1" "$2"; fi
}
export root build cxx

# Files with a Windows branch are checked alone: in a batch another file could lend them a header.
# The rest go in batches of neighbouring files (the object mode compiles every file alone).
batch_size=${BATCH:-8}
[ "${mode[0]}" = -c ] && batch_size=1
rm -rf "$build/batches"
mkdir -p "$build/batches"
units=()
pending=()
flush_batch() {
    [ ${#pending[@]} -gt 0 ] || return 0
    if [ ${#pending[@]} -eq 1 ]; then
        units+=(app "${pending[0]}")
    else
        local unit=$build/batches/batch_${#units[@]}.cpp
        printf '#include "%s"\n' "${pending[@]/#/$root/}" >"$unit"
        units+=(batch "$unit")
    fi
    pending=()
}
for s in "${app_sources[@]}"; do
    if [ "$batch_size" -le 1 ] || grep -qE 'Q_OS_WIN|_WIN32' "$root/$s"; then
        units+=(app "$s")
        continue
    fi
    pending+=("$s")
    [ ${#pending[@]} -ge "$batch_size" ] && flush_batch
done
flush_batch
for s in "${scanwick_sources[@]}"; do units+=(scanwick "$s"); done


# The packaging, with stand-ins for the program and the QR library: the real cmake/windows.cmake
# (resource script with icon, version and manifest; scanwick.dll and sqlite3.dll beside the program)
# and cmake/packaging.cmake (install rules; CPack's NSIS installer, through our installer script,
# and the zip).
package_check() {
    local out=$build/package
    rm -rf "$out"
    mkdir -p "$out"
    printf 'stand-in\n' >"$out/sqlite3.dll"
    cmake -S "$root/cmake/windows/package_check" -B "$out/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/package_check/mingw.cmake" \
        -DLOCKWREN_SQLITE3_DLL="$out/sqlite3.dll" -DLOCKWREN_WINDEPLOYQT=/bin/true &&
        cmake --build "$out/build" &&
        for file in lockwren.exe scanwick.dll sqlite3.dll; do
            [ -f "$out/build/bin/$file" ] || { echo "$file is not beside the program"; return 1; }
        done &&
        x86_64-w64-mingw32-objdump -h "$out/build/bin/lockwren.exe" | grep -q '\.rsrc' &&
        (cd "$out/build" && cpack -G "NSIS;ZIP") &&
        for package in "$out/build/lockwren-$version-Windows-AMD64.exe" "$out/build/lockwren-$version-Windows-AMD64.zip"; do
            [ -s "$package" ] || { echo "$package was not made"; return 1; }
        done
}
# The packaging runs beside the compiles: it mostly waits for cmake, windres and makensis.
package_check >"$build/logs/packaging.log" 2>&1 &
package_pid=$!
printf '%s\0' "${units[@]}" |
    xargs -0 -r -n 2 -P "$jobs" bash -c "$(declare -p app_flags scanwick_flags mode launcher)
        $(declare -f check_one check_batch check_unit); check_unit \"\$@\"" _ |
    tee "$build/results.txt"
if wait "$package_pid"; then
    rm -f "$build/logs/packaging.log"
    echo "ok      cmake/windows.cmake, cmake/packaging.cmake (stand-in build, NSIS installer and zip)" |
        tee -a "$build/results.txt"
else
    echo "FAILED  cmake/windows.cmake, cmake/packaging.cmake (stand-in build, NSIS installer and zip)" |
        tee -a "$build/results.txt"
fi

cat <<'EOF'
Not checked here:
  - running anything: the installer and the zip hold stand-ins and are never run;
  - linking the real program and QR library: there are no Windows builds of Qt, QCoro, QtKeychain,
    OpenSSL, zxing-cpp, libzip and libxlsxwriter here (the Windows workflow links them);
  - the moc output of headers (generated code, the same on every platform);
  - tests/ and bench/ (they drive the Linux desktop: X11, D-Bus, the Secret Service keyring);
  - code under the configuration switch of another compiler (_MSC_VER): MinGW is not MSVC.
EOF
failed=$(grep -c '^FAILED' "$build/results.txt" || true)
total=$(wc -l <"$build/results.txt")
for log in "$build"/logs/*.log; do
    [ -s "$log" ] || continue
    echo "---- $(basename "$log" .log)"
    if [ "$(basename "$log")" = packaging.log ]; then tail -n 40 "$log"; else head -n 40 "$log"; fi
done
[ -s "$build/rechecked.txt" ] && cat "$build/rechecked.txt"
echo "Windows check: $((total - failed)) of $total files passed in $((SECONDS - start)) s"
[ "$failed" = 0 ]
