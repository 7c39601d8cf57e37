#!/bin/bash
# Installs the Debian 12 packages novaris needs, if any are missing.
#   setup.sh          what building, running and packaging the intro needs
#   setup.sh --web    also what the web build (web.sh) needs
#   setup.sh --windows  also what the Windows build (windows.sh) and its
#                     tests under Wine need
#   setup.sh --release  also what release.sh needs: the web and Windows
#                     builds, and diffoscope with the tools it reads the
#                     artefacts with (for release.sh --check)
#   setup.sh --test   also what the test suite needs (the web and Windows
#                     builds and the release's checks included)
set -euo pipefail

packages=(cmake g++ make pkg-config python3 libsdl2-dev libadplug-dev libpng-dev libsndfile1-dev
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
          libwebp-dev libgif-dev libebur128-dev
          libgtest-dev libbenchmark-dev dpkg-dev libx11-dev libchafa-dev retroarch-dev)
# The web build: emscripten, and what unpacks Debian's source packages.
web_packages=(emscripten dpkg-dev xz-utils python3)
# The Windows build: the MinGW-w64 cross compiler with POSIX threads, what
# regenerates the autotools libraries' scripts, zip, and Wine with a small
# window manager (and xprop, to see it there) to run it under.
windows_packages=(g++-mingw-w64-x86-64-posix autoconf automake libtool zip wine wine64 openbox x11-utils
                  dpkg-dev xz-utils)
# The release: diffoscope, and what it opens packages, archives and
# programs with to say what differs.
release_packages=(diffoscope-minimal python3-debian binutils binutils-mingw-w64-x86-64 unzip xz-utils locales-all
                  git)
test_packages=(xvfb xauth xdotool x11-apps imagemagick adplay sox python3 python3-pil
               desktop-file-utils appstream man-db lintian xdg-user-dirs chromium ffmpeg pngcheck
               xterm kitty tmux mpv firefox-esr webkit2gtk-driver pulseaudio mediaconch
               retroarch xscreensaver strace)
for option in "$@"; do
  case $option in
    --web) packages+=("${web_packages[@]}") ;;
    --windows) packages+=("${windows_packages[@]}") ;;
    --release) packages+=("${web_packages[@]}" "${windows_packages[@]}" "${release_packages[@]}") ;;
    --test)
      packages+=("${web_packages[@]}" "${windows_packages[@]}" "${release_packages[@]}" "${test_packages[@]}")
      # The web tests' node and npm: Debian's, unless the machine has its own.
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm)
      ;;
    *)
      echo "usage: setup.sh [--web] [--windows] [--release] [--test]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

# The one place packages are installed.
echo "setup: installing ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install packages" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Runs apt-get; while another package manager holds its lock (an update or
# an install running elsewhere), waits for it and says so, instead of
# failing at once: up to SETUP_LOCK_WAIT seconds, five minutes by default.
lock_wait_s=${SETUP_LOCK_WAIT:-300}
apt_get() {
  local log start=$SECONDS said=
  log=$(mktemp)
  while ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=5 "$@" 2>"$log"; do
    if ! grep -qiE 'could not (get|open) lock|unable to acquire|is another process using it' "$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    if [ $((SECONDS - start)) -ge "$lock_wait_s" ]; then
      cat "$log" >&2
      rm -f "$log"
      echo "setup: the package manager's lock was still taken after $lock_wait_s s" >&2
      return 1
    fi
    if [ -z "$said" ]; then
      echo "setup: another package manager holds its lock; waiting for it (up to $lock_wait_s s)" >&2
      said=yes
    fi
    sleep 2
  done
  cat "$log" >&2
  rm -f "$log"
  [ -z "$said" ] || echo "setup: the lock is free; going on" >&2
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
