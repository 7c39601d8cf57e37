#!/bin/bash
# The intro in a web browser: sets up what the build needs, builds build/web/
# (index.html, page.js, novaris.js, novaris.wasm, embed.js: everything a static web
# server needs, and novaris.html, the page in one file that runs from disk)
# and serves it on http://127.0.0.1:8086/ until Ctrl+C.
#   web.sh              set up, build and serve
#   web.sh --port N     the same on port N
#   web.sh --build      set up and build only
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
work=$root/build/web-work  # sources, apt's private state, the emcc build
site=$root/build/web       # what is served
port=8086
build_only=0
usage() {
  echo "usage: web.sh [--build] [--port N]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --build) build_only=1 ;;
    --port)
      [ $# -ge 2 ] || usage
      port=$2
      shift
      ;;
    --port=*) port=${1#--port=} ;;
    *) usage ;;
  esac
  shift
done
if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "web: --port needs a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# Debian's packages: the native build (for the data embedder), emscripten,
# and what fetches and unpacks source packages.
./setup.sh --web

# AdPlug and binio from Debian's source packages.
. tools/debian_sources.sh
sources=$work/sources
if ! ls -d "$sources"/adplug-*/src "$sources"/libbinio-*/src >/dev/null 2>&1; then
  echo "web: fetching the adplug and libbinio source packages" >&2
  fetch_debian_sources "$work" "$sources" adplug libbinio
fi

# The embedder runs on this machine; the rest is compiled to WebAssembly.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target novaris-embed -j"$jobs" >/dev/null

# Debian's emcc runs JavaScript tools that load Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
log=$work/build.log
if ! { emcmake cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DNOVARIS_BENCH=OFF \
         -DNOVARIS_WEB_SOURCES="$sources" -DNOVARIS_EMBED="$root/build/release/novaris-embed" \
         -DNOVARIS_WEB_OUTPUT="$site" &&
       cmake --build "$work/build" -j"$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "web: the build failed (log: $log)" >&2
  exit 1
fi
echo "web: built $site: $(cd "$site" && echo *)" >&2

[ "$build_only" = 1 ] && exit 0

echo "web: serving http://127.0.0.1:$port/ (Ctrl+C stops)" >&2
exec python3 - "$site" "$port" <<'PY'
import functools, http.server, sys
site, port = sys.argv[1], int(sys.argv[2])


class Handler(http.server.SimpleHTTPRequestHandler):
    # Cross-origin isolated: the page then shares its sound's samples with
    # the audio thread instead of posting them.
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()


Handler.extensions_map[".wasm"] = "application/wasm"
handler = functools.partial(Handler, directory=site)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    sys.exit(f"web: cannot serve on port {port}: {error.strerror}")
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
