#!/usr/bin/env bash
# The main job: make a slideshow installer from pictures and a sound this
# repository draws itself, show what it holds, restore it with the toolkit,
# and run it under Wine in silent mode, then the slideshow it installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" >/dev/null
out="$root/build/demo"
rm -rf "$out" && mkdir -p "$out"
vmpack="$root/build/native/tools/vmpack"
python3 "$root/scripts/make_demo_media.py" "$out/media"
"$vmpack" build --stub "$root/build/win/vminst.exe" -o "$out/NorthernLightsSetup.exe" --name "Northern Lights" \
    --licence "$root/sample/licence.txt" --pictures "$out/media/pictures" --sounds "$out/media/sounds" \
    --seconds 4 --media-base 18
echo; "$vmpack" list "$out/NorthernLightsSetup.exe"
echo; "$vmpack" verify "$out/NorthernLightsSetup.exe"
echo; "$vmpack" extract "$out/NorthernLightsSetup.exe" -o "$out/extracted"
echo
# The installer runs under Wine; where this machine cannot run 32-bit code,
# tests/wine/vm/run.sh runs this step inside an emulated x86-64 machine.
# Its own shared folder, so a test run in another emulated machine is not disturbed.
VM_SHARE="$out" bash "$root/tests/wine/vm/run.sh" python3 "$root/scripts/demo_install.py" \
    "$out/NorthernLightsSetup.exe" "$out" "Northern Lights"
