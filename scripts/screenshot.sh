#!/usr/bin/env bash
# Starts the window headless with the simulated meter, connects, waits for a few readings (or, with
# --download, for a finished memory download) and saves a PNG of the window.
#   scripts/screenshot.sh OUT.png [--windows] [--download] [--readings N] [--limits LOW,HIGH]
#                         [--view window|chart-zoom|chart-time|preview]
# Without --windows: the Linux program on Qt's offscreen platform. With --windows: the 32-bit
# Windows program (scripts/build-windows.sh) under Wine with Qt's windows platform, on a virtual X
# display (Xvfb), as a Windows user sees it.
set -euo pipefail
usage() { echo usage: >&2; sed -n '4,5s/^# //p' "$0" >&2; exit 2; }
[ $# -ge 1 ] || usage
case "$1" in -*) usage ;; esac
out="$(realpath -m "$1")"
shift
windows=0
args=()
for a in "$@"; do
  if [ "$a" = --windows ]; then windows=1; else args+=("$a"); fi
done
cd "$(dirname "$0")/.."

if [ $windows -eq 0 ]; then
  ./scripts/build.sh >/dev/null
  QT_QPA_PLATFORM=offscreen build/src/app/gui/qm7310p --demo --period 40 --screenshot "$out" "${args[@]}"
  echo "$out"
  exit 0
fi

./scripts/build-windows.sh win32 >/dev/null
# A Wine prefix of its own: its server ends with the picture, whatever else runs in the tests' one.
export WINEPREFIX="${QM_WINEPREFIX_DISPLAY:-$HOME/.cache/qm7310p-wine-display}" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || { mkdir -p "$WINEPREFIX"; wineboot --init >/dev/null 2>&1; wineserver --wait; }
# Windows' own fonts are not here: Debian's Liberation Sans, which has Arial's metrics, stands in
# for Arial, and Wine's own Tahoma for the dialog face.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -n /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf "$fonts/" 2>/dev/null || true
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
# A display larger than the window; Wine's own programs end with the server, before the display.
xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
  exe=$1 picture=$2; shift 2
  wine "$exe" --demo --period 40 --screenshot "$picture" "$@"; rc=$?
  wineserver -k; exit $rc' sh build-win32/src/app/gui/qm7310p.exe "$(winepath -w "$out")" "${args[@]}"
echo "$out"
