#!/bin/sh
# deb_src_sources.sh OUT_DIR [SOURCES_LIST SOURCE_PARTS_DIR]
#
# Writes the machine's apt sources with every binary entry (`deb`) turned into a source entry
# (`deb-src`): OUT_DIR/sources.list and OUT_DIR/sources.list.d/. A private apt pointed at them
# fetches source packages from the archives and mirrors this machine already uses, through its
# own proxies and keys, and the system's lists stay untouched. Without the last two arguments
# the files are those apt's configuration names.
set -eu

out=${1:?usage: deb_src_sources.sh OUT_DIR [SOURCES_LIST SOURCE_PARTS_DIR]}
if [ $# -ge 3 ]; then
  list=$2
  parts=$3
else
  list= parts=
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
fi

# One-line format: `deb [options] URI suite [component...]`. A CD cannot be read here.
one_line() {
  awk '
    { sub(/^[ \t]+/, "") }
    /^deb[ \t]/ { sub(/^deb/, "deb-src") }
    /^deb-src[ \t]/ && !/[ \t]cdrom:/ && !seen[$0]++ { print }
  ' "$1"
}

# deb822 format: stanzas apart by blank lines; field names ignore case; a field goes on over
# lines that start with a space (a key given inline, a long Types list).
stanzas() {
  awk '
    function flush(   i, n, t, types, keep) {
      if (count == 0) return
      n = split(typesValue, t, /[ \t\n]+/)
      keep = 0
      for (i = 1; i <= n; i++) if (t[i] == "deb" || t[i] == "deb-src") keep = 1
      if (keep && !cdrom) {
        if (printed++) print ""
        for (i = 1; i <= count; i++) {
          if (i == typesLine) print "Types: deb-src"
          else if (!(i in typesMore)) print lines[i]
        }
      }
      count = 0; typesLine = 0; typesValue = ""; cdrom = 0; inTypes = 0
      delete lines; delete typesMore
    }
    /^[ \t]*$/ { flush(); next }
    /^#/ { lines[++count] = $0; next }
    /^[ \t]/ {
      lines[++count] = $0
      if (inTypes) { typesValue = typesValue " " $0; typesMore[count] = 1 }
      if (inUris && /cdrom:/) cdrom = 1
      next
    }
    {
      lines[++count] = $0
      name = tolower($0); sub(/:.*/, "", name)
      value = $0; sub(/^[^:]*:/, "", value)
      inTypes = (name == "types"); inUris = (name == "uris")
      if (inTypes) { typesLine = count; typesValue = value }
      if (inUris && value ~ /cdrom:/) cdrom = 1
    }
    END { flush() }
  ' "$1"
}

mkdir -p "$out/sources.list.d"
rm -f "$out/sources.list.d/"*.list "$out/sources.list.d/"*.sources
if [ -f "$list" ]; then one_line "$list" >"$out/sources.list"; else : >"$out/sources.list"; fi
for f in "$parts"/*.list "$parts"/*.sources; do
  [ -f "$f" ] || continue
  case $f in
    *.list) one_line "$f" ;;
    *.sources) stanzas "$f" ;;
  esac >"$out/sources.list.d/$(basename "$f")"
done
if ! cat "$out/sources.list" "$out/sources.list.d/"* 2>/dev/null | grep -qE '^(deb-src|Types: deb-src)'; then
  echo "deb_src_sources.sh: no apt source entry found in $list or $parts" >&2
  exit 1
fi
