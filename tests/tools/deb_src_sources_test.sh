#!/bin/bash
# The machine's apt sources turned into source entries, as apt itself then reads them: every
# archive, suite and component of a binary entry becomes a source index, nothing else does.
set -u
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# What apt makes of the written files, one "TYPE SITE SUITE COMPONENT" line per index.
targets() {
  mkdir -p "$1/lists/partial"
  apt-get -o Dir::Etc::SourceList="$1/out/sources.list" -o Dir::Etc::SourceParts="$1/out/sources.list.d" \
    -o Dir::State::Lists="$1/lists" -o Debug::NoLocking=1 \
    indextargets --no-release-info --format '$(CREATED_BY) $(SITE) $(RELEASE) $(COMPONENT)' | sort -u
}

# check NAME LIST_FILE PARTS_FILE... <<< EXPECTED: LIST_FILE goes in as sources.list, each
# PARTS_FILE into the parts folder under its own name ("-" for none).
check() {
  local name=$1 list=$2
  shift 2
  local dir=$tmp/$name
  mkdir -p "$dir/parts"
  [ "$list" = - ] || cp "$list" "$dir/sources.list"
  local part
  for part in "$@"; do cp "$part" "$dir/parts/"; done
  local expected got
  expected=$(cat)
  if ! bash "$script" "$dir/out" "$dir/sources.list" "$dir/parts" 2>"$dir/err"; then
    echo "FAIL $name: the script failed: $(cat "$dir/err")"
    failures=$((failures + 1))
    return
  fi
  got=$(targets "$dir")
  if [ "$got" != "$expected" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$name" "$expected" "$got"
    failures=$((failures + 1))
  fi
}

f=$tmp/fixtures
mkdir -p "$f"
cat >"$f/one-line.list" <<'EOF'
# deb http://commented.example/debian bookworm main
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main
  deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main contrib
deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main contrib
deb http://security.example/debian-security bookworm-security main
EOF
cat >"$f/debian.sources" <<'EOF'
Types: deb
# a comment inside the stanza
URIs: http://deb.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

types: deb deb-src
uris: http://both.example/debian
suites: bookworm
components: main non-free-firmware
EOF
cat >"$f/inline-key.sources" <<'EOF'
Types:
 deb
 deb-src
URIs: http://vendor.example/apt
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZQAAAAAWCSsGAQQB2kcPAQEHQO0vCV+cVHB4b8P+TLHOm8TPiKuqWs8+ZGp1
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: cdrom:[Debian GNU/Linux 12]/
Suites: bookworm
Components: main

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no
EOF
cat >"$f/ignored.list.disabled" <<'EOF'
deb http://ignored.example/debian bookworm main
EOF

check one-line "$f/one-line.list" "$f/ignored.list.disabled" <<'EOF'
Sources http://mirror.example/debian bookworm contrib
Sources http://mirror.example/debian bookworm main
Sources http://security.example/debian-security bookworm-security main
EOF
check deb822 - "$f/debian.sources" <<'EOF'
Sources http://both.example/debian bookworm main
Sources http://both.example/debian bookworm non-free-firmware
Sources http://deb.example/debian bookworm main
Sources http://deb.example/debian bookworm-updates main
EOF
check deb822-continued - "$f/inline-key.sources" <<'EOF'
Sources http://vendor.example/apt stable main
EOF
check parts-as-list - "$f/one-line.list" "$f/debian.sources" <<'EOF'
Sources http://both.example/debian bookworm main
Sources http://both.example/debian bookworm non-free-firmware
Sources http://deb.example/debian bookworm main
Sources http://deb.example/debian bookworm-updates main
Sources http://mirror.example/debian bookworm contrib
Sources http://mirror.example/debian bookworm main
Sources http://security.example/debian-security bookworm-security main
EOF

# No entry at all is an error of its own, not an apt that silently fetches nothing.
mkdir -p "$tmp/none/parts"
if bash "$script" "$tmp/none/out" "$tmp/none/sources.list" "$tmp/none/parts" 2>"$tmp/none/err" ||
  ! grep -q "no apt source entry" "$tmp/none/err"; then
  echo "FAIL none: no sources were not refused"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
