#!/usr/bin/env bash
# Makes the Windows installer and the portable archive of the 32-bit programs:
#   build-win32/package/qm7310p-link-<version>-win32-setup.exe   (NSIS; per user or per machine)
#   build-win32/package/qm7310p-link-<version>-win32-portable.zip
# Builds build-win32 first (the window included: scripts/build-windows.sh). The version is the one
# in the project() call. Prints the two files' paths.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build-windows.sh win32 >&2
dir=build-win32
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
[ -n "$version" ] || { echo "package-windows.sh: no version in $dir/CMakeCache.txt" >&2; exit 1; }
name="qm7310p-link-$version-win32"
out="$dir/package"
stage="$out/$name"
rm -rf "$out"
mkdir -p "$stage/licences"

# Shipped without their debug information, which the build keeps for the tests' stack traces.
for exe in src/app/gui/qm7310p.exe src/app/cli/qm7310p-cli.exe; do
  i686-w64-mingw32-strip -o "$stage/$(basename "$exe")" "$dir/$exe"
done
cp "$dir/windows/qm7310p.ico" "$stage/"
sed "s/@VERSION@/$version/" packaging/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
for f in src/app/gui/lcd/fonts/OFL-*.txt; do
  sed 's/\r\{0,1\}$/\r/' "$f" >"$stage/licences/$(basename "$f")"
done

size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$(realpath "$stage")" -DSIZE_KB="$size_kb" \
  -DOUTFILE="$(realpath -m "$out/$name-setup.exe")" packaging/windows/qm7310p-link.nsi >&2
(cd "$out" && zip -q -r -X "$name-portable.zip" "$name")
echo "$out/$name-setup.exe"
echo "$out/$name-portable.zip"
