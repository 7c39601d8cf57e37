#!/bin/bash
# Installs the build into a temporary DESTDIR as a distribution would
# (prefix /usr) and checks what lands there: exactly the expected files with
# the right modes, programs that run, man pages that render without a groff
# warning and name every option, a valid desktop entry and AppStream file
# that agree with the programs and icons, icons of the sizes their folders
# name, made by tools/make_icons.py from the logo.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
source "$(dirname "$0")/checks.sh"

root=$work/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/log" 2>&1; then
  cat "$work/log"; echo "FAIL: cmake --install failed"; exit 1
fi
app=org.example.novaris
doc=usr/share/doc/novaris

# Exactly these files, nothing more.
sort >"$work/expected" <<LIST
usr/bin/novaris
usr/bin/novaris-capture
usr/bin/novaris-term
usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/novaris_libretro.so
usr/libexec/xscreensaver/novaris-screensaver
usr/share/doc/libretro-novaris/changelog.gz
usr/share/doc/libretro-novaris/copyright
usr/share/libretro/info/novaris_libretro.info
usr/share/man/man6/novaris-screensaver.6.gz
usr/share/xscreensaver/config/novaris-screensaver.xml
usr/$libdir/novaris/capture/novaris-capture-video.so
usr/share/applications/$app.desktop
$doc/COPYING.data
$doc/LICENSE
$doc/CONTRIBUTING.md
$doc/README.md
$doc/changelog.gz
$doc/copyright
$doc/docs/window.md
$doc/docs/terminal.md
$doc/docs/web.md
$doc/docs/windows.md
$doc/docs/install.md
$doc/docs/retroarch.md
$doc/docs/screensaver.md
$doc/docs/releases.md
$doc/docs/architecture.md
$doc/docs/benchmarks.md
$doc/docs/glossary.md
$doc/docs/screenshot.png
$doc/docs/terminal-kitty.png
$doc/docs/terminal-sixels.png
$doc/docs/terminal-symbols.png
$doc/docs/text-screen.png
usr/share/doc/novaris-capture/changelog.gz
usr/share/doc/novaris-capture/copyright
usr/share/doc/novaris-capture/docs/capture.md
usr/share/doc/novaris-capture/docs/song-spectrogram.png
usr/share/icons/hicolor/128x128/apps/$app.png
usr/share/icons/hicolor/256x256/apps/$app.png
usr/share/icons/hicolor/48x48/apps/$app.png
usr/share/man/man6/novaris-capture.6.gz
usr/share/man/man6/novaris-term.6.gz
usr/share/man/man6/novaris.6.gz
usr/share/metainfo/$app.metainfo.xml
LIST
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/got"
if ! diff "$work/expected" "$work/got" >"$work/diff"; then
  fail "installed files differ from the expected list:"; cat "$work/diff"
fi

# Modes: programs 755, everything else 644, directories 755.
bad=$(cd "$root" && find . \( -type d ! -perm 755 \) \
  -o \( -type f \( -path './usr/bin/*' -o -path './usr/libexec/*' \) ! -perm 755 \) \
  -o \( -type f ! -path './usr/bin/*' ! -path './usr/libexec/*' ! -perm 644 \) | head -5)
[ -z "$bad" ] || fail "wrong modes: $bad"

# Every picture an installed page shows is installed beside it.
for page in $(cd "$root" && find usr/share/doc -name '*.md'); do
  for picture in $(grep -oE '\]\([^)]*\.(png|gif)\)|src="[^"]*\.(png|gif)"' "$root/$page" |
                   sed -E 's/^\]\(|^src="//; s/[)"]$//'); do
    [ -f "$root/$(dirname "$page")/$picture" ] || fail "$page shows $picture, which is not installed"
  done
done

# The installed programs run from there.
bin=$root/usr/bin
for program in novaris novaris-capture; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --version 2>&1)
  [ "$out" = "$program $version" ] || fail "installed $program --version: '$out'"
done
if ! { "$bin/novaris-capture" --frames 2 --dump "$work/two.bin" &&
       [ "$(stat -c %s "$work/two.bin")" = $((2 * 64768)) ]; }; then
  fail "the installed capture tool does not run"
fi
# A video, through the installed module (the prefix is not the one the
# build was configured for).
video_runs() {  # video_runs BIN: the capture in BIN writes a whole .mkv
  rm -f "$work/v.mkv"
  "$1/novaris-capture" --frames 3 --video "$work/v.mkv" 2>"$work/video.err" &&
    [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
         -of csv=p=0 "$work/v.mkv")" = 3 ]
}
video_runs "$bin" || fail "the installed capture tool writes no video: $(cat "$work/video.err")"

# Man pages: gzipped, render at 80 columns with no groff warning, carry the
# version, and have the sections a reader looks for.
for page in novaris novaris-capture novaris-term novaris-screensaver; do
  file=$root/usr/share/man/man6/$page.6.gz
  if ! gzip -t "$file" 2>/dev/null; then fail "$page.6.gz is not gzip"; continue; fi
  MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.err"
  code=$?
  if [ "$code" != 0 ] || [ -s "$work/$page.err" ]; then
    fail "man -l $page.6.gz: exit $code: $(cat "$work/$page.err")"; continue
  fi
  missing=""
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^$section" "$work/$page.txt" || missing+=" '$section'"
  done
  grep -q "novaris $version" "$work/$page.txt" || missing+=" the version"
  [ -z "$missing" ] || fail "$page(6) lacks$missing"
  awk 'length > 80 { exit 1 }' "$work/$page.txt" || fail "$page(6) has lines wider than 80 columns"
