#!/usr/bin/env bash
# Runs a built installer in silent mode in a fresh Wine prefix and shows
# what it installed: the files, the install log and the uninstall entry.
# Silent mode still asks for the licence, so the user's "Accept" is given
# with a key press as soon as the box is shown.
set -uo pipefail
setup="$1"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
export WINEPREFIX="$(mktemp -d /tmp/vm-demo-XXXXXX)/prefix"
Xvfb :42 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display=$!
export DISPLAY=:42
echo "preparing a Wine prefix..."
wineboot -i >/dev/null 2>&1; wineserver -w
accept_licence() {
    for _ in $(seq 600); do
        window="$(xdotool search --onlyvisible --name '^License Agreement$' 2>/dev/null | head -1)"
        if [ -n "$window" ]; then
            sleep 1
            xdotool windowactivate --sync "$window" key --window "$window" Return 2>/dev/null
            echo "licence shown and accepted"
            return
        fi
        sleep 0.5
    done
}
accept_licence &
answerer=$!
echo "running: setup /S"
timeout 600 wine "$setup" /S; code=$?
kill $answerer 2>/dev/null; wait $answerer 2>/dev/null
wineserver -w
echo "installer exit code: $code"
echo
echo "installed files:"
(cd "$WINEPREFIX/drive_c" && find . -newer "$setup" -type f ! -name '*.reg' | grep -i -e aurora -e quillot | sed 's|^\./|  C:/|')
echo
echo "INSTALL.LOG:"
sed 's/^/  /' "$WINEPREFIX/drive_c/ProgramData/Quillot LLC/Vistamere/Aurora/INSTALL.LOG" | tr -d '\r'
echo
echo "uninstall entry:"
sed -n '/Uninstall\\\\Aurora\]/,/^$/p' "$WINEPREFIX/system.reg" | sed 's/^/  /'
echo "system.ini:"
grep -i scrnsave "$WINEPREFIX/drive_c/windows/system.ini" | sed 's/^/  /'
kill $display
exit $code
