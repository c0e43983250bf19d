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
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32 WINEPREFIX="$out/wineprefix"
if wineboot -i >/dev/null 2>&1 && [ "$(wine cmd /c exit 5 >/dev/null 2>&1; echo $?)" = 5 ]; then
    xvfb-run -a wine "$out/AuroraSetup.exe" /S; code=$?
    echo "installer exit code: $code"
    find "$WINEPREFIX/drive_c" -newer "$out/AuroraSetup.exe" -type f | grep -v -e '\.reg$' | head -20
else
    echo "Wine cannot run 32-bit Windows programs on this machine; the installer was built and"
    echo "checked above but not run."
fi
