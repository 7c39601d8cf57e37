#!/bin/bash
# Installs the Debian 12 packages novaris needs, if any are missing.
#   setup.sh          what building, running and packaging the intro needs
#   setup.sh --web    also what the web build (web.sh) needs
#   setup.sh --test   also what the test suite needs (the web build included)
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libadplug-dev libpng-dev libsndfile1-dev
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
          libgtest-dev libbenchmark-dev dpkg-dev)
# The web build: emscripten, and what unpacks Debian's source packages.
web_packages=(emscripten dpkg-dev xz-utils python3)
test_packages=(xvfb xauth xdotool x11-apps imagemagick adplay sox python3 python3-pil
               desktop-file-utils appstream man-db lintian xdg-user-dirs chromium ffmpeg
               firefox-esr webkit2gtk-driver pulseaudio)
for option in "$@"; do
  case $option in
    --web) packages+=("${web_packages[@]}") ;;
    --test)
      packages+=("${web_packages[@]}" "${test_packages[@]}")
      # The web tests' node and npm: Debian's, unless the machine has its own.
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm)
      ;;
    *)
      echo "usage: setup.sh [--web] [--test]" >&2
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
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
