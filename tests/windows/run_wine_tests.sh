#!/usr/bin/env bash
# The Windows build under wine: its test programs (COM ports mapped to pseudo-terminals), then
# quillon-cli.exe against the Linux virtual printer on a COM port, compared with the Linux build,
# then the desktop program of the zip against another one.
# Usage: run_wine_tests.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR WINDOWS_ZIP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win=$(cd "${1:-build-windows}" && pwd)
lin=$(cd "${2:-build}" && pwd)
zip=$(realpath "${3:?usage: run_wine_tests.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR WINDOWS_ZIP}")

wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
# One prefix per build folder, made once: making one takes a while. No Mono or Gecko: nothing
# here needs them, and wine would offer to download them.
export WINEPREFIX=${WINEPREFIX:-$win/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the wine prefix $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# A program that crashes ends at once, its crash told: no crash dialog waiting on a screen that
# nobody answers until the check's time runs out.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wine" reg delete 'HKLM\Software\Wine\Ports' /f >/dev/null 2>&1 || true
  "$wineserver" -k 2>/dev/null || true
  rm -f "$WINEPREFIX"/dosdevices/com{5,6,7,9,11}
  rm -rf "$tmp"
}
trap cleanup EXIT

# A file of ours as a Windows program names it.
winpath() { echo "Z:${1//\//\\}"; }

passed=0
failed=0
check() {  # check NAME COMMAND...: one line per check, counted
  local ok=0
  "${@:2}" >"$tmp/check.log" 2>&1 && ok=1
  # wine's own link between a program and its server failing is wine's fault, not the program's:
  # once, said, the check is run again.
  if [ "$ok" = 0 ] && grep -q '^wine client error' "$tmp/check.log"; then
    echo "again   $1 (wine lost its server: $(grep -m1 '^wine client error' "$tmp/check.log"))"
    "${@:2}" >"$tmp/check.log" 2>&1 && ok=1
  fi
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1)); echo "ok      $1"
    [ -z "${VERBOSE:-}" ] || sed 's/^/    /' "$tmp/check.log"
  else
    failed=$((failed + 1)); echo "FAILED  $1"; sed 's/^/    /' "$tmp/check.log"
  fi
}

# COM5 and COM6 joined like a null-modem cable, COM9 a line nobody reads, COM11 the Linux
# virtual printer for quillon-cli.exe (past COM9: a name Windows opens only through the device
# name space), COM7 another for the desktop program, at a real line's pace so that its
# progress can be watched. COM1 is wine's /dev/ttyS0, the console here: never touched.
exec 3< <(exec /usr/bin/python3 "$here/null_modem.py")
pids+=($!)
read -r -u 3 ptyA ptyB ptyStalled
exec 4< <(exec "$lin/quillon-vprinter" --state "$tmp/printer.json")
pids+=($!)
read -r -u 4 printerPty
desktopPrinterState=$tmp/desktop-printer.json
exec 5< <(exec "$lin/quillon-vprinter" --pace --state "$desktopPrinterState")
pids+=($!)
read -r -u 5 desktopPrinterPty
# wine's mount manager maps the ports of its Ports key when its server starts: it links
# dosdevices/comN to the pty and lists the port in the serial device map, as Windows does.
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n"COM5"="%s"\n"COM6"="%s"\n"COM9"="%s"\n"COM11"="%s"\n"COM7"="%s"\n' \
  "$ptyA" "$ptyB" "$ptyStalled" "$printerPty" "$desktopPrinterPty" >"$tmp/ports.reg"
"$wine" regedit /S "$(winpath "$tmp/ports.reg")"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
# One server for every check: by default it winds down a moment after the last program ends,
# and a program started in that moment loses its connection ("wine client error").
# (Its output is its own: on the way out it lists every object it held.)
"$wineserver" -p >/dev/null 2>&1

run_tests() {
  QUILLON_TEST_COM_A=COM5 QUILLON_TEST_COM_B=COM6 QUILLON_TEST_COM_STALLED=COM9 \
    "$wine" "$1" --gtest_brief=${GTEST_BRIEF:-1} "${@:2}"
}
check "test_core.exe (the core's tests)" run_tests "$win/tests/windows/test_core.exe"
check "test_windows.exe (the Win32 links)" run_tests "$win/tests/windows/test_windows.exe"

# quillon-cli.exe as a Windows user runs it: file names as Windows paths.
cli() { "$wine" "$win/quillon-cli.exe" "$@"; }
state_of() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
state() { state_of "$tmp/printer.json" "$1"; }

