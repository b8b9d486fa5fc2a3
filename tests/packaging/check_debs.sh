#!/bin/bash
# check_debs.sh FOLDER: what the Debian packages in FOLDER must be and lintian does not know:
# their licence, what they pull in, where the udev rule goes, the manual pages, and the
# hardening of every program (lintian only notes that). Prints each fault; fails when there is one.
set -u
dir=${1:?usage: check_debs.sh FOLDER}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

# unpack PACKAGE: its files under $tmp/PACKAGE, its control files under $tmp/PACKAGE/DEBIAN.
unpack() {
  local deb
  deb=$(ls "$dir/$1"_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fault "$1: no package in $dir"
    return 1
  fi
  dpkg-deb -R "$deb" "$tmp/$1"
}
field() { dpkg-deb -f "$(ls "$dir/$1"_*.deb | head -1)" "$2"; }

for pkg in quillon-cli quillon; do
  unpack "$pkg" || continue
  root=$tmp/$pkg
  copyright=$root/usr/share/doc/$pkg/copyright
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fault "$pkg: the copyright file is not machine-readable"
  grep -q '^License: Apache-2.0$' "$copyright" || fault "$pkg: the copyright file does not name Apache-2.0"
  field "$pkg" Recommends | grep -qw bluez || fault "$pkg: does not recommend bluez"
  # The Bluetooth module is private: nothing may ask the dynamic linker to learn it.
  if grep -lq ldconfig "$root"/DEBIAN/* 2>/dev/null; then
    fault "$pkg: its control files call ldconfig: $(grep -l ldconfig "$root"/DEBIAN/* | xargs -n1 basename | paste -sd " ")"
  fi
  for f in $(find "$root/usr/bin" -type f 2>/dev/null); do
    [ -f "$root/usr/share/man/man1/$(basename "$f").1.gz" ] || fault "$pkg: no manual page for $(basename "$f")"
  done
  # Debian's hardening, as lintian judges it (these tags are only notes to it), and a stack
  # protector, which it does not look for.
  if ! tags=$(lintian --fail-on info,warning,error \
    --tags hardening-no-relro,hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie \
    "$(ls "$dir/$pkg"_*.deb | head -1)"); then
    fault "$pkg: not hardened: $tags"
  fi
  for f in $(find "$root/usr" -type f \( -perm -u+x -o -name '*.so' \)); do
    file -b "$f" | grep -q '^ELF' || continue
    readelf -W --dyn-syms "$f" | grep -q '__stack_chk_fail' || fault "$pkg: ${f#"$root"} has no stack protector"
  done
done

cli=$tmp/quillon-cli
if [ -d "$cli" ]; then
  for f in usr/bin/quillon-cli usr/bin/quillon-vprinter usr/share/doc/quillon-cli/examples/60-quillon-hidraw.rules; do
    [ -e "$cli/$f" ] || fault "quillon-cli: no /$f"
  done
  [ -z "$(find "$cli" -name quillon-bluez.so)" ] && fault "quillon-cli: no Bluetooth module"
  # The rule in the package is commented out: it belongs to no system folder of udev's.
  [ -z "$(find "$cli" -path '*/udev/rules.d/*')" ] || fault "quillon-cli: installs a rule among udev's"
  field quillon-cli Depends | grep -q 'libqt6widgets' && fault "quillon-cli: depends on Qt Widgets"
fi
if [ -d "$tmp/quillon" ]; then
  [ -e "$tmp/quillon/usr/bin/quillon" ] || fault "quillon: no /usr/bin/quillon"
  field quillon Depends | grep -q 'quillon-cli (= ' || fault "quillon: does not depend on its quillon-cli"
fi

[ "$faults" -eq 0 ] && echo "the packages in $dir hold what they must"
exit $((faults > 0))
