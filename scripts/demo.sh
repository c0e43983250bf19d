#!/usr/bin/env bash
# The main job: build a demo installer from the bundled sample, show what it
# holds, restore it with the toolkit, and run it under Wine in silent mode.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" >/dev/null
out="$root/build/demo"
rm -rf "$out" && mkdir -p "$out"
vmpack="$root/build/native/tools/vmpack"
stub="$root/build/win/vminst.exe"
"$vmpack" build --stub "$stub" -o "$out/AuroraSetup.exe" --name "Aurora" \
    --licence "$root/sample/licence.txt" --saver "$root/build/win/Aurora.scr" \
    --data "$root/sample/aurora.dat" --uninstaller "$root/build/win/UNINSTAL.exe" \
    --media "$root/sample/chime.wav" --media-base 18
echo; "$vmpack" list "$out/AuroraSetup.exe"
echo; "$vmpack" verify "$out/AuroraSetup.exe"
echo; "$vmpack" extract "$out/AuroraSetup.exe" -o "$out/extracted"
echo
# The installer runs under Wine; where this machine cannot run 32-bit code,
# tests/wine/vm/run.sh runs this step inside an emulated x86-64 machine.
# Its own shared folder, so a test run in another emulated machine is not disturbed.
VM_SHARE="$out" bash "$root/tests/wine/vm/run.sh" python3 "$root/scripts/demo_install.py" "$out/AuroraSetup.exe" "$out"
