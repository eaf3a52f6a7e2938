#!/usr/bin/env bash
# Builds the libraries the Windows launcher and its tests link, for x86_64-w64-mingw32, from
# Debian's packages and source packages only, into a CMake prefix cached by versions and options:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/launcher-windows-deps/<key>
# bin/ (DLLs), lib/, include/, lib/cmake/<Package>/, lib/pkgconfig/, plugins/ (Qt plugins).
# A prefix is complete once its ".complete" stamp exists (written last); each library has its own
# stamp under .stamps/, so an interrupted run resumes with the next library.
#
#   scripts/build-windows-deps.sh                 build what is missing; print the prefix last
#   scripts/build-windows-deps.sh --print-prefix  print the prefix; exit 1 when it is not complete
#
# Environment: WINDEPS_JOBS (build jobs, default 12), XDG_CACHE_HOME.
# Sources come from the deb-src side of the mirrors the system's apt sources name, through a
# private sources list and private apt state, so the system's apt configuration stays untouched.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/launcher-windows-deps"
JOBS="${WINDEPS_JOBS:-12}"
TRIPLET=x86_64-w64-mingw32
CC_W="$TRIPLET-gcc-posix"
CXX_W="$TRIPLET-g++-posix"
MINGW_ROOT="/usr/$TRIPLET"

# Bumped when the way a library is built changes in a way its options below do not show.
RECIPE=1

# The source package of each library and the installed Debian package whose version it must
# match: the host Qt tools (moc, rcc, uic) come from qt6-base-dev, so the target Qt must be the
# same version; the others follow the native libraries the Linux build uses.
declare -A SOURCE_OF=(
  [qtbase]=qt6-base-dev
  [curl]=libcurl4-openssl-dev
  [openssl]=libssl-dev
  [minizip]=libminizip-dev
  [fmt]=libfmt-dev
  [spdlog]=libspdlog-dev
  [nlohmann_json]=nlohmann-json3-dev
  [googletest]=googletest
  [httplib]=libcpp-httplib-dev
  [zlib]=libz-mingw-w64-dev
  [runtime]=g++-mingw-w64-x86-64-posix
)
LIBS=(zlib qtbase openssl curl minizip fmt spdlog nlohmann_json googletest httplib runtime)

QT_OPTIONS=(
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_GENERATE_SBOM=OFF
  # TLS through the system's Schannel; no OpenSSL backend
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
  # not used by the launcher
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_testlib_selfcover=OFF -DFEATURE_sspi=ON
  # the source has no wintab.h
  -DFEATURE_tabletevent=OFF
  # one zlib for the whole program (zlib1.dll); the other image and text libraries bundled
  -DFEATURE_system_zlib=ON -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF -DFEATURE_system_md4c=OFF
  -DFEATURE_png=ON -DFEATURE_jpeg=ON -DFEATURE_ico=ON -DFEATURE_gif=ON
)

CURL_OPTIONS=(
  -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
  # TLS and certificates through the system's Schannel and certificate store
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  # wide-character file names; international names through Windows' own normalization
  -DENABLE_UNICODE=ON -DUSE_WIN32_IDN=ON -DUSE_LIBIDN2=OFF
  -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF
  -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
)

OPENSSL_OPTIONS=(mingw64 shared no-tests no-engine no-legacy)
# The folders libcrypto looks in for openssl.cnf, engines and providers are compiled in. From a
# Linux build machine Configure takes "C:/..." for a relative path and puts the prefix before it
# ("\root\..." on the current drive, which any user can create and fill), so they are set at make
# time: OpenSSL's defaults for Windows, writable only by an administrator.
OPENSSL_DIRS=("OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
  "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules")

log() { printf 'build-windows-deps: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

# "source-package version" of the installed Debian package a library follows
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}' "${SOURCE_OF[$1]}" 2>/dev/null \
    || die "Debian package ${SOURCE_OF[$1]} is not installed (scripts/install-deps.sh)"
}

compute_key() {
  {
    echo "recipe $RECIPE"
    for lib in "${LIBS[@]}"; do echo "$lib $(source_of "$lib")"; done
    dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
      binutils-mingw-w64-x86-64
    echo "qt ${QT_OPTIONS[*]}"
    echo "curl ${CURL_OPTIONS[*]}"
    echo "openssl ${OPENSSL_OPTIONS[*]} ${OPENSSL_DIRS[*]}"
    # the toolchain file's compilers and system
    grep -E '^set\(CMAKE_(SYSTEM_NAME|SYSTEM_PROCESSOR|C_COMPILER|CXX_COMPILER|RC_COMPILER) ' "$TOOLCHAIN"
  } | sha256sum | cut -c1-16
}

