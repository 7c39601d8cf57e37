#!/bin/bash
# The intro for 64-bit Windows, cross-built here: sets up what the build
# needs, builds SDL2, zlib, libpng, libbinio and AdPlug from Debian's source
# packages into build/windows-deps/ (once; again only when one's version
# changes), then build/windows/novaris.exe, and packs it with the README and
# the licences into build/windows/novaris-VERSION-win64.zip.
#   windows.sh           set up, build and pack
#   windows.sh --build   the same (kept alike to web.sh)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
deps=$root/build/windows-deps   # sources, apt's private state, the libraries
out=$root/build/windows         # the program's build, the exe and the zip
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
host=x86_64-w64-mingw32
toolchain=$root/tools/windows_toolchain.cmake
case ${1:-} in
  "" | --build) ;;
  *) echo "usage: windows.sh [--build]" >&2; exit 2 ;;
esac

# Debian's packages: the native build (for the data embedder), the cross
# compiler, autotools, zip, and Wine to run the result.
./setup.sh --windows

. tools/debian_sources.sh
sources=$deps/sources
libraries=(libsdl2 zlib libpng1.6 libbinio adplug)
if ! ls -d "$sources"/libsdl2-*/ "$sources"/zlib-*/ "$sources"/libpng1.6-*/ "$sources"/libbinio-*/ \
         "$sources"/adplug-*/ >/dev/null 2>&1; then
  echo "windows: fetching the ${libraries[*]} source packages" >&2
  fetch_debian_sources "$deps" "$sources" "${libraries[@]}"
fi

# The libraries are built again only when what they are built from changes:
# a source package's version, or this recipe.
prefix=$deps/prefix
built=$deps/built-from
wanted=$( (cd "$sources" && ls -d */; sha256sum "$root/windows.sh" "$toolchain" | cut -c1-64) )
if [ "$(cat "$built" 2>/dev/null)" != "$wanted" ]; then
  echo "windows: building the libraries into $prefix" >&2
  start=$SECONDS
  rm -rf "$prefix" "$deps/work" "$built"
  mkdir -p "$prefix" "$deps/work"
  log=$deps/work/build.log
  cmake_lib() {  # cmake_lib NAME SOURCE OPTIONS...
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$deps/work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DNOVARIS_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  }
  autotools_lib() {  # autotools_lib SOURCE MAKE-TARGETS...: AdPlug and binio, static only
    local source=$1 copy
    shift
    copy=$deps/work/$(basename "$source")
    cp -r "$source" "$copy"
    (cd "$copy" && autoreconf -fi && \
       ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
         PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" CXXFLAGS=-O2 CFLAGS=-O2 &&
       make -j"$jobs" "$@")
  }
  if ! {
    # SDL2 on its own, the largest, beside the other four.
    { cmake_lib sdl2 "$(ls -d "$sources"/libsdl2-*/)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF &&
        cmake --build "$deps/work/sdl2" -j"$jobs" --target install; } >"$log.sdl2" 2>&1 &
    sdl=$!
    rest=0
    {
      # zlib's static library only: its resource file is not in Debian's
      # tarball. libpng finds it by its usual name.
      zlib=$(ls -d "$sources"/zlib-*/)
      cmake_lib zlib "$zlib" && cmake --build "$deps/work/zlib" -j"$jobs" --target zlibstatic &&
        mkdir -p "$prefix/include" "$prefix/lib" &&
        cp "$zlib/zlib.h" "$deps/work/zlib/zconf.h" "$prefix/include/" &&
        cp "$deps/work/zlib/libzlibstatic.a" "$prefix/lib/libz.a" &&
        cmake_lib libpng "$(ls -d "$sources"/libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
          -DPNG_TESTS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" &&
        cmake --build "$deps/work/libpng" -j"$jobs" --target install &&
        autotools_lib "$(ls -d "$sources"/libbinio-*/)" -C src install &&
        make -C "$deps/work/$(basename "$sources"/libbinio-*/)" install-pkgconfigDATA &&
        autotools_lib "$(ls -d "$sources"/adplug-*/)" install-libLTLIBRARIES install-pkgincludeHEADERS \
          install-pkgconfigDATA
    } >"$log" 2>&1 || rest=1
    wait "$sdl" && [ "$rest" = 0 ]
  }; then
    tail -n 30 "$log" "$log.sdl2" >&2
    echo "windows: building the libraries failed (logs: $log, $log.sdl2)" >&2
    exit 1
  fi
  echo "$wanted" >"$built"
  echo "windows: the libraries took $((SECONDS - start)) s" >&2
fi