set_printer() {
  cli --port COM11 set --name WIN-1 --pin 9753 --bold on &&
    [ "$(state device_name)" = "WIN-1" ] && [ "$(state pin)" = "9753" ] && [ "$(state bold)" = "1" ]
}
check "quillon-cli.exe --port COM11 set --name WIN-1 --pin 9753 --bold on" set_printer

font_arrives() {
  head -c 3000 /dev/urandom >"$tmp/F"
  cli --port COM11 download font "$(winpath "$tmp/F")" &&
    /usr/bin/python3 - "$tmp/printer.json" "$tmp/F" <<'PY'
import hashlib, json, sys
images = [i for i in json.load(open(sys.argv[1]))["images"] if i["kind"] == "font"]
data = open(sys.argv[2], "rb").read()
assert images, "no font received"
assert images[-1]["length"] == len(data), images[-1]
assert images[-1]["sha256"] == hashlib.sha256(data).hexdigest(), "bytes differ"
PY
}
check "quillon-cli.exe download font (3000 bytes arrive byte-exact)" font_arrives

same_raster() {
  convert -seed 7 -size 384x200 plasma:fractal -type TrueColor "BMP3:$tmp/pic.bmp" &&
    convert "$tmp/pic.bmp" -depth 8 "PNG24:$tmp/pic.png" || return 1
  local kind
  for kind in bmp png; do
    "$lin/quillon-cli" logo convert "$tmp/pic.$kind" -o "$tmp/linux.raw" --dither floyd-steinberg >/dev/null &&
      cli logo convert "$(winpath "$tmp/pic.$kind")" -o "$(winpath "$tmp/windows.raw")" --dither floyd-steinberg \
        >/dev/null &&
      [ "$(stat -c %s "$tmp/windows.raw")" = $((384 / 8 * 200)) ] && cmp "$tmp/linux.raw" "$tmp/windows.raw" ||
      return 1
  done
}
check "quillon-cli.exe logo convert (384 x 200 BMP and PNG, the same raster as the Linux build)" same_raster

config_beside_in_chinese_folder() {
  local dir="$tmp/打印机工具"
  mkdir -p "$dir" && cp "$win/quillon-cli.exe" "$dir/" &&
    printf '[USBSET]\r\nVID=1A2B\r\nPID=0203\r\n' >"$dir/Tarnwell.ini" &&
    "$wine" "$dir/quillon-cli.exe" usb rule | grep -F 'KERNELS=="0003:1A2B:0203.*"'
}
check "Tarnwell.ini beside quillon-cli.exe in a folder named in Chinese" config_beside_in_chinese_folder

help_names_windows_ports() {
  cli --help >"$tmp/help.txt" && grep -F -- '--port' "$tmp/help.txt" | grep -q 'COM1, COM2' &&
    ! grep -q '/dev/' "$tmp/help.txt"
}
check "quillon-cli.exe --help names ports as Windows does" help_names_windows_ports

# PostgreSQL is not built for Windows: an address of one is refused before any printer is
# touched, with the password left out of the message.
postgres_refused() {
  local dir="$tmp/postgres"
  local status=0
  mkdir -p "$dir" && printf '[set]\r\nname = PG-{n}\r\n' >"$dir/plan.ini" || return 1
  local before
  before=$(state device_name)
  cli provision "$(winpath "$dir/plan.ini")" --port COM11 --ledger postgresql://line:s3cret@db/ledger \
    >"$dir/provision.txt" 2>&1 || status=$?
  [ "$status" = 2 ] && grep -q 'no PostgreSQL' "$dir/provision.txt" && ! grep -q s3cret "$dir/provision.txt" &&
    [ "$(state device_name)" = "$before" ] || { cat "$dir/provision.txt"; return 1; }
  status=0
  cli ledger list --ledger postgresql://line:s3cret@db/ledger >"$dir/list.txt" 2>&1 || status=$?
  [ "$status" = 2 ] && grep -q 'no PostgreSQL' "$dir/list.txt" && ! grep -q s3cret "$dir/list.txt" ||
    { cat "$dir/list.txt"; return 1; }
}
check "quillon-cli.exe --ledger postgresql://... says this build has no PostgreSQL (exit 2)" postgres_refused

# Text with a Western (1252) and a Chinese (936) ANSI code page: wine takes a program's code
# page from the locale it starts in. Names travel as the user typed them and reach the printer,
# the files and the report in UTF-8 on both.
have_locale() { locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/' | grep -qx "$(echo "$1" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')"; }

text_tests() { run_tests "$win/tests/windows/test_windows.exe" --gtest_filter='WindowsText*:*WindowsFileName*'; }

