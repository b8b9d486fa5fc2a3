#!/bin/sh
# build_windows_qt.sh SOURCE_DIR BUILD_DIR PREFIX JOBS
#
# Builds Qt's Core, Gui and Widgets for Windows (MinGW-w64, static) from Debian's qt6-base source
# tree and installs them into PREFIX, for the desktop program's Windows build. The host tools
# (moc, rcc, uic) are the machine's own from qt6-base-dev-tools, of the same version.
#
# Only what the desktop uses is built: no tools, examples or tests, none of the modules beside
# the three, no image format plugins (our own code reads the logo pictures), no second Windows
# platform plugin (Direct2D), and none of the widgets the program never shows.
set -eu

src=${1:?usage: build_windows_qt.sh SOURCE_DIR BUILD_DIR PREFIX JOBS}
build=${2:?}
prefix=${3:?}
jobs=${4:-2}
here=$(cd "$(dirname "$0")/.." && pwd)
host_cmake=/usr/lib/x86_64-linux-gnu/cmake

[ -f "$host_cmake/Qt6HostInfo/Qt6HostInfoConfig.cmake" ] ||
  { echo "build_windows_qt.sh: no Qt host tools in $host_cmake (package qt6-base-dev-tools)" >&2; exit 1; }

off() { for feature in "$@"; do printf ' -DFEATURE_%s=OFF' "$feature"; done; }

# Modules the program does not link.
modules="sql network dbus printsupport testlib concurrent xml opengl_widgets"
# 6.4.2's Windows platform plugin does not compile with opengl off, so it stays; Vulkan goes.
# Debian's tarball leaves out wintab, the tablet support's Windows half.
# Drag and drop needs the XPM reader (and 6.4.2's QApplication does not compile without it).
# 6.4.2's Windows plugin offers the DirectWrite 3 font database, which Gui builds only beside
# Direct2D: both go, and the plugin keeps its default, GDI's font database.
gui="vulkan tabletevent direct2d directwrite3 freetype fontconfig imageformatplugin imageformat_ppm imageformat_xbm
  imageformat_jpeg textodfwriter textmarkdownreader textmarkdownwriter pdf movie systemtrayicon whatsthis"
widgets="graphicsview graphicseffect mdiarea dockwidget calendarwidget datetimeedit colordialog fontdialog
  fontcombobox wizard undoview columnview datawidgetmapper lcdnumber dial splashscreen commandlinkbutton
  keysequenceedit syntaxhighlighter toolbox errormessage"
# Every third-party library from Qt's own tree: nothing of the build machine goes in.
bundled="system_zlib system_png system_jpeg system_harfbuzz system_pcre2 system_doubleconversion
  system_freetype system_libb2 zstd"

# The options are this script's alone, not what an earlier run left in the cache.
rm -f "$build/CMakeCache.txt"
# shellcheck disable=SC2046 # the feature lists are split on purpose
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" -DQt6HostInfo_DIR="$host_cmake/Qt6HostInfo" \
  -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_WILL_BUILD_TOOLS=OFF \
  $(off $modules $gui $widgets $bundled) \
  >"$build.configure.log" 2>&1 ||
  { tail -40 "$build.configure.log"; echo "build_windows_qt.sh: configuring failed, see $build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs"
cmake --install "$build" >/dev/null
