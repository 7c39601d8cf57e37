#!/bin/bash
# Makes the release's downloads from the commit checked out, into dist/:
# the Debian packages (every one the packaging build makes), the Windows
# zip, novaris.html (the page in one file), the web folder as an archive for
# a static web host, the source archive of the commit, and SHA256SUMS over
# them. The same commit gives the same bytes wherever and whenever it is
# built: every time in them is the commit's (SOURCE_DATE_EPOCH), and no path
# or name of the machine is in them.
#   release.sh           set up, build, and write dist/
#   release.sh --check   build twice, in two temporary clones of this commit
#                        (at different paths, in different time zones,
#                        locales and umasks, on different numbers of
#                        processors and, as root, under different host
#                        names, one after the other), and say
#                        which downloads differ, with diffoscope's summary
#                        of each difference
#   --only LIST          only these downloads, a comma list of: debs,
#                        windows, page, web, source (all of them by default)
#   --components LIST    of the Debian packages, only those of these install
#                        components (novaris, capture, ...; a comma list)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
all=(debs windows page web source)
only=$(IFS=,; echo "${all[*]}")
components=
check=0
usage() {
  echo "usage: release.sh [--check] [--only debs,windows,page,web,source] [--components LIST]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --check) check=1 ;;
    --only | --components)
      [ $# -ge 2 ] || usage
      [ "$1" = --only ] && only=$2 || components=$2
      shift
      ;;
    *) usage ;;
  esac
  shift
