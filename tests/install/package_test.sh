#!/bin/bash
# Builds the three Debian packages with cpack into a temporary folder and
# checks them: lintian reports no error or warning for any; the control
# fields carry the project's version and the library dependencies
# dpkg-shlibdeps found for each package's own program and module (novaris
# without any of FFmpeg's libav libraries, which only the capture tool's
# video module links); the three together hold exactly the files of an install
# to /usr, the same bytes for all but the (stripped) programs and module,
# each program in its own package; the packaged capture tool writes a video
# through its packaged module. Then each package is
# installed with apt-get, run, and purged again, when this runs as root on a
# system where none is installed already.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
source "$(dirname "$0")/checks.sh"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1
fi
arch=$(dpkg --print-architecture)
packages=(novaris novaris-capture libretro-novaris)
for package in "${packages[@]}"; do
  deb=$work/out/${package}_${version}_$arch.deb
  [ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }
done
deb_of() { echo "$work/out/${1}_${version}_$arch.deb"; }

# The libraries each package must depend on, and those it must not. The
# programs carry the parts of AdPlug they use (its static archive), so they
# need its libbinio and not the library; the libretro core links the library.
declare -A needs=(
  [novaris]="libsdl2-2.0-0 libbinio1v5 libpng16-16 libx11-6 libc6 libstdc++6"
  [novaris-capture]="libbinio1v5 libpng16-16 libavcodec59 libavformat59 libavutil57 libswscale6
    libswresample4 libwebp7 libwebpmux3 libgif7 libc6 libstdc++6 libsndfile1 libebur128-1"
  [libretro-novaris]="libadplug-2.3.3-0 libc6 libstdc++6"
)
declare -A shuns=([novaris]="libav libsw libsndfile libadplug" [novaris-capture]="libsdl2 libadplug"
                  [libretro-novaris]="libsdl2 libav libsw libx11 libpng")

