#!/usr/bin/env bash
# Cross-builds the programs and their tests for Windows with mingw-w64, and with --test runs the
# tests under Wine.
#   scripts/build-windows.sh [--test] [--no-gui] [win32|win64|all] [-- CMAKE_ARGS...]
# win32 (i686) is the program's first target: the core, qm7310p-cli.exe, the window qm7310p.exe
# (over a static Qt that scripts/build-qt-mingw.sh builds once and caches) and all their tests.
# win64 builds the core and the CLI. "all" (the default) builds both, into build-win32 and
# build-win64. Wine keeps its prefix in $QM_WINEPREFIX (default ~/.cache/qm7310p-wine).
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=0
gui=1
targets=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --test) run_tests=1 ;;
    --no-gui) gui=0 ;;
    win32|win64) targets+=("$1") ;;
    all) targets+=(win32 win64) ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-windows.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -eq 0 ] && targets=(win32 win64)

./scripts/install-deps.sh
# Paths relative to the checkout in the compiler cache's keys, and the build folder left out of
# them (debug information names it): another clone hits the cache too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1

export WINEPREFIX="${QM_WINEPREFIX:-$HOME/.cache/qm7310p-wine}"
export WINEDEBUG=-all
# Wine needs no display for these programs; keep it from reaching for one.
unset DISPLAY WAYLAND_DISPLAY
if [ $run_tests -eq 1 ]; then
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
  fi
  # Wine's server and its background services start with the first program and would inherit that
  # program's output, so CTest would wait for them as for the test. Started here, detached, and
  # kept up until the script ends, they serve every test program at once.
  wineserver --persistent
  trap 'wineserver --kill' EXIT
  wineboot >/dev/null 2>&1 </dev/null
fi

for target in "${targets[@]}"; do
  case "$target" in
    win32) arch=i686 ;;
    win64) arch=x86_64 ;;
  esac
  dir="build-$target"
  toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-$arch.cmake" -DQM_BUILD_GUI=OFF)
  if [ "$target" = win32 ] && [ $gui -eq 1 ]; then
    # Qt's toolchain file finds the cross Qt and its host tools, then loads ours.
    qt=$(./scripts/build-qt-mingw.sh "$arch" | tail -1)
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake"
               -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-$arch.cmake" -DQM_BUILD_GUI=ON)
  fi
  # A toolchain is fixed when a build folder is first configured: start afresh when it changes.
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=${toolchain[0]#-DCMAKE_TOOLCHAIN_FILE=}" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}" "${extra[@]}" >/dev/null
  cmake --build "$dir"
  if [ $run_tests -eq 1 ]; then
    echo "== $target: tests under Wine"
    ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600
    echo "== $target: the command-line program under Wine"
    # It prints what the Linux program prints (with Windows' line ends): compared when that is built.
    for args in "list" "monitor --demo --count 5"; do
      # shellcheck disable=SC2086
      windows_out=$(wine "$dir/src/app/cli/qm7310p-cli.exe" $args | tr -d '\r')
      printf '%s\n' "$windows_out"
      if [ -x build/src/app/cli/qm7310p-cli ]; then
        # shellcheck disable=SC2086
        diff <(build/src/app/cli/qm7310p-cli $args) <(printf '%s\n' "$windows_out") ||
          { echo "qm7310p-cli.exe $args prints otherwise than on Linux" >&2; exit 1; }
      fi
    done
  fi
done
