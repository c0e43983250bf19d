#!/usr/bin/env bash
# Runs a built installer in silent mode in a fresh Wine prefix and shows
# what it installed: the files, the install log and the uninstall entry.
set -uo pipefail
setup="$1"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
export WINEPREFIX="$(mktemp -d /tmp/vm-demo-XXXXXX)/prefix"
Xvfb :42 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display=$!
export DISPLAY=:42
echo "preparing a Wine prefix..."
wineboot -i >/dev/null 2>&1; wineserver -w
wine "$setup" /S; code=$?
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
