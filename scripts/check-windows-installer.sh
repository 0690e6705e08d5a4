#!/usr/bin/env bash
# Checks the Windows installer under Wine, as a user would meet it: installs it silently (/S, per
# user), starts the installed window on the offscreen platform for a screenshot and the installed
# CLI for --version and a short demo, then uninstalls silently and finds nothing left behind (files,
# Start-menu entries, registry keys). Then the portable archive: unpacked, its CLI runs.
#   scripts/check-windows-installer.sh [SETUP.exe PORTABLE.zip]   (default: scripts/package-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 2 ]; then
  setup=$1 portable=$2
else
  mapfile -t made < <(./scripts/package-windows.sh)
  setup=${made[0]} portable=${made[1]}
fi
version=$(sed -n 's/^project(qm7310p-link VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
case "$(basename "$setup")" in
  "qm7310p-link-$version-win32-setup.exe") ;;
  *) echo "installer name $(basename "$setup") does not carry the version $version" >&2; exit 1 ;;
esac

# A prefix of its own, so that nothing of the tests' prefix hides what the installer leaves.
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/qm-installer-wine.XXXXXX)
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d /tmp/qm-installer-check.XXXXXX)
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$work"; }
trap cleanup EXIT
wineboot --init >/dev/null 2>&1
wineserver --wait

fail() { echo "installer check: $*" >&2; exit 1; }
# The prefix's files and the registry's keys that an install could touch. Left out: the temporary
# folder (the uninstaller runs from a copy there, which Windows removes at the next start), and the
# folder and key that every Windows has and an installer only makes where they are missing, as in a
# fresh prefix (the user's Programs folder, the Uninstall key).
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . | grep -v -e '^\./users/[^/]*/Temp/' -e '/AppData/Local/Programs$' | sort)
  { wine reg query 'HKCU\Software' /s; wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s; } 2>/dev/null |
    tr -d '\r' | grep '^HKEY' | grep -v 'CurrentVersion\\Uninstall$' | sort
}
snapshot >"$work/before.txt"

echo "== install silently: $(basename "$setup")"
wine "$setup" /S
wineserver --wait
appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
instdir_win="$appdata\\Programs\\qm7310p-link"
instdir=$(winepath -u "$instdir_win")
for f in qm7310p.exe qm7310p-cli.exe uninstall.exe README.txt; do
  [ -f "$instdir/$f" ] || fail "$f is not in $instdir_win"
done
startmenu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\QM7310P Link")
[ -f "$startmenu/QM7310P Link.lnk" ] || fail "no Start-menu entry in $startmenu"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\qm7310p-link' /v DisplayVersion |
  tr -d '\r' | grep -q "$version" || fail "no uninstall entry with version $version"

echo "== the installed CLI"
got=$(wine "$instdir/qm7310p-cli.exe" --version | tr -d '\r')
printf '%s\n' "$got"
case "$got" in *"$version"*) ;; *) fail "qm7310p-cli --version says '$got'" ;; esac
wine "$instdir/qm7310p-cli.exe" monitor --demo --count 5 | tr -d '\r' | tee "$work/monitor.txt"
[ "$(grep -c . "$work/monitor.txt")" -ge 5 ] || fail "monitor --demo printed too little"

echo "== the installed window, offscreen"
shot="$work/installed-window.png"
wine "$instdir/qm7310p.exe" -platform offscreen --demo --period 40 --screenshot "$(winepath -w "$shot")" 2>"$work/window.err" ||
  { cat "$work/window.err" >&2; fail "the installed window did not take its screenshot"; }
[ -s "$shot" ] || fail "no screenshot from the installed window"
[ -n "${QM_INSTALLER_SHOT:-}" ] && cp "$shot" "$QM_INSTALLER_SHOT"
file "$shot"

echo "== uninstall silently"
# The uninstaller copies itself away and waits for nothing: wait for Wine to be idle.
wine "$instdir/uninstall.exe" /S
sleep 2
wineserver --wait
snapshot >"$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt"; then
  fail "the uninstaller left the lines above (> new, < gone) behind"
fi

echo "== portable archive: $(basename "$portable")"
unzip -q "$portable" -d "$work/portable"
exe=$(find "$work/portable" -name qm7310p-cli.exe)
[ -n "$exe" ] && [ -f "$(dirname "$exe")/qm7310p.exe" ] || fail "the archive lacks a program"
wine "$exe" --version | tr -d '\r' | grep -q "$version" || fail "the portable CLI does not run"
echo "installer check passed: $(du -h "$setup" | cut -f1) setup, $(du -h "$portable" | cut -f1) archive"