# ---------------------------------------------------------------------------------------------
# Debian source packages through a private apt configuration

APT_DIR="$CACHE_ROOT/apt"
apt_private() {
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT_DIR/sources.list.d" \
    -o Dir::State="$APT_DIR/state" -o Dir::State::status=/var/lib/dpkg/status \
    -o Dir::Cache="$APT_DIR/cache" -o APT::Sandbox::User=root "$@"
}

# deb-src entries for the mirrors of the system's own deb entries
write_source_list() {
  mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/state/lists/partial" "$APT_DIR/cache/archives/partial"
  local out="$APT_DIR/sources.list.d/deb-src.sources" f
  : >"$out.tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: keep those of type deb, as deb-src
    awk 'BEGIN { RS=""; ORS="\n\n" }
         { n = split($0, l, "\n"); keep = 0; s = ""
           for (i = 1; i <= n; i++) {
             if (l[i] ~ /^[Tt]ypes:/) { if (l[i] ~ /[: ]deb( |$)/) keep = 1; l[i] = "Types: deb-src" }
             if (l[i] !~ /^#/) s = s l[i] "\n"
           }
           if (keep) printf "%s\n", s }' "$f" >>"$out.tmp"
  done
  local legacy=()
  [ -f /etc/apt/sources.list ] && legacy+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && legacy+=("$f"); done
  if [ "${#legacy[@]}" -gt 0 ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "${legacy[@]}" >"$APT_DIR/sources.list.d/deb-src.list.tmp"
    mv "$APT_DIR/sources.list.d/deb-src.list.tmp" "$APT_DIR/sources.list.d/deb-src.list"
  fi
  mv "$out.tmp" "$out"
  [ -s "$out" ] || [ -s "$APT_DIR/sources.list.d/deb-src.list" ] || die "no deb entries in the system's apt sources"
}

apt_cache_private() {
  apt-cache -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT_DIR/sources.list.d" \
    -o Dir::State="$APT_DIR/state" -o Dir::State::status=/var/lib/dpkg/status \
    -o Dir::Cache="$APT_DIR/cache" "$@"
}

# the arguments, newest first by Debian's version ordering
sort_versions_desc() {
  local list=("$@") i best
  while [ "${#list[@]}" -gt 0 ]; do
    best=0
    for i in "${!list[@]}"; do
      if dpkg --compare-versions "${list[$i]}" gt "${list[$best]}"; then best=$i; fi
    done
    printf '%s\n' "${list[$best]}"
    unset 'list[best]'
    list=("${list[@]}")
  done
}

# fetch_source SRC VERSION: unpacks Debian's source package into $CACHE_ROOT/src and prints the
# source tree's path. VERSION is that of the installed package the library follows; when the
# mirror no longer holds it (the system is behind its mirror), the mirror's newest is taken,
# except for qtbase, whose upstream version must match the host Qt tools.
fetch_source() {
  local src="$1" version="$2" dir="$CACHE_ROOT/src/${1}_${2//:/%}"
  mkdir -p "$CACHE_ROOT/src"
  # runs in a command substitution: the lock goes with it
  exec 8>"$CACHE_ROOT/src.lock"
  flock 8
  if [ ! -f "$dir/.unpacked" ]; then
    # the private index is refreshed once per run of this script ($$: the script's own process)
    if [ ! -f "$APT_DIR/updated-by-$$" ]; then
      write_source_list
      log "apt update (private source list under $APT_DIR)"
      apt_private update >"$CACHE_ROOT/apt-update.log" 2>&1 || die "apt update failed: $CACHE_ROOT/apt-update.log"
      rm -f "$APT_DIR"/updated-by-*
      touch "$APT_DIR/updated-by-$$"
    fi
    # the installed version first, then the mirror's others, newest first
    local v take="" tried=() candidates=("$version")
    for v in $(apt_cache_private showsrc "$src" 2>/dev/null | sed -n 's/^Version: //p'); do
      [ "$v" = "$version" ] && continue
      if [ "$src" = qt6-base ] && [ "$(upstream_version "$v")" != "$(upstream_version "$version")" ]; then
        continue
      fi
      candidates+=("$v")
    done
    mapfile -t candidates < <(printf '%s\n' "$version"; sort_versions_desc "${candidates[@]:1}")
    rm -rf "$dir" && mkdir -p "$dir"
    for v in "${candidates[@]}"; do
      log "fetching source $src $v"
      if (cd "$dir" && apt_private source "$src=$v") >>"$dir.fetch.log" 2>&1; then take="$v"; break; fi
      tried+=("$v")
      rm -rf "$dir" && mkdir -p "$dir"
    done
    [ -n "$take" ] || die "no source of $src could be fetched (tried ${tried[*]}): $dir.fetch.log"
    [ "$take" = "$version" ] || log "warning: built $src $take, the installed package is $version"
    echo "$src $take" >"$dir/.version"
    touch "$dir/.unpacked"
  fi
  # the source each library of the prefix was built from
  if [ -n "${PREFIX:-}" ]; then
    mkdir -p "$PREFIX/share/launcher-windows-deps/sources"
    echo "$(cat "$dir/.version") (installed: $version)" >"$PREFIX/share/launcher-windows-deps/sources/$src"
  fi
  local tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [ -n "$tree" ] || die "no source tree in $dir"
  printf '%s\n' "$tree"
}

upstream_version() { local v="${1#*:}"; v="${v%-*}"; printf '%s\n' "${v%%+*}"; }

# ---------------------------------------------------------------------------------------------
# Libraries. Each build_<lib> installs into $PREFIX, its output in $LOGS/<lib>.log.

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_INSTALL_LIBDIR=lib "${LAUNCHER[@]}" "$@"
}

# A library built with CMake from its Debian source: configured with the options given, built
# and installed into the prefix.
cmake_library() {
  local name=$1 src
  shift
  src=$(fetch_source $(source_of "$name"))
  cmake_cross -S "$src" -B "$BUILD/$name" "$@"
  cmake --build "$BUILD/$name" --parallel "$JOBS"
  cmake --install "$BUILD/$name"
}

build_zlib() {
  # Debian's libz-mingw-w64-dev: headers and import library stay in the toolchain's root, where
  # find_package(ZLIB) finds them; the DLL goes beside the others.
  [ -f "$MINGW_ROOT/lib/zlib1.dll" ] || die "zlib1.dll missing: install libz-mingw-w64-dev"
  install -m644 "$MINGW_ROOT/lib/zlib1.dll" "$PREFIX/bin/"
}

build_qtbase() {
  local src
  src=$(fetch_source $(source_of qtbase))
  local b="$BUILD/qtbase"
  rm -rf "$b"
  cmake_cross -S "$src" -B "$b" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${QT_OPTIONS[@]}"
  cmake --build "$b" --parallel "$JOBS"
  cmake --install "$b"
}

build_openssl() {
  local src b="$BUILD/openssl"
  src=$(fetch_source $(source_of openssl))
  rm -rf "$b" && mkdir -p "$b"
  cd "$b"
  # CC is prefixed with the cross prefix: x86_64-w64-mingw32-gcc-posix
  CC=gcc-posix CXX=g++-posix perl "$src/Configure" "${OPENSSL_OPTIONS[@]}" \
    --cross-compile-prefix="$TRIPLET-" --prefix="$PREFIX" --libdir=lib
  make -j"$JOBS" "${OPENSSL_DIRS[@]}"
  make install_sw
  # nothing is loaded from there
  rmdir "$PREFIX/lib/engines-3" "$PREFIX/lib/ossl-modules" 2>/dev/null || true
  local dir
  strings "$PREFIX/bin/libcrypto-3-x64.dll" >"$b/libcrypto.strings"
  for dir in "${OPENSSL_DIRS[@]}"; do
    grep -qF "${dir%%=*}: \"${dir#*=}\"" "$b/libcrypto.strings" || die "libcrypto lacks ${dir%%=*} ${dir#*=}"
  done
}

build_curl() {
  cmake_library curl "${CURL_OPTIONS[@]}"
}

# Debian's libminizip (zlib's contrib/minizip) with its Windows file functions (iowin32: wide
# character paths), as a static library; pkg-config name "minizip" as on Debian.
build_minizip() {
  local src b="$BUILD/minizip" f objs=()
  src=$(fetch_source $(source_of minizip))
  rm -rf "$b" && mkdir -p "$b"
  for f in ioapi mztools unzip zip iowin32; do
    "$CC_W" -O2 -Wall -c "$src/$f.c" -o "$b/$f.o"
    objs+=("$b/$f.o")
  done
  rm -f "$PREFIX/lib/libminizip.a"
  "$TRIPLET-ar" rcs "$PREFIX/lib/libminizip.a" "${objs[@]}"
  mkdir -p "$PREFIX/include/minizip" "$PREFIX/lib/pkgconfig"
  for f in crypt ioapi mztools unzip zip iowin32; do
    install -m644 "$src/$f.h" "$PREFIX/include/minizip/"
  done
  cat >"$PREFIX/lib/pkgconfig/minizip.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include/minizip

Name: minizip
Description: Minizip zip file manipulation library
Version: $(upstream_version "$(source_of minizip | cut -d' ' -f2)")
Libs: -L\${libdir} -lminizip -lz
Cflags: -I\${includedir}
PC
}

build_fmt() {
  cmake_library fmt -DBUILD_SHARED_LIBS=OFF -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

# compiled spdlog on the fmt above, as Debian builds it
build_spdlog() {
  cmake_library spdlog -DBUILD_SHARED_LIBS=OFF -DSPDLOG_FMT_EXTERNAL=ON \
    -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_BUILD_BENCH=OFF \
    -DSPDLOG_INSTALL=ON -DSPDLOG_WCHAR_FILENAMES=OFF
}

build_nlohmann_json() {
  local src
  src=$(fetch_source $(source_of nlohmann_json))
  # CMAKE_INSTALL_DATADIR=lib: its package files under lib/cmake and lib/pkgconfig
  cmake_cross -S "$src" -B "$BUILD/nlohmann_json" -DJSON_BuildTests=OFF -DJSON_Install=ON \
    -DCMAKE_INSTALL_DATADIR=lib
  cmake --install "$BUILD/nlohmann_json"
}

build_googletest() {
  cmake_library googletest -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# header-only, plain HTTP (the tests' servers): no TLS, no compression
build_httplib() {
  local src
  src=$(fetch_source $(source_of httplib))
  cmake_cross -S "$src" -B "$BUILD/httplib" -DHTTPLIB_COMPILE=OFF \
    -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=OFF \
    -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF -DHTTPLIB_REQUIRE_OPENSSL=OFF
  cmake --install "$BUILD/httplib"
  mkdir -p "$PREFIX/lib/pkgconfig"
  cat >"$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=\${pcfiledir}/../..
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP server and client library (header-only, plain HTTP)
Version: $(upstream_version "$(source_of httplib | cut -d' ' -f2)")
Libs: -lws2_32 -lcrypt32
Cflags: -I\${includedir}
PC
}

# the MinGW runtime DLLs the C++ DLLs above load (libstdc++, libgcc, winpthreads)
build_runtime() {
  local dll path
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$("$CXX_W" -print-file-name="$dll")
    [ -f "$path" ] || path="$MINGW_ROOT/lib/$dll"
    [ -f "$path" ] || die "$dll not found in the toolchain"
    install -m644 "$path" "$PREFIX/bin/"
  done
}

# ---------------------------------------------------------------------------------------------

for lib in "${LIBS[@]}"; do source_of "$lib" >/dev/null; done
KEY=$(compute_key)
PREFIX="$CACHE_ROOT/$KEY"
LOGS="$CACHE_ROOT/logs/$KEY"
BUILD="$CACHE_ROOT/build/$KEY"

if [ "${1:-}" = "--print-prefix" ]; then
  [ -f "$PREFIX/.complete" ] || { log "not built: $PREFIX"; exit 1; }
  printf '%s\n' "$PREFIX"
  exit 0
fi
[ $# -eq 0 ] || die "usage: $0 [--print-prefix]"

if [ ! -f "$PREFIX/.complete" ]; then
  mkdir -p "$PREFIX/bin" "$PREFIX/lib" "$PREFIX/include" "$PREFIX/.stamps" "$LOGS" "$BUILD"
  # one builder per prefix; a second run waits for the first
  exec 9>"$PREFIX.lock"
  flock 9
  started=$SECONDS
  for lib in "${LIBS[@]}"; do
    [ -f "$PREFIX/.stamps/$lib" ] && continue
    log "building $lib ($(source_of "$lib")), log: $LOGS/$lib.log"
    t0=$SECONDS
    set +e
    ( set -ex; "build_$lib" ) >"$LOGS/$lib.log" 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 0 ]; then
      tail -n 30 "$LOGS/$lib.log" >&2
      die "$lib failed, log: $LOGS/$lib.log"
    fi
    echo "$(source_of "$lib")" >"$PREFIX/.stamps/$lib"
    log "$lib done in $((SECONDS - t0)) s"
  done
  rm -rf "$BUILD"
  date -u +%FT%TZ >"$PREFIX/.complete"
  log "complete in $((SECONDS - started)) s"
fi
printf '%s\n' "$PREFIX"
