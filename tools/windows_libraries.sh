#!/bin/bash
# Builds the static Windows libraries the intro links, from Debian's source
# packages (windows.sh fetches them): SDL2, zlib, libpng, libbinio, AdPlug.
#   windows_libraries.sh SOURCES WORK PREFIX TOOLCHAIN JOBS
set -euo pipefail
sources=$1 work=$2 prefix=$3 toolchain=$4 jobs=$5
host=x86_64-w64-mingw32
rm -rf "$prefix" "$work"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$work"
log=$work/build.log

cmake_lib() {  # cmake_lib NAME SOURCE OPTIONS...
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DNOVARIS_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="$prefix_map" -DCMAKE_CXX_FLAGS="$prefix_map" "$@"
}
autotools_lib() {  # autotools_lib SOURCE MAKE-TARGETS...: libbinio and AdPlug, static only
  local source=$1 copy
  shift
  copy=$work/$(basename "$source")
  cp -r "$source" "$copy"
  (cd "$copy" && autoreconf -fi &&
     ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
       PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" CXXFLAGS="-O2 $prefix_map" CFLAGS="-O2 $prefix_map" &&
     make -j"$jobs" "$@")
}
# The file names the libraries hold (in assertions) are relative to their
# source packages' folders (libsdl2-2.26.5+dfsg/src/...), and other paths
# relative to the project's folder, wherever the two are.
prefix_map="-ffile-prefix-map=$(cd "$(dirname "$toolchain")/.." && pwd)/= -ffile-prefix-map=$sources/="
zlib_version() { sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$1/zlib.h"; }

# SDL2, the largest, on its own beside the other four.
{ cmake_lib sdl2 "$(ls -d "$sources"/libsdl2-*/)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF &&
    cmake --build "$work/sdl2" -j"$jobs" --target install; } >"$log.sdl2" 2>&1 &
sdl=$!
rest=0
{
  # zlib's static library only (its resource file, which the DLL needs, is
  # not in Debian's tarball), under its usual name and with a pkg-config
  # file, which libpng's names as what it needs.
  zlib=$(ls -d "$sources"/zlib-*/)
  cmake_lib zlib "$zlib" && cmake --build "$work/zlib" -j"$jobs" --target zlibstatic &&
    cp "$zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/" &&
    cp "$work/zlib/libzlibstatic.a" "$prefix/lib/libz.a" &&
    printf 'prefix=%s\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
      "$prefix" "$(zlib_version "$zlib")" >"$prefix/lib/pkgconfig/zlib.pc" &&
    cmake_lib libpng "$(ls -d "$sources"/libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
      -DPNG_TESTS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" &&
    cmake --build "$work/libpng" -j"$jobs" --target install &&
    autotools_lib "$(ls -d "$sources"/libbinio-*/)" -C src install &&
    make -C "$work/$(basename "$(ls -d "$sources"/libbinio-*/)")" install-pkgconfigDATA &&
    autotools_lib "$(ls -d "$sources"/adplug-*/)" install-libLTLIBRARIES install-pkgincludeHEADERS \
      install-pkgconfigDATA
} >"$log" 2>&1 || rest=1
if ! wait "$sdl" || [ "$rest" != 0 ]; then
  tail -n 30 "$log" "$log.sdl2" >&2
  echo "windows: building the libraries failed (logs: $log, $log.sdl2)" >&2
  exit 1
fi