name_reaches_printer() {
  cli --port COM11 set --name '打印机Café' && [ "$(state device_name)" = '打印机Café' ]
}

plan_in_named_folders() {
  local dir="$tmp/cp$QUILLON_TEST_ACP 工具 – Café"
  mkdir -p "$dir" && head -c 2000 /dev/urandom >"$dir/字库.bin" &&
    printf '[font]\r\nfile = 字库.bin\r\n' >"$dir/计划.ini" &&
    printf '[BT]\r\nDEV_NAME=KELVANE\r\n' >"$dir/Tarnwell.ini" &&
    cli --config "$(winpath "$dir/Tarnwell.ini")" provision "$(winpath "$dir/计划.ini")" --port COM11 \
      --report "$(winpath "$dir/报告.json")" &&
    /usr/bin/python3 - "$tmp/printer.json" "$dir/字库.bin" "$dir/报告.json" <<'PY'
import hashlib, json, sys
font = [i for i in json.load(open(sys.argv[1]))["images"] if i["kind"] == "font"][-1]
assert font["name"] == "字库.bin", font
assert font["sha256"] == hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest(), "bytes differ"
assert json.loads(open(sys.argv[3], "rb").read().decode("utf-8"))["ok"], "the report says it failed"
PY
}

picture_named_in_chinese() {
  local dir="$tmp/cp$QUILLON_TEST_ACP 图片"
  mkdir -p "$dir" && convert -size 384x40 xc:white -fill black -draw 'rectangle 0,0 191,39' "BMP3:$dir/标志.bmp" &&
    cli logo convert "$(winpath "$dir/标志.bmp")" -o "$(winpath "$dir/标志.raw")" >/dev/null &&
    [ "$(stat -c %s "$dir/标志.raw")" = $((384 / 8 * 40)) ]
}

failed_port_report_is_utf8() {
  local dir="$tmp/cp$QUILLON_TEST_ACP report"
  mkdir -p "$dir" && printf '[selftest]\r\n' >"$dir/plan.ini" || return 1
  # COM19 is no port at all: the system's own text (in Chinese under 936) says so.
  local status=0
  cli provision "$(winpath "$dir/plan.ini")" --port COM19 --report "$(winpath "$dir/report.json")" \
    >"$dir/out.txt" 2>&1 || status=$?
  [ "$status" = 1 ] && /usr/bin/python3 - "$dir/report.json" "$dir/out.txt" <<'PY'
import json, sys
report = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
open(sys.argv[2], "rb").read().decode("utf-8")
printer = report["printers"][0]
assert not report["ok"] and printer["port"] == "COM19", report
PY
}

# The ledger in a file of the user's naming: the printer gets its number there, and the export
# finds it again under the same name.
ledger_in_named_folder() {
  local dir="$tmp/cp$QUILLON_TEST_ACP 台账 – Café"
  local ledger
  ledger=$(winpath "$dir/产线.db")
  mkdir -p "$dir" && printf '[set]\r\nname = LINE-{n:03}\r\n' >"$dir/plan.ini" &&
    cli provision "$(winpath "$dir/plan.ini")" --port COM11 --first 41 --ledger "$ledger" &&
    [ -f "$dir/产线.db" ] && [ "$(state device_name)" = "LINE-041" ] &&
    cli ledger export --csv --ledger "$ledger" >"$dir/export.csv" &&
    /usr/bin/python3 - "$dir/export.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline="")))
assert [(r["number"], r["name"], r["state"], r["port"]) for r in rows] == [("41", "LINE-041", "ok", "COM11")], rows
PY
}

for page in 1252:en_US.UTF-8 936:zh_CN.UTF-8; do
  acp=${page%%:*}
  loc=${page#*:}
  if ! have_locale "$loc"; then
    failed=$((failed + 1)); echo "FAILED  code page $acp: the locale $loc is not generated (make windows-deps does it)"
    continue
  fi
  export LC_ALL=$loc LANG=$loc QUILLON_TEST_ACP=$acp
  check "[$acp] test_windows.exe, text at the boundary" text_tests
  check "[$acp] set --name '打印机Café' reaches the printer as UTF-8" name_reaches_printer
  check "[$acp] --config and a plan naming 字库.bin in a folder named with an en dash" plan_in_named_folders
  check "[$acp] logo convert of a picture named in Chinese" picture_named_in_chinese
  check "[$acp] the report of a failed port is UTF-8" failed_port_report_is_utf8
  check "[$acp] provision --ledger 产线.db in a folder named in Chinese, then ledger export --csv" ledger_in_named_folder
  unset LC_ALL LANG QUILLON_TEST_ACP
done

. "$here/desktop_checks.sh"

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
