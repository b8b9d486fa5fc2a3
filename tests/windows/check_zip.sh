#!/usr/bin/env bash
# The Windows zip as a user receives it: named with its version, the two programs with their
# icons, version information and manifests and no DLL but Windows' own, the README, the licence
# notices of what the programs contain, text files with Windows line ends.
# Usage: check_zip.sh ZIP VERSION
set -euo pipefail
zip=$1
version=$2
name=quillon-$version-windows-x64
fail() { echo "check_zip: $*" >&2; exit 1; }

[ "$(basename "$zip")" = "$name.zip" ] || fail "$(basename "$zip") is not named $name.zip"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp"
dir=$tmp/$name
for f in quillon.exe quillon-cli.exe README.txt THIRD-PARTY-NOTICES.txt; do [ -s "$dir/$f" ] || fail "no $f in $name/"; done

for f in README.txt THIRD-PARTY-NOTICES.txt; do
  [ "$(grep -c $'\r$' "$dir/$f")" = "$(wc -l <"$dir/$f")" ] || fail "$f has lines without CR LF"
done
for library in libspng libdeflate giflib libjpeg-turbo SQLite "Qt (qtbase" zlib CLI11 MinGW-w64 "GCC runtime"; do
  grep -q "^$library" "$dir/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt has no section for $library"
done
grep -q "Run anyway" "$dir/README.txt" && grep -q "Unknown publisher" "$dir/README.txt" ||
  fail "README.txt does not say what Windows shows for an unsigned program"
grep -qF "quillon.exe" "$dir/README.txt" || fail "README.txt does not tell of quillon.exe"

# Each program's resources and imports, read from its PE image.
for exe in quillon.exe quillon-cli.exe; do
  /usr/bin/python3 - "$dir/$exe" "$version" <<'PY' || fail "$exe: see above"
import struct, sys

data = open(sys.argv[1], "rb").read()
version = sys.argv[2]
program = sys.argv[1].rsplit("/", 1)[-1]
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0", "not a PE image"
sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
optional = pe + 24
assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "not a 64-bit image"
directory = optional + 112
import_rva = struct.unpack_from("<I", data, directory + 1 * 8)[0]
rsrc_rva = struct.unpack_from("<I", data, directory + 2 * 8)[0]
assert rsrc_rva, "no resources"

def file_offset(rva):
    for i in range(sections):
        s = optional + optional_size + 40 * i
        size, address, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
        if address <= rva < address + max(size, raw_size):
            return raw + rva - address
    raise AssertionError("address outside every section")

# Only DLLs that every Windows has: nothing of Qt, the C++ runtime or threads left to chance.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "bthprops.cpl", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d3d11.dll",
    "d3d9.dll", "dwmapi.dll", "dxgi.dll", "gdi32.dll", "hid.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "netapi32.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll",
    "mpr.dll", "authz.dll", "dwrite.dll", "d2d1.dll", "winspool.drv", "secur32.dll", "iphlpapi.dll", "shcore.dll",
}
imported = []
if import_rva:
    entry = file_offset(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", data, entry + 12)[0]
        if not name_rva:
            break
        start = file_offset(name_rva)
        imported.append(data[start:data.index(b"\0", start)].decode("ascii").lower())
        entry += 20
strangers = [dll for dll in imported if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-")]
assert not strangers, "%s needs DLLs Windows does not have: %s" % (program, ", ".join(strangers))

base = file_offset(rsrc_rva)

def entries(offset):
    named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
    for i in range(named + numbered):
        ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        yield ident, target

def leaves(offset):
    for _, target in entries(offset):
        if target & 0x80000000:
            yield from leaves(target & 0x7FFFFFFF)
        else:
            rva, size = struct.unpack_from("<II", data, base + target)
            yield data[file_offset(rva):file_offset(rva) + size]

resources = {ident: list(leaves(target & 0x7FFFFFFF)) for ident, target in entries(0)}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
assert resources.get(RT_GROUP_ICON) and resources.get(RT_ICON), "no icon"
manifest = resources.get(RT_MANIFEST, [b""])[0].decode("utf-8")
for needle in ("dpiAware", "PerMonitorV2", "Microsoft.Windows.Common-Controls", 'level="asInvoker"'):
    assert needle in manifest, "the manifest lacks " + needle
info = resources.get(RT_VERSION, [b""])[0]
fixed = info.find(struct.pack("<I", 0xFEEF04BD))
assert fixed > 0, "no version information"
ms, ls = struct.unpack_from("<II", info, fixed + 8)
numbers = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
wanted = [int(n) for n in version.split(".")] + [0] * (4 - len(version.split(".")))
assert numbers == wanted, "file version %s, not %s" % (numbers, wanted)
for key in ("FileVersion", "ProductName", "FileDescription", "OriginalFilename"):
    assert key.encode("utf-16-le") in info, "the version information lacks " + key
assert ("\0" + version + "\0").encode("utf-16-le") in info, "no version string " + version
assert ("\0" + program + "\0").encode("utf-16-le") in info, "the version information does not name " + program
PY
done
echo "check_zip: $name.zip ok"
