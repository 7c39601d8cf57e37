#!/bin/bash
# The release's cheap downloads are the same bytes from two builds: the
# working tree, committed as it is into a clone of its own, is built twice by
# `release.sh --check` (two clones at different paths, in different time
# zones, locales and umasks) for the source archive, novaris.html and the
# intro's Debian package, and every one of them must be the same. Then one
# more build there: its SHA256SUMS verifies, and every file in the package
# and the source archive has the commit's time and belongs to root.
#
# Usage: release_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
source "$(dirname "$0")/checks.sh"

if ! git -C "$source" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "not a git clone: nothing to release from"
  exit 77
fi

# The working tree as one commit, its time the checked-out commit's.
snap=$work/snapshot
mkdir -p "$snap"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) | tar -C "$snap" -xf - || fail "cannot copy the working tree"
when=$(git -C "$source" log -1 --format=%cI)
(cd "$snap" && git init -q && git add -A &&
   GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org GIT_AUTHOR_DATE=$when \
   GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org GIT_COMMITTER_DATE=$when \
   git -c commit.gpgsign=false commit -q -m snapshot) || fail "cannot commit the working tree"
# Debian's source packages the web build fetched here already, so that the
# builds fetch nothing.
if [ -d "$source/build/web-work/sources" ]; then
  mkdir -p "$snap/build/web-work"
  cp -r "$source/build/web-work/sources" "$snap/build/web-work/"
fi

downloads=("novaris-$version-source.tar.gz" novaris.html "novaris_${version}_$(dpkg --print-architecture).deb"
           SHA256SUMS)
# A check that finds differences keeps its builds, here removed with the rest.
TMPDIR=$work "$snap/release.sh" --check --only source,page,debs --components novaris >"$work/check" 2>&1
code=$?
cat "$work/check"
[ "$code" = 0 ] || fail "release.sh --check found differences or failed (exit $code)"
for name in "${downloads[@]}"; do
  grep -q "^same: $name " "$work/check" || fail "release.sh --check did not find $name the same in both builds"
done
[ "$(grep -c '^same: ' "$work/check")" = "${#downloads[@]}" ] ||
  fail "release.sh --check compared other files than ${downloads[*]}"

# One more build, looked into.
"$snap/release.sh" --only source,debs --components novaris >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "release.sh failed"; }
(cd "$snap/dist" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not verify"
epoch=$(git -C "$snap" log -1 --format=%ct)
deb=$snap/dist/${downloads[2]}
[ "$(ar tv "$deb" | awk '{print $2}' | sort -u)" = 0/0 ] || fail "the package's ar members are not root's: $(ar tv "$deb")"
# tar's verbose list, times as seconds since 1970: OWNER/GROUP and TIME.
members() { TZ=UTC tar --full-time -tv "$@" | awk '{print $2, $4 "T" $5}' | sort -u; }
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%dT%H:%M:%S')
mkdir "$work/parts"
(cd "$work/parts" && ar x "$deb") || fail "cannot unpack the package's ar archive"
for part in "$work"/parts/control.tar.* "$work"/parts/data.tar.*; do
  got=$(members -f "$part")
  [ "$got" = "root/root $stamp" ] ||
    fail "the package's $(basename "$part") has other owners or times than root's at $stamp: $got"
done
got=$(members -z -f "$snap/dist/${downloads[0]}")
[ "$got" = "root/root $stamp" ] || fail "the source archive has other owners or times than root's at $stamp: $got"
finish
