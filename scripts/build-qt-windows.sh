#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows (mingw-w64) from Debian's own qt6-base source, once,
# and keeps it outside the tree, so the Windows stage of the test command reuses it.
#
# The prefix lands in ${QUILLET_CACHE:-$HOME/.cache/quillet}/qt-windows/<key>/, where <key>
# is the source package's version and a hash of the configure line (and the toolchain it
# is given): another Debian release, a new upload or a changed option builds a prefix of its
# own beside the old one. A file READY is written into the prefix last; a prefix without it
# is half-built and is built again.
#
# Usage: build-qt-windows.sh [-j N] [--print-prefix]
#   -j N            build with N jobs (default: every core)
#   --print-prefix  print the prefix this machine would use and exit (nothing is built)
# The prefix is printed as the last line of the output.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

jobs=$(nproc)
print_only=0
while [ $# -gt 0 ]; do
    case $1 in
        -j) jobs=$2; shift 2 ;;
        -j*) jobs=${1#-j}; shift ;;
        --print-prefix) print_only=1; shift ;;
        *) echo "usage: $0 [-j N] [--print-prefix]" >&2; exit 2 ;;
    esac
done

# The host Qt's tools (moc, rcc, uic) must be of the very version that is built, so the
# source is the one of the installed qt6-base-dev.
install_missing qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix cmake ninja-build \
    dpkg-dev xz-utils perl python3
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
if [ -z "$version" ]; then
    echo "cannot tell the version of the installed qt6-base-dev" >&2
    exit 1
fi
upstream=${version%%[+-]*}
major_minor=$(cut -d. -f1,2 <<<"$upstream")

# The toolchain Qt is configured with. It is written out here rather than taken from the
# project's cmake/, so that a change to the project's own build does not build Qt again. Like
# the program (see cmake/mingw-w64-x86_64.cmake), Qt is compiled without GCC's
# interprocedural register allocation, which a static link with the program's own copies of
# inline functions breaks.
toolchain_text='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")
'

# Debian's +dfsg tarball leaves out src/3rdparty/wintab (hence no tablet events), and its
# patches make Qt take the system's shared zstd, which mingw has not (hence no zstd). The
# rest is what the program needs: Core, Gui, Widgets and Test, with every third-party
# library Qt brings built in, so the executables import only Windows' own DLLs.
configure_args=(-xplatform win32-g++ -qt-host-path /usr -release -static
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-feature-sql -no-feature-network -no-feature-tabletevent
    -no-zstd -no-pkg-config -no-icu
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion)
# The same options build Debian 12's Qt 6.4 with mingw g++ 12 and Debian 13's Qt 6.8 with
# g++ 14; an option that only one release takes goes here, keyed by $major_minor.
# After "--": options for CMake. The toolchain's path is filled in below; its text is
# part of the key instead.
cmake_args=(-G Ninja -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake)

recipe=$(printf '%s\n' "${configure_args[@]}" -- "${cmake_args[@]}" "$toolchain_text")
hash=$(sha256sum <<<"$recipe" | cut -c1-12)
cache_root=${QUILLET_CACHE:-$HOME/.cache/quillet}/qt-windows
key="$version-$hash"
prefix="$cache_root/$key"

if [ "$print_only" -eq 1 ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache_root"
# Two test commands at once build one prefix once: the second waits for the first.
exec 9>"$cache_root/$key.lock"
if ! flock -n 9; then
    echo "another build of $prefix is running; waiting for it"
    flock 9
fi

if [ -f "$prefix/READY" ]; then
    echo "Qt for Windows $version is already built"
    echo "$prefix"
    exit 0
fi

work="$cache_root/$key.build"
log="$cache_root/$key.log"
rm -rf "$work" "$prefix"
mkdir -p "$work"
echo "building Qt for Windows $version (static, mingw-w64) with $jobs jobs into $prefix"
echo "(the log is $log)"
exec 3>&1 >"$log" 2>&1
fail() {
    exec 1>&3 2>&3
    echo "building Qt for Windows failed: $1; the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
}

# --- Debian's source, through an apt configuration of this script's own: the machine's
# sources with deb-src in place of deb, and lists of their own, so that the machine's apt
# is left as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
fi
for list in /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$list" >"$apt_dir/sources.list.d/$(basename "$list")"
done
# deb822 stanzas: those whose Types hold "deb" are written again with "Types: deb-src",
# every other field as it was. Stanzas that are switched off stay off.
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    awk '
        function flush() {
            if (stanza != "" && has_deb && enabled) printf "%sTypes: deb-src\n\n", stanza
            stanza = ""; has_deb = 0; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1; next }
        tolower($1) == "enabled:" { if (tolower($2) == "no") enabled = 0; next }
        { stanza = stanza $0 "\n" }
        END { flush() }
    ' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
done
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root" -o "Acquire::Retries=3")
[ "$(id -u)" -eq 0 ] || apt_opts+=(-o "Debug::NoLocking=1")
# A source without a deb-src side (a third-party repository) makes the update fail as a
# whole; what matters is that Debian's source is then found.
apt-get "${apt_opts[@]}" update || echo "some sources could not be read; going on with the rest"
(cd "$work" && apt-get "${apt_opts[@]}" source "qt6-base=$version") || fail "apt-get source qt6-base=$version"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d \( -name 'qt6-base-*' -o -name 'qtbase-*' \) | head -n 1)
[ -n "$src" ] && [ -f "$src/configure" ] || fail "no unpacked qt6-base source in $work"

printf '%s' "$toolchain_text" >"$work/mingw-w64-x86_64.cmake"
mkdir -p "$work/build"
cd "$work/build"
start=$SECONDS
"$src/configure" -prefix "$prefix" "${configure_args[@]}" -- "${cmake_args[@]}" \
    "-DCMAKE_TOOLCHAIN_FILE=$work/mingw-w64-x86_64.cmake" || fail "configure"
cmake --build . --parallel "$jobs" || fail "the build"
cmake --install . || fail "the install"
seconds=$((SECONDS - start))
{
    echo "qt6-base $version"
    echo "built in ${seconds}s with $jobs jobs on $(date -u +%FT%TZ)"
    echo "configure: ${configure_args[*]} -- ${cmake_args[*]}"
} >"$prefix/READY"
cd "$cache_root"
rm -rf "$work"

exec 1>&3 2>&3
echo "Qt for Windows $version built in ${seconds}s"
echo "$prefix"
