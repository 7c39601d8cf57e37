#!/bin/bash
# The intro for 64-bit Windows, cross-built here: sets up what the build
# needs, builds SDL2, zlib, libpng, libbinio and AdPlug from Debian's source
# packages into build/windows-deps/ (once; again only when one's version
# changes), then build/windows/novaris.exe, and packs it with the README,
# the docs (as text, without their pictures) and the licences into
# build/windows/novaris-VERSION-win64.zip.
#   windows.sh           set up, build, pack, then run novaris.exe under Wine
#                        (in the build's own Wine prefix, build/windows-wine)
#   windows.sh --build   set up, build and pack only
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
deps=$root/build/windows-deps   # sources, apt's private state, the libraries
out=$root/build/windows         # the program's build, the exe and the zip
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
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
# a source package's version, or their recipe.
prefix=$deps/prefix
built=$deps/built-from
wanted=$(set -o pipefail; cd "$sources" && ls -d */ && sha256sum "$root/tools/windows_libraries.sh" "$toolchain" | cut -c1-64)
if [ "$(cat "$built" 2>/dev/null)" != "$wanted" ]; then
  echo "windows: building the libraries into $prefix" >&2
  start=$SECONDS
  rm -f "$built"
  "$root/tools/windows_libraries.sh" "$sources" "$deps/work" "$prefix" "$toolchain" "$jobs"
  echo "$wanted" >"$built"
  echo "windows: the libraries took $((SECONDS - start)) s" >&2
fi

# The embedder runs on this machine; the rest is built for Windows.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target novaris-embed -j"$jobs" >/dev/null

log=$out/build.log
mkdir -p "$out"
if ! { cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNOVARIS_WINDOWS_DEPS="$prefix" \
         -DCMAKE_BUILD_TYPE=Release -DNOVARIS_BENCH=OFF -DNOVARIS_CAPTURE=OFF -DNOVARIS_PACKAGING=OFF \
         -DNOVARIS_EMBED="$root/build/release/novaris-embed" &&
       cmake --build "$out" -j"$jobs" --target novaris; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "windows: the build failed (log: $log)" >&2
  exit 1
fi

# The zip: the program, and what tells what it is and under which licences,
# the same bytes from the same commit wherever it is built
# (tools/reproducible.sh).
. tools/reproducible.sh
version=$(sed -n 's/^project(novaris VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$out/novaris-$version-win64.zip
# The README and the docs go in as text, without their pictures, which the
# zip does not hold.
pages=$out/pages
rm -rf "$pages" && mkdir -p "$pages/docs"
python3 tools/shipped_doc.py README.md "$pages/README.md"
for page in docs/*.md; do python3 tools/shipped_doc.py "$page" "$pages/$page"; done
docs=()
for page in "$pages"/docs/*.md; do docs+=("$page:docs/$(basename "$page")"); done
stage_files "$out/zip" "$out/novaris.exe:novaris.exe" "$pages/README.md:README.md" "${docs[@]}" \
  LICENSE:LICENSE data/COPYING:data/COPYING
pack_zip "$zip" "$out/zip"
echo "windows: built $zip ($(du -k "$zip" | cut -f1) kB)" >&2

[ "${1:-}" = "--build" ] && exit 0
# Without a sound card, Wine's ALSA driver prints ALSA's complaints, a
# dozen lines, before the program says in one line that it has no sound:
# they stay off the terminal unless NOVARIS_WINE_ALSA_MESSAGES is set.
[ -n "${NOVARIS_WINE_ALSA_MESSAGES:-}" ] && exec tests/windows/wine_run.sh "$out/novaris.exe"
status=0
tests/windows/wine_run.sh "$out/novaris.exe" 2> >(grep -v '^ALSA lib ' >&2) || status=$?
wait
exit "$status"
