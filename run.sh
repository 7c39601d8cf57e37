#!/bin/bash
# Sets up, builds and starts the intro. Arguments go to the intro.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target novaris novaris-capture >/dev/null
exec build/release/hosts/window/novaris "$@"