done
# Every option a program lists in --help is described on its page.
for program in novaris novaris-capture; do
  undescribed=""
  for option in $(env -u DISPLAY "$bin/$program" --help | grep -oE '^  --[a-z-]*'); do
    grep -qE -- "^       $option( |$)" "$work/$program.txt" || undescribed+=" $option"
  done
  [ -z "$undescribed" ] || fail "$program(6) does not describe$undescribed"
done
saver=$root/usr/libexec/xscreensaver/novaris-screensaver
out=$("$saver" --version 2>&1)
[ "$out" = "novaris-screensaver $version" ] || fail "installed novaris-screensaver --version: '$out'"
undescribed=""
for option in $("$saver" --help | grep -oE '^  --[a-z-]*'); do
  grep -qE -- "^       $option( |$)" "$work/novaris-screensaver.txt" || undescribed+=" $option"
done
[ -z "$undescribed" ] || fail "novaris-screensaver(6) does not describe$undescribed"
# Its settings for xscreensaver: well-formed, named after the program,
# started on the root (xscreensaver's window), with --sound as the option.
python3 - "$root/usr/share/xscreensaver/config/novaris-screensaver.xml" <<'PY' || fail "the screensaver's settings"
import sys, xml.etree.ElementTree as ET
saver = ET.parse(sys.argv[1]).getroot()
assert saver.tag == "screensaver" and saver.get("name") == "novaris-screensaver", saver.attrib
assert [c.get("arg") for c in saver.iter("command")] == ["--root"]
assert [b.get("arg-set") for b in saver.iter("boolean")] == ["--sound"]
PY
for key in Esc F11 F12; do
  grep -qE "^       $key\b" "$work/novaris.txt" || fail "novaris(6) does not describe the key $key"
done

# The desktop entry: valid, starts a program that is installed, with an
# icon that is installed.
desktop=$root/usr/share/applications/$app.desktop
if ! { desktop-file-validate "$desktop" >"$work/dfv" 2>&1 && [ ! -s "$work/dfv" ]; }; then
  fail "desktop-file-validate: $(cat "$work/dfv")"
fi
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$bin/$exec_name" ] || fail "the desktop entry starts '$exec_name', which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$app" ] || fail "the desktop entry's icon is '$icon', not $app"

# The AppStream metadata: valid offline, even pedantically, the project's
# version as its release, the desktop entry as its launchable, and no
# address on a placeholder host (a software centre would show it broken).
meta=$root/usr/share/metainfo/$app.metainfo.xml
if ! appstreamcli validate --pedantic --no-net "$meta" >"$work/asv" 2>&1; then
  fail "appstreamcli validate --pedantic: $(cat "$work/asv")"
fi
placeholders=$(grep -oE '[a-z]+://[^<" ]*example\.(org|com|net)[^<" ]*' "$meta")
[ -z "$placeholders" ] || fail "metainfo points at a placeholder host: $placeholders"
grep -q "<release version=\"$version\"" "$meta" || fail "metainfo release is not $version"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$meta" ||
  fail "metainfo does not launch $app.desktop"
grep -q "<id>$app</id>" "$meta" || fail "metainfo id is not $app"

# Icons: each PNG is as big as its folder says, and they are what
# tools/make_icons.py makes from the logo now.
/usr/bin/python3 "$source/tools/make_icons.py" "$work/icons" >/dev/null || fail "tools/make_icons.py failed"
for size in 48 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png
  dims=$(/usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
  cmp -s "$png" "$work/icons/novaris-$size.png" || fail "the $size icon is not what tools/make_icons.py makes; run it"
done

# The doc directory holds the source tree's licence files, and its README
# and docs as they ship (what tools/shipped_doc.py leaves of them).
for pair in LICENSE:LICENSE data/COPYING:COPYING.data packaging/copyright:copyright; do
  cmp -s "$source/${pair%%:*}" "$root/$doc/${pair#*:}" || fail "$doc/${pair#*:} differs from ${pair%%:*}"
done
grep -q "^# novaris" "$root/$doc/README.md" && ! grep -q "preview.gif" "$root/$doc/README.md" ||
  fail "$doc/README.md is not the README as it ships"
zcat "$root/$doc/changelog.gz" | head -n1 | grep -q "^novaris ($version) " || fail "changelog does not start with $version"

# --prefix without DESTDIR puts the same tree under the prefix.
if ! { cmake --install "$build" --prefix "$work/opt" >/dev/null 2>&1 && [ -x "$work/opt/bin/novaris" ] &&
       [ -f "$work/opt/share/man/man6/novaris.6.gz" ]; }; then
  fail "cmake --install --prefix does not install under the prefix"
fi
video_runs "$work/opt/bin" ||
  fail "the capture tool installed with --prefix writes no video: $(cat "$work/video.err")"
# Without its module: one line that names it, exit 1, no file.
rm "$work/opt/$libdir/novaris/capture/novaris-capture-video.so"
rm -f "$work/v.mkv"
"$work/opt/bin/novaris-capture" --frames 3 --video "$work/v.mkv" 2>"$work/video.err"
code=$?
[ "$code" = 1 ] || fail "without the video module: exit $code, not 1"
if ! { [ "$(grep -c . "$work/video.err")" = 1 ] && grep -q "novaris-capture-video.so" "$work/video.err"; }; then
  fail "without the video module: not one line naming it: $(cat "$work/video.err")"
fi
[ ! -e "$work/v.mkv" ] || fail "without the video module: the .mkv is there"

finish
