#!/usr/bin/env bash
# Builds a static Qt 6 for mingw-w64 from Debian's qt6-base source package (the version of the
# installed qt6-base-dev, whose moc, rcc and uic serve as the host tools) and installs it into the
# user's cache folder, keyed by source version, compiler version and configuration, so that a later
# run finds it again at once. Prints the install prefix on its last line.
#   scripts/build-qt-mingw.sh [i686|x86_64]          (default i686: the 32-bit program)
# $QM_QT_CACHE overrides the cache folder (default ~/.cache/qm7310p-qt).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arch="${1:-i686}"
case "$arch" in
  i686|x86_64) ;;
  *) echo "build-qt-mingw.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
triplet="$arch-w64-mingw32"
cache="${QM_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qm7310p-qt}"

./scripts/install-deps.sh >&2

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
gcc_version=$("$triplet-g++-posix" -dumpfullversion)-$(dpkg-query -W -f='${Version}' "g++-mingw-w64-${arch/_/-}-posix")

# Only Core, Gui, Widgets, PrintSupport and Test, with the windows and offscreen platform plugins:
# the rest is off to keep the build short. The bundled image, font and regex libraries are used;
# the system's are Linux libraries. OpenGL needs INPUT_opengl=no as well as the feature switch.
# Tablet events need wintab, which Debian's source lacks. The DirectWrite font engine is compiled
# only with direct2d, so direct2d stays on (without its 1.1 parts).
config=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
  -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF -DFEATURE_direct2d1_1=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
)
key=$(printf '%s\n' "$qt_version" "$triplet" "$gcc_version" "${config[@]}" \
        "$(cat cmake/toolchains/mingw-w64-common.cmake cmake/toolchains/mingw-w64-"$arch".cmake)" |
      sha256sum | cut -c1-16)
prefix="$cache/qt-$qt_version-$arch-$key"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "Building static Qt $qt_version for $triplet into $prefix (about 20 minutes on two cores)" >&2
# Source and build folders keep fixed paths, so that the compiler cache hits on a rebuild (it keys
# Qt's precompiled headers on their paths too).
work="$cache/work-$arch"
rm -rf "$work"
mkdir -p "$work/src"
(cd "$work" && apt-get source -qq --download-only "qt6-base=$qt_version" >/dev/null 2>&1)
tar -xJf "$work"/qt6-base_*.orig.tar.xz -C "$work/src" --strip-components=1

export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${config[@]}" >"$work/configure.log" 2>&1 ||
  { tail -40 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -60 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
