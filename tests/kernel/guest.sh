#!/bin/bash
# In the guest, as root: the kernel's HID stack and udev, Bluetooth (two or three virtual
# controllers that hear each other, D-Bus and bluetoothd), then each USB and Bluetooth case
# with the built programs, the command line as a normal account. Writes log and summary to
# the results share.
# usage: guest.sh BUILD_DIR MODULE_TREE RESULTS_DIR
build=$1 tree=$2 results=$3
log=$results/log summary=$results/summary
: >"$log"
: >"$summary"
exec 2>>"$log" 9>>"$results/trace"
BASH_XTRACEFD=9
set -x
cli=$build/quillon-cli
vp=$build/quillon-vprinter
vid=1A2B pid=0203
# udevadm ignores requests in a chroot unless told the chroot is the system.
export SYSTEMD_IGNORE_CHROOT=1
work=/tmp/quillon
mkdir -p "$work/home" && chmod 0777 "$work" "$work/home"
say() { echo "$*" | tee -a "$log" >/dev/console; }

# A technician: no root, in the group the rule gives the printer to.
user() {
  setpriv --reuid=nobody --regid=nogroup --groups=plugdev,bluetooth --inh-caps=-all --bounding-set=-all \
    env -i PATH=/usr/bin:/bin HOME="$work/home" LC_ALL=C.UTF-8 "$@"
}

printf '[USBSET]\nVID=%s\nPID=%s\n[BT]\nDEV_NAME=KELVANE\nPAIR_PWD=1234\n' "$vid" "$pid" >"$work/Tarnwell.ini"
printf '[BT]\nDEV_NAME=KELVANE\nPAIR_PWD=9999\n' >"$work/Wrong.ini"
chmod 0644 "$work/Tarnwell.ini" "$work/Wrong.ini"
q() { user timeout 90 "$cli" --config "$work/Tarnwell.ini" "$@"; }

modprobe -a -d "$tree" uhid hid_generic || say "modprobe uhid hid_generic failed"
mkdir -p /run/udev/rules.d
/lib/systemd/systemd-udevd --daemon || say "systemd-udevd did not start"

# One virtual printer on uhid at a time; its node, once udev has seen it.
printer=""
plug() {  # plug [ARGS...]
  "$vp" --hid --vid "$vid" --pid "$pid" --state "$work/state.json" "$@" >"$work/vp.out" 2>>"$log" &
  printer=$!
  # Slow under emulation: the program itself comes over 9p.
  for _ in $(seq 150); do
    [ -n "$(node)" ] && break
    sleep 0.2
  done
  udevadm settle -t 10
}
unplug() {
  [ -n "$printer" ] || return 0
  kill -TERM "$printer" 2>/dev/null
  wait "$printer" 2>/dev/null
  printer=""
  udevadm settle -t 10
}
node() { ls /dev/hidraw* 2>/dev/null | head -1; }

run_case() {  # run_case NAME FUNCTION; with keep=1 the printer stays for the next case
  say "--- $1"
  local start=$SECONDS verdict=FAIL
  # Not in a subshell: the case's printer is unplugged here afterwards.
  "$2" >"$work/case.out" 2>&1 && verdict=PASS
  echo "$verdict $1" >>"$summary"
  # How long each took, so that the guest's time bound can be kept in view.
  say "$verdict $1 ($((SECONDS - start)) s)"
  sed 's/^/    /' "$work/case.out" | tee -a "$log" >/dev/console
  [ -n "${keep:-}" ] || unplug
}

# A printer's state file, as Python sees it: json FILE EXPRESSION (the state is s)
json() { python3 -c "import json,sys; s=json.load(open('$1')); print($2)"; }
state() { json "$work/state.json" "$1"; }

