# The desktop program of the Windows zip under wine, sourced by run_wine_tests.sh (its check,
# winpath, $wine, $tmp and pids): unpacked into a folder named in Chinese with a Tarnwell.ini
# in GBK and a logo.bmp beside it, shown on an X server of 1366 x 768 with a window manager,
# and worked by its own test hook (--drive) against a virtual printer on COM7.
# Needs: $zip (the Windows zip), $desktopPrinterState (the printer's state file).

desk="$tmp/打印机 桌面"
shots="$tmp/shots"
# A Chinese Windows (code page 936), whose ANSI files are GBK: wine takes it from the locale, and
# names its folders in that locale's encoding.
export LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
desktop_folder() {
  mkdir -p "$desk" "$shots" && unzip -q -j "$zip" '*/quillon.exe' -d "$desk" || return 1
  # The home page in Chinese, in the code page of a Chinese Windows: read as GBK, shown as typed.
  printf '[USBSET]\r\nVID=1A2B\r\nPID=0203\r\n[TITLE]\r\nHOMEPAGE=https://打印.example/\r\n' |
    iconv -f UTF-8 -t GBK >"$desk/Tarnwell.ini" || return 1
  # A logo of one colour (pure blue), so that its pixels can be found in the window.
  convert -size 134x18 xc:'rgb(0,0,255)' -type TrueColor "BMP3:$desk/logo.bmp" &&
    head -c 40000 /dev/urandom >"$tmp/GB2312.fnt" && head -c 60000 /dev/urandom >"$tmp/second.fnt" &&
    convert -size 640x120 gradient:white-black -type TrueColor -depth 8 "PNG24:$tmp/logo picture.png"
}
check "quillon.exe from the zip in a folder named in Chinese, with a GBK Tarnwell.ini and a logo.bmp" desktop_folder

# The screen a technician's laptop has: 1366 x 768, with openbox as the window manager.
. "$here/../../tools/x_session.sh"
start_x_session 1366x768 "$tmp"
# wine's desktop process was started by the console programs, without a display: a server of
# its own for the window programs (its mount manager maps the COM ports again).
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p >/dev/null 2>&1

title="Mini-Printer Tool (V2015.03.12)"
cat >"$tmp/desktop.drive" <<EOF
title $title
wait-text main.vidBox 1A2B
wait-text main.homePage https://打印.example/
shot $(winpath "$shots/parameters.png")
choose main.comList COM7
click main.open
message Open Serial Port OK!
type param.device 桌面-WIN7
type param.pin 4321
click param.set
wait-text param.log 1f 49 00 0d 0a
handshake $(winpath "$tmp/screen")
tab 2
file $(winpath "$tmp/GB2312.fnt")
click update.langLoad
click update.langStart
wait-progress update.langBar
wait-text update.langStatus download OK! Transmit 40000 bytes.
file $(winpath "$tmp/second.fnt")
click update.langLoad
click update.langStart
wait-progress update.langBar 10
click update.langCancel
answer Stop the download
wait-text update.langStatus Cancelled.
file $(winpath "$tmp/logo picture.png")
click update.logoLoad
dialog Logo
shot $(winpath "$shots/logo-preview.png")
accept
wait-text update.logoPath logo picture.png
shot $(winpath "$shots/upgrade.png")
tab 3
shot $(winpath "$shots/testing.png")
tab 4
shot $(winpath "$shots/help.png")
tab 1
quit
EOF

desktop_runs() {
  # The window as the screen shows it, frame and all: the title the window manager got once
  # it is up, and a picture from the X server itself when the script hands over.
  (
    for _ in $(seq 1200); do
      xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" >"$tmp/xtitle.txt" && break
      sleep 0.1
    done
    for _ in $(seq 1800); do
      if [ -e "$tmp/screen.ready" ]; then
        sleep 0.5
        import -window root "$shots/screen.png" 2>/dev/null
        touch "$tmp/screen.done"
        exit 0
      fi
      sleep 0.1
    done
  ) &
  local watcher=$!
  local status=0
  # Bounded: a program that does not end once its window has closed fails here, not in CI's limit.
  (cd "$desk" && timeout 600 "$wine" "$desk/quillon.exe" --drive "$(winpath "$tmp/desktop.drive")") || status=$?
  echo "quillon.exe ended with status $status"
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  cat "$tmp/desktop.drive.log" 2>/dev/null
  # Windows ends its text lines with CR LF.
  [ "$status" = 0 ] && grep -qxE $'finished\r?' "$tmp/desktop.drive.log"
}
check "quillon.exe worked by its test hook: COM7, Set, a language pack, a cancelled one, a logo preview" desktop_runs

