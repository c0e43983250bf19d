#!/usr/bin/env bash
# Checks that the quick artifacts come out the same byte for byte from
# another folder, at another time and with no compiler cache: the Windows
# programs (i686), the WebAssembly core and the single-file studio, built
# from a copy of this working tree in a temporary folder, against the
# builds scripts/build.sh made here (build/win, build/web). For the rest
# (the zips, the tarball, the .deb), run scripts/release.sh in two clones
# and compare their dist/SHA256SUMS.
#   scripts/check_reproducible.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
for file in build/win/vminst.exe build/web/studio_core.wasm; do
    [ -f "$file" ] || { echo "check_reproducible: $file is missing; run scripts/build.sh win web first" >&2; exit 1; }
done
copy="$(mktemp -d /tmp/vm-reproducible.XXXXXX)"
trap 'rm -rf "$copy"' EXIT
# The sources as this tree has them (committed or not), in a folder of
# another name and depth.
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -C "$copy" -xf -
cd "$copy"
export CCACHE_DISABLE=1
# The presets name their folders from the source folder: build/win here
# is the copy's own.
cmake --preset win >/dev/null
cmake --build build/win -j2 --target vminst uninstal slideshow_saver aurora_saver >/dev/null
bash scripts/build_web.sh >/dev/null
python3 tools/release/single_file.py "$root/build/web" "$copy/here.html"
python3 tools/release/single_file.py build/web "$copy/there.html"

differ=0
compare() {
    if cmp -s "$1" "$2"; then
        echo "same:   $3 ($(sha256sum <"$1" | cut -c1-16))"
    else
        echo "DIFFER: $3"
        differ=1
    fi
}
for program in vminst.exe UNINSTAL.exe Slideshow.scr Aurora.scr; do
    compare "$root/build/win/$program" "build/win/$program" "$program"
done
for file in studio_core.wasm studio_core.mjs index.html worker.js studio.js; do
    compare "$root/build/web/$file" "build/web/$file" "studio site: $file"
done
compare "$copy/here.html" "$copy/there.html" "single-file studio"
exit $differ
