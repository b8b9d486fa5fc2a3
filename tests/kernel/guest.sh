#!/bin/bash
# In the guest, as root: the kernel's HID stack and udev, then each USB case with the built
# programs, the command line as a normal account. Writes log and summary to the results share.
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
  setpriv --reuid=nobody --regid=nogroup --groups=plugdev --inh-caps=-all --bounding-set=-all \
    env -i PATH=/usr/bin:/bin HOME="$work/home" LC_ALL=C.UTF-8 "$@"
}

printf '[USBSET]\nVID=%s\nPID=%s\n' "$vid" "$pid" >"$work/Tarnwell.ini"
chmod 0644 "$work/Tarnwell.ini"
q() { user timeout 60 "$cli" --config "$work/Tarnwell.ini" "$@"; }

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

run_case() {  # run_case NAME FUNCTION
  say "--- $1"
  # Not in a subshell: the case's printer is unplugged here afterwards.
  if "$2" >"$work/case.out" 2>&1; then
    echo "PASS $1" >>"$summary"
    say "PASS $1"
  else
    echo "FAIL $1" >>"$summary"
    say "FAIL $1"
  fi
  sed 's/^/    /' "$work/case.out" | tee -a "$log" >/dev/console
  unplug
}

state() { python3 -c "import json,sys; s=json.load(open('$work/state.json')); print($1)"; }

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

case_unplugged_mid_download() {
  plug --fault unplug:6000
  head -c 40000 /dev/urandom >"$work/font.bin"
  chmod 0644 "$work/font.bin"
  local out rc start=$SECONDS
  out=$(q --link usb download font "$work/font.bin" 2>&1)
  rc=$?
  echo "$out" | tail -5
  echo "exit $rc after $((SECONDS - start)) s"
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && grep -q "link lost" <<<"$out"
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

say "Guest kernel $(uname -r); cases as $(user id)"
run_case "usb: refused with the rule named when it is missing" case_refused_without_rule
run_case "usb: found by VID/PID through hidraw thanks to the rule" case_found_through_the_rule
run_case "usb: set" case_set
run_case "usb: download font byte-exact" case_download_font
run_case "usb: unplugged mid-download ends as link lost" case_unplugged_mid_download
run_case "usb: plugged in again is found" case_plugged_in_again
run_case "usb: provision --port usb:" case_provision
say "guest done"
touch "$results/finished"
sync