title_on_screen() { [ -s "$tmp/xtitle.txt" ] && cat "$tmp/xtitle.txt"; }
check "quillon.exe's window carries the exact title \"$title\" on the X server" title_on_screen

name_and_pin_set() {
  [ "$(state_of "$desktopPrinterState" device_name)" = "桌面-WIN7" ] &&
    [ "$(state_of "$desktopPrinterState" pin)" = "4321" ]
}
check "the printer on COM7 holds the name and PIN set on the parameter page" name_and_pin_set

pack_arrived() {
  /usr/bin/python3 - "$desktopPrinterState" "$tmp/GB2312.fnt" "$tmp/desktop.drive.log" <<'PY'
import hashlib, json, re, sys
fonts = [i for i in json.load(open(sys.argv[1]))["images"] if i["kind"] == "font"]
data = open(sys.argv[2], "rb").read()
assert len(fonts) == 1, "the printer kept %d language packs, not 1 (the cancelled one must not count)" % len(fonts)
assert fonts[0]["name"] == "GB2312.fnt", fonts[0]
assert fonts[0]["sha256"] == hashlib.sha256(data).hexdigest(), "bytes differ"
shown = [l for l in open(sys.argv[3], encoding="utf-8") if "update.langBar showed" in l][0]
positions = [int(p) for p in re.search(r"showed ([\d ]+) of", shown).group(1).split()]
assert len([p for p in positions if 0 < p < 40]) >= 3, "the bar did not move in steps: " + shown
PY
}
check "the language pack arrived byte-exact, the bar moving block by block; the cancelled one was not kept" pack_arrived

pictures_not_blank() {
  local shot colours
  for shot in parameters upgrade logo-preview testing help screen; do
    colours=$(convert "$shots/$shot.png" -format %k info:) || return 1
    echo "$shot.png: $(identify -format '%wx%h' "$shots/$shot.png"), $colours colours"
    [ "$colours" -gt 16 ] || return 1
  done
  # The window fits the screen, and logo.bmp beside the program is on it.
  local blue
  blue=$(convert "$shots/parameters.png" -fill black +opaque 'rgb(0,0,255)' -fill white -opaque 'rgb(0,0,255)' \
    -format '%[fx:round(mean*w*h)]' info:)
  echo "logo.bmp pixels in the window: $blue"
  [ "$blue" -ge $((134 * 18 * 9 / 10)) ] || return 1
  local size
  size=$(identify -format '%w %h' "$shots/parameters.png")
  [ "${size% *}" -le 1366 ] && [ "${size#* }" -le 768 ]
}
check "a picture of each page and of the screen, none blank; the window fits 1366 x 768 and shows logo.bmp" \
  pictures_not_blank

# At 150 % (what a 1366 x 768 laptop often runs): Qt draws at the display's resolution, not a
# 96-dpi picture blown up, and the window still fits the screen.
sharp_at_150_percent() {
  local desktop='HKCU\Control Panel\Desktop'
  "$wine" reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null || return 1
  local status=0
  (cd "$desk" && "$wine" "$desk/quillon.exe" --screenshot "$(winpath "$shots/at150.png")") || status=$?
  "$wine" reg delete "$desktop" /v LogPixels /f >/dev/null || true
  [ "$status" = 0 ] || return 1
  local small large
  small=$(identify -format '%w %h' "$shots/parameters.png") && large=$(identify -format '%w %h' "$shots/at150.png") ||
    return 1
  echo "at 96 dpi: ${small/ /x}; at 144 dpi: ${large/ /x}"
  # Wider by half, unless the screen stopped it; never past the screen.
  [ "${large% *}" -ge $((${small% *} * 14 / 10)) ] || [ "${large% *}" -ge 1300 ] || return 1
  [ "${large% *}" -le 1366 ] && [ "${large#* }" -le 768 ]
}
check "at 150 % the window is drawn at the display's resolution and fits 1366 x 768" sharp_at_150_percent

# For the README: the screen as wine showed it.
[ -z "${QUILLON_DESKTOP_SHOTS:-}" ] || cp "$shots"/*.png "$QUILLON_DESKTOP_SHOTS"/ || true
unset LC_ALL LANG
