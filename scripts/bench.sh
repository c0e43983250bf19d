#!/usr/bin/env bash
# One run of every benchmark: the codec figures (decoder against the literal
# baseline per set, each encoder level against the greedy parse), the photo
# folder (a slideshow of JPEGs at the default level against --store), the
# peak memory of build, verify and extract on a ~200 MB and a ~2 GB photo
# folder, the photo conversion (HEIC to JPEG against heif-convert, the
# installer of 48-megapixel photos with and without --fit), then the install figures (the installer under Wine: the large
# record alone, with media of one missing type, with media that all play,
# against vmpack extract and a plain copy), then the studio's figures (the
# page in chromium against the native vmpack: a build, an inspection, its
# main thread and its memory).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset bench >/dev/null
cmake --build build/bench -j"$(nproc)" --target codec_bench vmpack
# The installer the install figures run: the same build as scripts/build.sh.
cmake --preset win >/dev/null
cmake --build build/win -j"$(nproc)" --target vminst slideshow_saver uninstal
bash scripts/build_web.sh
build/bench/bench/codec_bench
echo
python3 bench/photo_bench.py build/win/vminst.exe build/bench/tools/vmpack
echo
python3 bench/memory_bench.py build/win/vminst.exe build/bench/tools/vmpack
echo
python3 bench/convert_bench.py build/win/vminst.exe build/bench/tools/vmpack
echo
bash tests/wine/vm/run.sh python3 bench/install_bench.py build/win/vminst.exe build/bench/tools/vmpack
echo
node bench/studio_bench.mjs --site build/web --vmpack build/bench/tools/vmpack --stub build/win/vminst.exe