for package in "${packages[@]}"; do
  deb=$(deb_of "$package")
  # lintian: no errors or warnings. What it still says (infos) goes to the log.
  lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1
  code=$?
  grep -E '^[EWI]: ' "$work/lintian"
  if ! { [ "$code" = 0 ] && ! grep -qE '^[EW]: ' "$work/lintian"; }; then
    fail "$package: lintian found errors or warnings (exit $code)"
  fi

  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
  [ "$(field Version)" = "$version" ] || fail "$package: Version is '$(field Version)', not $version"
  [ "$(field Architecture)" = "$arch" ] || fail "$package: Architecture is '$(field Architecture)'"
  depends=$(field Depends)
  echo "$package: Depends: $depends"
  missing=""
  for lib in ${needs[$package]}; do
    # With a version, or without (the libraries the capture loads by name).
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || missing+=" $lib"
  done
  [ -z "$missing" ] || fail "$package: Depends lacks$missing: $depends"
  # The whole control information, as dpkg-deb -I shows it.
  dpkg-deb -I "$deb" >"$work/info"
  for lib in ${shuns[$package]}; do
    if grep -q "$lib" "$work/info"; then fail "$package depends on $lib: $depends"; fi
  done
  dpkg-deb -x "$deb" "$work/alone.$package"
  (cd "$work/alone.$package" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files.$package"
  dpkg-deb -x "$deb" "$work/unpacked"
  [ -f "$work/unpacked/usr/share/doc/$package/copyright" ] || fail "$package has no copyright file"
  [ -f "$work/unpacked/usr/share/doc/$package/changelog.gz" ] || fail "$package has no changelog"
done
grep -qx usr/bin/novaris "$work/files.novaris" || fail "novaris does not hold the intro"
grep -q capture "$work/files.novaris" && fail "novaris holds the capture's files: $(grep capture "$work/files.novaris")"
grep -qx usr/bin/novaris-capture "$work/files.novaris-capture" || fail "novaris-capture does not hold the tool"
grep -qx "usr/$libdir/novaris/capture/novaris-capture-video.so" "$work/files.novaris-capture" ||
  fail "novaris-capture does not hold the video module"
[ "$(grep -c . "$work/files.novaris-capture")" = 7 ] ||
  fail "novaris-capture holds more than its program, video module, man page, copyright, changelog and its page with its picture"
grep -qx usr/libexec/xscreensaver/novaris-screensaver "$work/files.novaris" ||
  fail "novaris does not hold the screensaver where xscreensaver finds it"
grep -qx usr/share/xscreensaver/config/novaris-screensaver.xml "$work/files.novaris" ||
  fail "novaris does not hold the screensaver's settings for xscreensaver"
arch_triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
core_file=usr/lib/$arch_triplet/libretro/novaris_libretro.so
info_file=usr/share/libretro/info/novaris_libretro.info
grep -qx "$core_file" "$work/files.libretro-novaris" || fail "libretro-novaris does not hold $core_file"
grep -qx "$info_file" "$work/files.libretro-novaris" || fail "libretro-novaris does not hold $info_file"
[ "$(grep -c . "$work/files.libretro-novaris")" = 4 ] ||
  fail "libretro-novaris holds more than its core, its .info, copyright and changelog"
grep -qx 'savestate = "false"' "$work/unpacked/$info_file" || fail "the .info does not say: no save states"
grep -qx 'supports_no_game = "true"' "$work/unpacked/$info_file" || fail "the .info does not say: no content"
# The core as a frontend loads it: the libretro API and nothing else.
core_symbols=$(nm -D --defined-only "$work/unpacked/$core_file" | awk '{print $3}' | grep -v '^retro_')
[ -z "$core_symbols" ] || fail "the core exports more than the libretro API: $(echo $core_symbols | head -c 200)"

# The two packages' files are an install to /usr.
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null 2>&1 || fail "cmake --install failed"
(cd "$work/root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed"
sort "$work/files.novaris" "$work/files.novaris-capture" "$work/files.libretro-novaris" >"$work/packaged"
if ! diff "$work/installed" "$work/packaged" >"$work/diff"; then
  fail "the packages' files differ from the install tree:"; cat "$work/diff"
fi
while read -r path; do
  case $path in
    usr/bin/* | usr/libexec/*) [ -x "$work/unpacked/$path" ] || fail "$path is not executable in the package" ;;
    *.so) ;;  # stripped too
    *) cmp -s "$work/root/$path" "$work/unpacked/$path" || fail "$path differs from the installed one" ;;
  esac
done <"$work/installed"
for package in "${packages[@]}"; do
  cmp -s "$source/packaging/copyright" "$work/unpacked/usr/share/doc/$package/copyright" ||
    fail "$package's copyright file is not packaging/copyright"
done
if ! "$work/unpacked/usr/bin/novaris-capture" --version | grep -qx "novaris-capture $version"; then
  fail "the packaged capture tool does not print its version"
fi
if ! { "$work/unpacked/usr/bin/novaris-capture" --frames 2 --video "$work/packaged.mkv" &&
       [ -s "$work/packaged.mkv" ]; }; then
  fail "the packaged capture tool (stripped, with its stripped module) writes no video"
fi
if ! env -u DISPLAY "$work/unpacked/usr/bin/novaris" --version | grep -qx "novaris $version"; then
  fail "the packaged intro does not print its version"
fi

# Install each package as the README says (apt-get install ./FILE.deb), run
# it, and purge it again. The lock around it is the one the project's apt
# runs take, so that nothing else of the project installs meanwhile.
if [ "$(id -u)" != 0 ]; then
  echo "not root: the packages are not installed"
else
  for package in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      echo "$package is installed on this system already: not installed and purged here"
      continue
    fi
    {
      flock 9
      program=$package
      if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 install -y -q \
        --no-install-recommends "$(deb_of "$package")" >"$work/dpkg.log" 2>&1; then
        fail "apt-get install ./$package.deb: $(tail -n 5 "$work/dpkg.log")"
      fi
      case $package in
        libretro-novaris)
          # The core where RetroArch looks, loaded as a frontend loads it
          # (not a sanitizers' build, which only a program built so loads).
          program=/$core_file
          if grep -qE '^NOVARIS_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
            out="novaris $version 1"
          else
            out=$(python3 - "$program" <<'PY' 2>&1
import ctypes, sys
core = ctypes.CDLL(sys.argv[1])
class Info(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_char_p),
                ("extensions", ctypes.c_char_p), ("fullpath", ctypes.c_bool),
                ("extract", ctypes.c_bool)]
info = Info()
core.retro_get_system_info(ctypes.byref(info))
print(info.name.decode(), info.version.decode(), core.retro_api_version())
PY
)
          fi
          [ "$out" = "novaris $version 1" ] || fail "the installed core: '$out'"
          [ -f "/$info_file" ] || fail "$package installed no /$info_file"
          ;;
        *)
          out=$(env -u DISPLAY "/usr/bin/$program" --version 2>&1)
          [ "$out" = "$program $version" ] || fail "the installed $program --version: '$out'"
          [ -f "/usr/share/man/man6/$program.6.gz" ] || fail "$package installed no man page"
          program=/usr/bin/$program
          ;;
      esac
      if [ "$package" = novaris ]; then
        out=$(/usr/libexec/xscreensaver/novaris-screensaver --version 2>&1)
        [ "$out" = "novaris-screensaver $version" ] || fail "the installed screensaver --version: '$out'"
        [ -f /usr/share/man/man6/novaris-screensaver.6.gz ] || fail "no man page for the screensaver"
      fi
      if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 purge -y -q "$package" \
        >"$work/dpkg.log" 2>&1; then
        fail "apt-get purge $package: $(tail -n 5 "$work/dpkg.log")"
      fi
      [ ! -e "$program" ] || fail "$program is still there after the purge"
      [ "$package" != novaris ] || [ ! -e /usr/libexec/xscreensaver/novaris-screensaver ] ||
        fail "the screensaver is still there after the purge"
      [ ! -e "/usr/share/doc/$package" ] || fail "/usr/share/doc/$package is still there after the purge"
      dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package after the purge"
      echo "$package: installed, ran and purged"
    } 9>/tmp/novaris-apt.lock
  done
fi

finish
