#!/bin/bash
# Sets up, builds and starts the intro. Arguments go to the intro. It builds
# all that `cmake --install build/release` installs, too: novaris-term among
# them, which novaris hands over to in a terminal without a display.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target novaris_install_set >/dev/null
exec build/release/hosts/window/novaris "$@"
