#!/usr/bin/env bash
# make test-kernel: boots Debian's kernel under qemu (TCG) with this machine's root shared
# read-only, runs guest.sh there, and reports what the guest wrote to the results share.
# usage: run.sh BUILD_DIR KERNEL_CACHE WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
cache=$(realpath "$2")
mkdir -p "$3"
work=$(realpath "$3")
export PATH="$PATH:/usr/sbin:/sbin"
timeout_s=${QUILLON_GUEST_SECONDS:-1200}

deb=$(ls "$cache"/linux-image-*.deb 2>/dev/null | head -1 || true)
[ -n "$deb" ] || { echo "No kernel package in $cache: run 'make kernel-deps' (as root) first" >&2; exit 1; }
for tool in qemu-system-x86_64 cpio depmod; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run 'make kernel-deps' (as root) first" >&2; exit 1; }
done
busybox=/bin/busybox
file -L "$busybox" 2>/dev/null | grep -q 'statically linked' || busybox=$(command -v busybox || true)
[ -x "$busybox" ] || { echo "busybox-static is missing: run 'make kernel-deps' (as root) first" >&2; exit 1; }

# Unpacked once per kernel version; the guest loads modules from this tree over 9p.
version=$(basename "$deb" | sed 's/^linux-image-\([^_]*\)_.*/\1/')
tree=$work/kernel-$version
if [ ! -f "$tree/.ready" ]; then
  rm -rf "$tree"
  dpkg -x "$deb" "$tree"
  depmod -b "$tree" "$version"
  touch "$tree/.ready"
fi
moddir=$tree/lib/modules/$version

# The initramfs: busybox, the modules that reach the shared root, and /init.
initrd=$work/initrd-$version.gz
if [ ! -f "$initrd" ] || [ "$here/init" -nt "$initrd" ]; then
  staging=$work/initramfs
  rm -rf "$staging"
  mkdir -p "$staging/bin" "$staging/modules"
  cp "$busybox" "$staging/bin/busybox"
  cp "$here/init" "$staging/init"
  : >"$staging/modules/order"
  for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet \
           9pnet_virtio 9p; do
    # Built into this kernel, or a module to load.
    if grep -q "/$m.ko" "$moddir/modules.builtin"; then continue; fi
    ko=$(find "$moddir/kernel" -name "$m.ko*" | head -1)
    [ -n "$ko" ] || { echo "No module $m in $version" >&2; exit 1; }
    case "$ko" in
      *.ko.xz) xz -dc "$ko" >"$staging/modules/$m.ko" ;;
      *.ko.zst) zstd -qdc "$ko" >"$staging/modules/$m.ko" ;;
      *) cp "$ko" "$staging/modules/$m.ko" ;;
    esac
    echo "$m" >>"$staging/modules/order"
  done
  (cd "$staging" && find . | cpio -o -H newc --quiet) | gzip -1 >"$initrd"
fi

results=$work/results
rm -rf "$results"
mkdir -p "$results"
chmod 0777 "$results"

echo "Booting $version under qemu (TCG); the cases run as a normal account in the guest"
args="quillon.script=${QUILLON_GUEST_SCRIPT:-$here/guest.sh} quillon.build=$build quillon.modules=$tree quillon.results=$results"
# The sources, the build and the kernel's tree go over as shares of their own as well: under the
# guest's tmpfs (/tmp, /root, ...) the shared root alone would hide them.
source=$(cd "$here/../.." && pwd)
shares=() names=""
for share in "source=$source" "build=$build" "work=$work"; do
  case "${share#*=}" in *[[:space:],]*) echo "${share#*=}: a path with spaces or commas cannot be shared with the guest" >&2; exit 1 ;; esac
  shares+=(-virtfs "local,path=${share#*=},mount_tag=${share%%=*},security_model=none,readonly=on,multidevs=remap")
  names="$names${names:+,}$share"
done
args="$args quillon.shares=$names"
status=0
timeout --kill-after=10 "$timeout_s" qemu-system-x86_64 -machine q35 -cpu max -m 1024 -smp 1 \
  -kernel "$tree/boot/vmlinuz-$version" -initrd "$initrd" \
  -append "console=ttyS0 quiet panic=-1 $args" -nographic -no-reboot \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap "${shares[@]}" \
  -virtfs local,path="$results",mount_tag=results,security_model=none,multidevs=remap \
  >"$work/console.log" 2>&1 || status=$?

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "The guest did not finish within $timeout_s s (console: $work/console.log)" >&2
fi
[ -f "$results/log" ] && cat "$results/log"
# Cases that passed before the guest hung or died do not make a pass.
if [ ! -f "$results/finished" ]; then
  echo "The guest did not finish its cases (qemu exit $status); the end of its console:" >&2
  tail -n 40 "$work/console.log" >&2
  exit 1
fi
failed=$(grep -c '^FAIL' "$results/summary" || true)
passed=$(grep -c '^PASS' "$results/summary" || true)
echo "Guest cases: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
