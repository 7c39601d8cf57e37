#!/bin/bash
# Builds the Debian package with cpack into a temporary folder and checks
# it: lintian reports no error, the control fields carry the project's
# version and the library dependencies dpkg-shlibdeps found, and the package
# holds exactly the files of an install to /usr, the same bytes for all but
# the (stripped) programs.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
source "$(dirname "$0")/checks.sh"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/novaris_${version}_$arch.deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

# lintian: no errors. What it still says (warnings, infos) goes to the log.
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1
code=$?
grep -E '^[EWI]: ' "$work/lintian"
if ! { [ "$code" = 0 ] && ! grep -q '^E: ' "$work/lintian"; }; then
  fail "lintian found errors (exit $code)"
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = novaris ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
missing=""
for lib in libsdl2-2.0-0 libadplug-2.3.3-0 libpng16-16 libc6 libstdc++6; do
  [[ ", $depends," == *", $lib "* ]] || missing+=" $lib"
done
[ -z "$missing" ] || fail "Depends lacks$missing: $depends"

# The package's files are an install to /usr.
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null 2>&1 || fail "cmake --install failed"
(cd "$work/root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed"
dpkg-deb -x "$deb" "$work/unpacked"
(cd "$work/unpacked" && find . ! -type d | sed 's|^\./||' | sort) >"$work/packaged"
if ! diff "$work/installed" "$work/packaged" >"$work/diff"; then
  fail "the package's files differ from the install tree:"; cat "$work/diff"
fi
while read -r path; do
  case $path in
    usr/bin/*) [ -x "$work/unpacked/$path" ] || fail "$path is not executable in the package" ;;
    *) cmp -s "$work/root/$path" "$work/unpacked/$path" || fail "$path differs from the installed one" ;;
  esac
done <"$work/installed"
cmp -s "$source/packaging/copyright" "$work/unpacked/usr/share/doc/novaris/copyright" ||
  fail "the package's copyright file is not packaging/copyright"
if ! "$work/unpacked/usr/bin/novaris-capture" --version | grep -qx "novaris-capture $version"; then
  fail "the packaged capture tool does not print its version"
fi

finish