case_refused_without_rule() {
  rm -f /run/udev/rules.d/*.rules
  udevadm control --reload
  plug
  ls -l "$(node)"
  local out
  out=$(q --link usb selftest 2>&1) && { echo "opened without the rule: $out"; return 1; }
  echo "$out"
  grep -q "quillon-cli usb rule" <<<"$out"
}

install_rule() {
  q usb rule >"$work/60-quillon.rules" || return 1
  cp "$work/60-quillon.rules" /run/udev/rules.d/60-quillon.rules
  udevadm control --reload
}

case_found_through_the_rule() {
  install_rule || return 1
  plug
  ls -l "$(node)"
  q --link usb selftest || return 1
  [ "$(state "s['selftest_count']")" = 1 ]
}

case_set() {
  plug
  q --link usb set --name SHOP7 --pin 4321 --bold on || return 1
  [ "$(state "s['device_name'], s['pin'], s['bold']")" = "SHOP7 4321 1" ]
}

case_download_font() {
  plug
  head -c 20000 /dev/urandom >"$work/font.bin"
  chmod 0644 "$work/font.bin"
  q --link usb download font "$work/font.bin" || return 1
  local want got
  want=$(sha256sum "$work/font.bin" | cut -d' ' -f1)
  got=$(state "[i['sha256'] for i in s['images'] if i['kind'] == 'font'][-1]")
  echo "sent $want, stored $got"
  [ "$want" = "$got" ]
}

# A picture that is neither print width and has every grey, so that scaling and dithering
# both shape the raster: make_picture PATH
make_picture() {
  python3 - "$1" <<'PNG'
import struct, sys, zlib
w, h = 300, 90
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 255 // w, y * 255 // h, (x ^ y) & 0xFF))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                              chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PNG
  chmod 0644 "$1"
}

# What arrives is the raster logo convert makes of the same picture with the same options, in
# the second slot (index 1 on the wire): download_logo STATE_FILE LINK_ARGS...
download_logo() {
  local stateFile=$1 picture=(--width 384 --dither floyd-steinberg --level 140)
  shift
  make_picture "$work/logo.png" || return 1
  q logo convert "$work/logo.png" "${picture[@]}" -o "$work/logo.raster" || return 1
  q "$@" download logo "$work/logo.png" "${picture[@]}" --slot 2 || return 1
  local want got
  want="1 $(stat -c %s "$work/logo.raster") $(sha256sum "$work/logo.raster" | cut -d' ' -f1)"
  got=$(json "$stateFile" "*[(i['slot'], i['length'], i['sha256']) for i in s['images'] if i['kind'] == 'logo'][-1]")
  echo "converted: slot, length, sha256 $want; stored: $got"
  [ "$want" = "$got" ]
}

case_download_logo() {
  plug
  download_logo "$work/state.json" --link usb
}

# A download whose printer goes in the middle ends as "link lost", in time: download_cut_short ARGS...
download_cut_short() {
  head -c 40000 /dev/urandom >"$work/font.bin"
  chmod 0644 "$work/font.bin"
  local out rc start=$SECONDS
  out=$(q "$@" download font "$work/font.bin" 2>&1)
  rc=$?
  echo "$out" | tail -5
  echo "exit $rc after $((SECONDS - start)) s"
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && grep -q "link lost" <<<"$out"
}

case_unplugged_mid_download() {
  plug --fault unplug:6000
  download_cut_short --link usb
}

case_plugged_in_again() {
  plug --fault unplug:64
  q --link usb selftest >/dev/null 2>&1
  wait "$printer" 2>/dev/null
  printer=""
  udevadm settle -t 10
  plug
  q --link usb selftest || return 1
  [ "$(state "s['selftest_count']")" = 1 ]
}

case_provision() {
  plug
  head -c 5000 /dev/urandom >"$work/font.bin"
  printf '[set]\nname = SHOP{n}\n[font]\nfile = font.bin\n[selftest]\n' >"$work/plan.ini"
  chmod 0644 "$work/font.bin" "$work/plan.ini"
  q provision "$work/plan.ini" --port usb: || return 1
  local want
  want=$(sha256sum "$work/font.bin" | cut -d' ' -f1)
  [ "$(state "s['device_name'], s['selftest_count'], s['images'][-1]['sha256']")" = "SHOP1 1 $want" ]
}

# --- Bluetooth -------------------------------------------------------------------------------
# btvirt's controllers: hci0 is the PC's, hci1 and hci2 the printers'. The printers' stay off
# until their printer sets them up for PIN pairing: an emulated controller keeps Secure Simple
# Pairing across resets once it was on, where a real one drops it. So bluetoothd runs with
# Debian's configuration but for AutoEnable, which would power them all on at once.
bt_setup() {
  modprobe -a -d "$tree" bluetooth hci_vhci rfcomm algif_hash algif_skcipher cmac ecb || return 1
  mkdir -p /run/dbus
  dbus-daemon --system --fork || return 1
  sed 's/^AutoEnable *= *true/AutoEnable=false/' /etc/bluetooth/main.conf >"$work/main.conf"
  /usr/libexec/bluetooth/bluetoothd -n -d -f "$work/main.conf" >"$results/bluetoothd.log" 2>&1 &
  btvirt -l3 >"$work/btvirt.log" 2>&1 &
  for _ in $(seq 100); do
    [ "$(busctl --system tree org.bluez 2>/dev/null | grep -c '/org/bluez/hci[0-9]$')" = 3 ] && break
    sleep 0.2
  done
  btmgmt --index 0 power on >/dev/null || return 1
  pc_mode_before=$(adapter_mode)
  echo "the PC's adapter: $pc_mode_before"
}
adapter_mode() {
  local discoverable pairable
  discoverable=$(busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Discoverable)
  pairable=$(busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Pairable)
  echo "discoverable $discoverable, pairable $pairable"
}

# Printers' modules, in one program (they share BlueZ's default agent): bt_start hci1 [hci2] [ARGS...]
bt_addresses=()
bt_start() {
  local controllers=() args=()
  while [ $# -gt 0 ] && [[ $1 == hci* ]]; do controllers+=(--controller "$1"); shift; done
  "$vp" --bluetooth "${controllers[@]}" --name KELVANE --pin 1234 --state "$work/bt.json" "$@" >"$work/vp.out" 2>>"$log" &
  printer=$!
  for _ in $(seq 150); do
    [ "$(grep -c '^bt:' "$work/vp.out")" = $((${#controllers[@]} / 2)) ] && break
    kill -0 "$printer" 2>/dev/null || break
    sleep 0.2
  done
  read -r -a bt_addresses <<<"$(sed -n 's/^bt://p' "$work/vp.out" | tr '\n' ' ')"
  echo "printers at ${bt_addresses[*]}"
  [ "${#bt_addresses[@]}" = $((${#controllers[@]} / 2)) ]
}
# The PC forgets a pairing, and the printer's side too, as when a printer is reset:
# bt_forget ADDRESS CONTROLLER
bt_forget() {
  local pc
  pc=$(busctl --system get-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Address | cut -d'"' -f2)
  busctl --system call org.bluez /org/bluez/hci0 org.bluez.Adapter1 RemoveDevice o \
    "/org/bluez/hci0/dev_$(tr 'a-f:' 'A-F_' <<<"$1")" || true
  busctl --system call org.bluez "/org/bluez/$2" org.bluez.Adapter1 RemoveDevice o \
    "/org/bluez/$2/dev_$(tr ':' '_' <<<"$pc")" || true
}

case_bt_scan() {
  bt_start hci1 || return 1
  local out
  out=$(q bt scan) || return 1
  echo "$out"
  grep -qx "KELVANE	${bt_addresses[0]}" <<<"$out"
}

# Straight after the search, while BlueZ still knows the printer it has not paired with.
case_bt_wrong_pin() {
  local out rc
  out=$(user timeout 90 "$cli" --config "$work/Wrong.ini" --link bt selftest 2>&1)
  rc=$?
  echo "$out"
  echo "exit $rc"
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && grep -q "Authenticate with remote bluetooth device  failed!" <<<"$out" &&
    [ "$(json "$work/bt.json" "s['selftest_count']")" = 0 ]
}

case_bt_set() {
  q --link bt set --name SHOP7 --pin 4321 --bold on || return 1
  [ "$(json "$work/bt.json" "s['device_name'], s['pin'], s['bold']")" = "SHOP7 4321 1" ]
}

case_bt_download_font() {
  head -c 20000 /dev/urandom >"$work/font.bin"
  chmod 0644 "$work/font.bin"
  q --link bt download font "$work/font.bin" || return 1
  local want got
  want=$(sha256sum "$work/font.bin" | cut -d' ' -f1)
  got=$(json "$work/bt.json" "[i['sha256'] for i in s['images'] if i['kind'] == 'font'][-1]")
  echo "sent $want, stored $got"
  [ "$want" = "$got" ]
}

case_bt_download_logo() {
  download_logo "$work/bt.json" --link bt
}

case_bt_switched_off_mid_download() {
  unplug
  bt_start hci1 --fault unplug:6000 || return 1
  download_cut_short --link bt
}

# Both printers unpaired and unknown to BlueZ (it forgets what it has not paired with soon
# after a search), so the run finds, pairs and connects both at once by their addresses.
case_bt_provision_two() {
  unplug
  bt_start hci1 hci2 || return 1
  bt_forget "${bt_addresses[0]}" hci1
  head -c 5000 /dev/urandom >"$work/font.bin"
  printf '[set]\nname = SHOP{n}\n[font]\nfile = font.bin\n[selftest]\n' >"$work/plan.ini"
  chmod 0644 "$work/font.bin" "$work/plan.ini"
  q -v provision "$work/plan.ini" --port "bt:${bt_addresses[0]}" --port "bt:${bt_addresses[1]}" || return 1
  local want names
  want=$(sha256sum "$work/font.bin" | cut -d' ' -f1)
  for c in hci1 hci2; do
    [ "$(json "$work/bt-$c.json" "s['selftest_count'], s['images'][-1]['sha256']")" = "1 $want" ] || return 1
  done
  # Numbers come from the ledger, which the USB cases used before.
  names=$(for c in hci1 hci2; do json "$work/bt-$c.json" "s['device_name']"; done | sort -u | tr '\n' ' ')
  echo "named $names"
  [[ $names =~ ^SHOP[0-9]+\ SHOP[0-9]+\ $ ]]
}

# Another program holds BlueZ's serial port service (BlueZ lets one registration hold it) for a
# few seconds, as a second quillon-cli does while it connects: ours waits for it and connects.
# (Two links at once from the PC cannot be had here: btvirt gives every link the same handle.)
case_bt_service_held_elsewhere() {
  user /usr/bin/python3 -c '
import dbus, time
bus = dbus.SystemBus()
manager = dbus.Interface(bus.get_object("org.bluez", "/org/bluez"), "org.bluez.ProfileManager1")
manager.RegisterProfile("/other/program", "00001101-0000-1000-8000-00805f9b34fb", {"Role": "client"})
print("the other program holds the serial port service", flush=True)
time.sleep(6)
manager.UnregisterProfile("/other/program")' >"$work/other.out" 2>&1 &
  local other=$! start refused
  for _ in $(seq 300); do
    grep -q holds "$work/other.out" && break
    sleep 0.2
  done
  cat "$work/other.out"
  refused=$(grep -c "which is already registered" "$results/bluetoothd.log")
  start=$SECONDS
  q -v --link bt --device "${bt_addresses[0]}" selftest || return 1
  wait "$other" || return 1
  echo "connected after $((SECONDS - start)) s"
  # BlueZ refused ours while the other program held it: the wait was there.
  [ "$(grep -c "which is already registered" "$results/bluetoothd.log")" -gt "$refused" ] &&
    [ "$(json "$work/bt-hci1.json" "s['selftest_count']")" = 2 ]
}

# bluetoothd logs every default agent it takes (-d); the printers' is the only one.
case_bt_pc_as_before() {
  local now
  now=$(adapter_mode)
  echo "before: $pc_mode_before; after: $now"
  grep "Default agent set to" "$results/bluetoothd.log"
  [ "$now" = "$pc_mode_before" ] && ! grep "Default agent set to" "$results/bluetoothd.log" | grep -qv /org/quillon/vprinter/agent
}

say "Guest kernel $(uname -r); cases as $(user id)"
run_case "usb: refused with the rule named when it is missing" case_refused_without_rule
run_case "usb: found by VID/PID through hidraw thanks to the rule" case_found_through_the_rule
run_case "usb: set" case_set
run_case "usb: download font byte-exact" case_download_font
run_case "usb: download logo byte-exact" case_download_logo
run_case "usb: unplugged mid-download ends as link lost" case_unplugged_mid_download
run_case "usb: plugged in again is found" case_plugged_in_again
run_case "usb: provision --port usb:" case_provision
if bt_setup >"$work/bt-setup.out" 2>&1; then
  say "$(cat "$work/bt-setup.out")"
  keep=1 run_case "bt: bt scan finds the printer by its name" case_bt_scan
  keep=1 run_case "bt: a wrong PIN fails pairing with a clear message" case_bt_wrong_pin
  keep=1 run_case "bt: --link bt set pairs with the configured PIN and sets" case_bt_set
  keep=1 run_case "bt: download font byte-exact" case_bt_download_font
  keep=1 run_case "bt: download logo byte-exact" case_bt_download_logo
  run_case "bt: the printer switched off mid-download ends the job cleanly" case_bt_switched_off_mid_download
  keep=1 run_case "bt: two printers provisioned at once" case_bt_provision_two
  run_case "bt: a program holding the serial port service is waited for" case_bt_service_held_elsewhere
  run_case "bt: the PC's adapter as before, no default agent of ours" case_bt_pc_as_before
else
  echo "FAIL bt: the controllers came up" >>"$summary"
  say "FAIL bt: the controllers came up: $(cat "$work/bt-setup.out")"
fi
say "guest done"
touch "$results/finished"
sync