done
for name in ${only//,/ }; do
  [[ " ${all[*]} " == *" $name "* ]] || { echo "release: no download called '$name'" >&2; usage; }
done
wanted() { [[ ",$only," == *",$1,"* ]]; }
version=$(sed -n 's/^project(novaris VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

if ! git rev-parse --verify -q HEAD >/dev/null; then
  echo "release: $root is not a git clone with a commit; a release is built from a commit" >&2
  exit 1
fi
if [ -n "$(git status --porcelain)" ]; then
  git status --short >&2
  echo "release: the working tree differs from the commit (above); commit or stash the changes first" >&2
  exit 1
fi

./setup.sh --release

# --check: two clones, two builds, a comparison.
if [ "$check" = 1 ]; then
  commit=$(git rev-parse HEAD)
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/novaris-release-check.XXXXXX")
  keep=0
  trap '[ "$keep" = 1 ] || rm -rf "$tmp"' EXIT
  # The second build in a locale other than the first's, if the machine has
  # one (Debian's locales-all, which setup.sh --release installs).
  locale2=C
  # (grep reads the whole list: -q would end locale early, and pipefail fail.)
  locale -a 2>/dev/null | grep -ix 'fr_CH.utf8' >/dev/null && locale2=fr_CH.UTF-8
  first=$tmp/a
  second=$tmp/second-build/in/a/longer/path
  passed=(--only "$only")
  [ -z "$components" ] || passed+=(--components "$components")
  # The second build also on half the processors, and under another host
  # name where this may make one (as root, in a namespace of its own).
  # (The first half of the processors this may run on, "0-7,12" as a list.)
  cpus=()
  for part in $(taskset -pc $$ | sed 's/.*: //; s/,/ /g'); do
    if [[ $part == *-* ]]; then mapfile -t -O "${#cpus[@]}" cpus < <(seq "${part%-*}" "${part#*-}"); else cpus+=("$part"); fi
  done
  fewer=() renamed=() also=
  if [ "${#cpus[@]}" -ge 2 ]; then
    half=("${cpus[@]:0:${#cpus[@]}/2}")
    fewer=(taskset -c "$(IFS=,; echo "${half[*]}")")
    also+=", on ${#half[@]} of ${#cpus[@]} processors"
  fi
  if unshare --uts true 2>/dev/null; then
    renamed=(unshare --uts sh -c 'hostname novaris-check-host && exec "$@"' sh)
    also+=", host name novaris-check-host"
  fi
  build_in() {  # build_in DIR TZ LOCALE UMASK [WHAT ELSE [COMMAND PREFIX...]]
    local dir=$1 start=$SECONDS
    echo "release: building in $dir (TZ=$2 LC_ALL=$3 umask $4${5:-})" >&2
    (
      umask "$4"
      git -c advice.detachedHead=false clone -q --no-hardlinks "$root" "$dir"
      git -C "$dir" checkout -q --detach "$commit"
      # Debian's source packages fetched here already, the same versions
      # again, and no fetching twice.
      for sources in build/web-work/sources build/windows-deps/sources; do
        [ -d "$sources" ] || continue
        mkdir -p "$dir/$(dirname "$sources")"
        cp -r "$sources" "$dir/$sources"
      done
      cd "$dir"
      TZ=$2 LC_ALL=$3 LANG=$3 "${@:6}" ./release.sh "${passed[@]}" >"$dir.log" 2>&1
      (cd dist && sha256sum -c --quiet SHA256SUMS) >>"$dir.log" 2>&1
    ) || { keep=1; tail -n 40 "$dir.log" >&2; echo "release: the build in $dir failed (log: $dir.log)" >&2; exit 1; }
    echo "release: built in $((SECONDS - start)) s" >&2
  }
  build_in "$first" UTC C.UTF-8 022
  build_in "$second" Pacific/Kiritimati "$locale2" 077 "$also" "${fewer[@]}" "${renamed[@]}"
  differ=0
  mkdir -p "$tmp/diffoscope"
  for name in $( (ls "$first/dist"; ls "$second/dist") | LC_ALL=C sort -u); do
    if [ ! -f "$first/dist/$name" ] || [ ! -f "$second/dist/$name" ]; then
      echo "DIFFERS: $name is made by one build only"
      differ=1
    elif cmp -s "$first/dist/$name" "$second/dist/$name"; then
      echo "same: $name $(sha256sum <"$first/dist/$name" | cut -c1-64)"
    else
      echo "DIFFERS: $name"
      report=$tmp/diffoscope/$name.txt
      (cd "$tmp" && diffoscope --text "$report" --no-progress "${first#"$tmp"/}/dist/$name" \
         "${second#"$tmp"/}/dist/$name" >/dev/null 2>&1) || true
      head -n 60 "$report" | sed 's/^/    /'
      [ "$(wc -l <"$report")" -le 60 ] || echo "    ... (the whole report: $report)"
      differ=1
    fi
  done
  if [ "$differ" = 1 ]; then
    keep=1
    echo "release: the two builds differ; both are kept in $tmp" >&2
    exit 1
  fi
  echo "release: the two builds wrote the same $(find "$first/dist" -type f | wc -l) files" >&2
  exit 0
fi

# The build: the same environment for every step, whoever runs it.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export LC_ALL=C.UTF-8
umask 022
. tools/reproducible.sh
dist=$root/dist
work=$root/build/release-work
rm -rf "$dist"
mkdir -p "$dist" "$work"
jobs=$(nproc)

if wanted debs; then
  # Every package the packaging build makes; the programs built without the
  # tests and benchmarks.
  packages=$work/packages
  log=$work/packages.log
  cpack_options=()
  [ -z "$components" ] || cpack_options+=(-D "CPACK_COMPONENTS_ALL=${components//,/;}")
  rm -rf "$packages"
  if ! { cmake -S . -B "$work/native" -DCMAKE_BUILD_TYPE=Release -DNOVARIS_BENCH=OFF -DNOVARIS_TESTS=OFF &&
         cmake --build "$work/native" -j"$jobs" &&
         cpack --config "$work/native/CPackConfig.cmake" -G DEB -B "$packages" "${cpack_options[@]}"; } \
       >"$log" 2>&1; then
    cat "$log" >&2
    echo "release: building the Debian packages failed (log: $log)" >&2
    exit 1
  fi
  debs=("$packages"/*.deb)
  [ -f "${debs[0]}" ] || { echo "release: cpack made no package (log: $log)" >&2; exit 1; }
  cp "${debs[@]}" "$dist/"
fi

if wanted windows; then
  ./windows.sh --build
  cp "build/windows/novaris-$version-win64.zip" "$dist/"
fi

if wanted page || wanted web; then
  ./web.sh --build
  wanted page && cp build/web/novaris.html "$dist/novaris.html"
  if wanted web; then
    # What a static web host serves, in a folder of its own.
    site=$work/web/novaris-$version-web
    stage_files "$site" build/web/index.html:index.html build/web/page.js:page.js \
      build/web/novaris.js:novaris.js build/web/novaris.wasm:novaris.wasm build/web/embed.js:embed.js
    pack_tar_gz "$dist/novaris-$version-web.tar.gz" "$site"
  fi
fi

if wanted source; then
  git -c tar.umask=0022 archive --format=tar --prefix="novaris-$version/" HEAD |
    gzip -9n >"$dist/novaris-$version-source.tar.gz"
fi

(cd "$dist" && find . -type f | sed 's|^\./||' | sort | xargs sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$dist/SHA256SUMS"
echo "release: wrote $dist:" >&2
for file in "$dist"/*; do echo "  $(basename "$file") ($(stat -c %s "$file") bytes)" >&2; done
