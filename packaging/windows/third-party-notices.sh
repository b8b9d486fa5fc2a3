#!/usr/bin/env bash
# Writes the licence notices of everything quillon.exe and quillon-cli.exe link statically,
# taken from the Debian packages the Windows build took them from: the source packages of the
# picture libraries, SQLite and Qt (their debian/copyright) and the installed MinGW-w64 packages
# (/usr/share/doc/*/copyright).
# Usage: third-party-notices.sh SOURCES_DIR > THIRD-PARTY-NOTICES.txt
set -euo pipefail
sources=$1

cat <<'HEAD'
Third-party software in quillon.exe and quillon-cli.exe
=======================================================

quillon.exe and quillon-cli.exe are self-contained programs: the libraries below are built
into them (Qt into quillon.exe alone, CLI11 into quillon-cli.exe alone). Each section names
what the library does for the programs and the Debian package it was built from, then gives
that package's copyright file (the notices and licence texts) in full.

Qt is used under the GNU Lesser General Public License version 3. Quillon's own source is
public (Apache License 2.0), so quillon.exe can be linked again with a changed Qt: build it
with `make windows-zip` after changing the Qt source that `make windows-sources` unpacked.

HEAD

section() {  # section TITLE ROLE PACKAGE VERSION COPYRIGHT_FILE
  [ -s "$5" ] || { echo "third-party-notices.sh: no copyright file $5" >&2; exit 1; }
  printf '%s\n' "================================================================================"
  printf '%s\n' "$1"
  printf '  %s\n  Debian package %s, version %s\n' "$2" "$3" "$4"
  printf '%s\n\n' "================================================================================"
  cat "$5"
  printf '\n\n'
}

from_source() {  # from_source TITLE ROLE SOURCE_PACKAGE
  local dsc dir
  dsc=$(ls "$sources"/"$3"_*.dsc | head -n 1)
  # The version's folder, not one of ours beside it (sqlite3-amalgamation).
  dir=$(ls -d "$sources"/"$3"-[0-9]*/ | head -n 1)
  section "$1" "$2" "$3 (source)" "$(sed -n 's/^Version: //p' "$dsc")" "$dir/debian/copyright"
}

installed() {  # installed TITLE ROLE PACKAGE
  section "$1" "$2" "$3" "$(dpkg-query -W -f='${Version}' "$3")" "/usr/share/doc/$3/copyright"
}

from_source "libspng" "reads PNG pictures and writes the preview PNG" libspng
from_source "libdeflate" "inflates the data of PNG pictures" libdeflate
from_source "giflib" "reads GIF pictures" giflib
from_source "libjpeg-turbo" "reads JPEG pictures" libjpeg-turbo
from_source "SQLite" "keeps the ledger of provisioned printers; SQLite is in the public domain (no licence)" sqlite3
from_source "Qt (qtbase: Core, Gui, Widgets, the Windows platform and style, and the libraries Qt bundles)" \
  "the desktop program's windows" qt6-base
installed "zlib" "compression under libspng" libz-mingw-w64-dev
installed "CLI11" "reads the command line" libcli11-dev
installed "MinGW-w64 runtime and winpthreads" "the C runtime start-up, Windows API imports and threads" \
  mingw-w64-x86-64-dev
installed "GCC runtime libraries (libstdc++, libgcc)" "the C++ standard library" g++-mingw-w64-x86-64-posix
