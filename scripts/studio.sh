#!/usr/bin/env bash
# Opens the studio: builds what is missing (the Windows programs and the
# WebAssembly build of the toolkit, into build/web), then serves build/web
# on 127.0.0.1 and prints the address to open in a browser. Ctrl+C stops it.
# STUDIO_PORT picks the port (default 8420, or a free one when taken).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ ! -f build/win/vminst.exe ] || [ ! -f build/win/Slideshow.scr ] || [ ! -f build/win/UNINSTAL.exe ]; then
  cmake --preset win >/dev/null
  cmake --build build/win -j"$(nproc)" --target vminst slideshow_saver uninstal
fi
bash scripts/build_web.sh
echo "Vistamere Studio: open the address below in your browser (nothing leaves this computer)."
exec python3 tools/vmpack/web/serve_site.py build/web "${STUDIO_PORT:-8420}"
