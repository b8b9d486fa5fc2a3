#!/usr/bin/env bash
# Retakes the README's screenshots from the real program: quillon --demo under Xvfb with the
# openbox window manager, driven with xdotool as a user would, each window captured with its
# frame and title. Run it as a normal user from the source folder, after `make build`:
#
#   docs/screenshots/retake.sh [BUILD_DIR]
#
# It needs xvfb, openbox, xdotool, x11-utils and imagemagick (apt-get install them). The files
# the pictures show are made in ~/Printer and removed again. The clicks are at places in the
# window as it is laid out with Debian's default fonts; after a change of the layout, look at
# the pictures (and move a click where needed).
set -euo pipefail

build=$(realpath "${1:-build}")
out=$(realpath "$(dirname "$0")")
for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || { echo "retake.sh: $tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d)
files="$HOME/Printer"
made_files=0
pids=()
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$made_files" = 1 ]; then rm -f "$files/GB2312.fnt" "$files/KV58_v2.3.bin" "$files/logo.bmp"; rmdir "$files" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT

# The X server on a free display, then the window manager with settings of its own.
. "$(dirname "$0")/../../tools/x_session.sh"
start_x_session 1280x800 "$scratch"

# What a technician would have on disk: a language pack, a firmware image and a logo picture.
if [ ! -e "$files" ]; then
  mkdir -p "$files"
  made_files=1
  head -c 48000 /dev/urandom >"$files/GB2312.fnt"
  head -c 30000 /dev/urandom >"$files/KV58_v2.3.bin"
  font=/usr/share/fonts/truetype/dejavu
  convert -size 384x160 gradient:"#fff8ec"-"#f0dcc0" \
    -fill "#5a3218" -draw "roundrectangle 6,6 377,153 18,18" -fill "#fff4e4" -draw "roundrectangle 12,12 371,147 14,14" \
    -fill "#c0641e" -draw "circle 64,80 64,38" -fill "#fff4e4" -draw "circle 64,80 64,50" \
    -fill "#7a3c14" -draw "circle 64,80 64,62" \
    -font "$font/DejaVuSans-Bold.ttf" -pointsize 34 -fill "#3c1e0c" -annotate +118+78 "Café Lumen" \
    -font "$font/DejaVuSans-Oblique.ttf" -pointsize 17 -fill "#8a5a32" -annotate +121+110 "coffee roasters since 1987" \
    -type TrueColor BMP3:"$files/logo.bmp"
else
  echo "retake.sh: $files exists; using the files in it" >&2
fi

# The window `$1` with its frame, as the screen shows it, into $out/$2.
shot() {
  local id=$1 name=$2 x y w h l r t b
  sleep 0.6
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $NF}')
  w=$(xwininfo -id "$id" | awk '/Width:/ {print $NF}')
  h=$(xwininfo -id "$id" | awk '/Height:/ {print $NF}')
  IFS=', ' read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //')
  import -window root -crop "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))" +repage "$out/$name"
  echo "wrote $out/$name"
}
# The id of the first window titled `$1`, once there is one; a click that missed fails here.
window() { timeout 20 xdotool search --sync --name "$1" | sed -n 1p; }
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.4; }
answer_message() { window '^Quillon$' >/dev/null; sleep 0.3; xdotool key Return; sleep 0.4; }
choose_file() { window '^Open$' >/dev/null; sleep 0.4; xdotool type --delay 5 "$1"; xdotool key Return; sleep 0.6; }

(cd "$HOME" && QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch" exec "$build/quillon" --demo) >/dev/null 2>&1 &
pids+=($!)
main=$(window '^Mini-Printer Tool')
xdotool windowmove "$main" 40 40
sleep 1

# Places in the main window, from its top-left corner inside the frame.
open_button=(670 66)
tab_parameters=(62 188)
tab_upgrade=(175 188)
tab_testing=(253 188)
tab_help=(320 188)
set_button=(573 382)
lang_load=(557 249)
lang_start=(647 249)
firmware_load=(557 380)
firmware_start=(647 380)
logo_load=(546 545)
logo_start=(647 545)
interval_list=(131 301)
console_input=(303 465)
hex_box=(588 397)
newline_box=(588 423)
send_button=(634 533)

shot "$main" main-window.png

click "${open_button[@]}"
answer_message
click "${set_button[@]}"
sleep 4
shot "$main" parameters.png

click "${tab_upgrade[@]}"
click "${lang_load[@]}"
choose_file "$files/GB2312.fnt"
click "${lang_start[@]}"
sleep 8
click "${logo_load[@]}"
choose_file "$files/logo.bmp"
preview=$(window '^Logo$')
sleep 1.5
shot "$preview" logo-preview.png
xdotool key Return
sleep 0.6
click "${logo_start[@]}"
sleep 4
# Firmware goes to a printer switched on with Feed held: the demo printer's upgrade mode.
xdotool key alt+t
sleep 0.4
xdotool key u
answer_message
click "${firmware_load[@]}"
choose_file "$files/KV58_v2.3.bin"
click "${firmware_start[@]}"
sleep 8
shot "$main" upgrade.png

click "${tab_testing[@]}"
click "${interval_list[@]}"
xdotool key 5 Return
click "${console_input[@]}"
xdotool type --delay 20 "+TIME?"
click "${newline_box[@]}"
click "${send_button[@]}"
click "${newline_box[@]}"
click "${hex_box[@]}"
click "${console_input[@]}"
xdotool type --delay 20 "1f 4c 00"
click "${send_button[@]}"
shot "$main" testing.png

click "${tab_help[@]}"
shot "$main" help-tab.png
