#!/usr/bin/env bash
# The real-kernel stage: the shipped files, from the unpacked release
# packages, on Debian's 6.1 and 6.12 kernels in qemu-system, x86-64 and
# aarch64, with real panels, a USB MIDI control surface, a power key, SD card
# export and power cuts.
#
#   bash tools/vm/run.sh [scenario ...]
#
# Each kernel boots once per architecture and runs every scenario in that one
# boot; the guests run in parallel. One line per scenario and guest, then
# "vm: N passed, N failed"; exits 0 only when every scenario passed.
# VXVM_GUESTS picks guests (e.g. "x86_64-6.1"), VXVM_ACCEL=tcg never tries KVM,
# VXVM_CUTS sets the number of power cuts before the scenarios' boot of each
# guest when the scenario power-cuts is run (default 2), VXVM_OUT the folder
# of the guests' files (default build/vm), and VXVM_SHELL=1 boots the first
# guest with its console on this terminal and a shell after the scenarios.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
out=${VXVM_OUT:-$root/build/vm}
builds=$root/build/vm
cache=${VXVM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vxvm}
default_scenarios=(power-cuts splash console vxboot-pick vxrecords-pick menukey surface-busy sd-access surface-return drm-master boot-script pin-boots)
scenarios=("$@")
((${#scenarios[@]})) || scenarios=("${default_scenarios[@]}")
guests=(${VXVM_GUESTS:-x86_64-6.1 x86_64-6.12 aarch64-6.1 aarch64-6.12})
jobs=${VXVM_JOBS:-$(nproc)}
start=$SECONDS

for s in "${scenarios[@]}"; do
  [ -e "tools/vm/scenarios/$s.sh" ] || { echo "vm: no scenario $s (tools/vm/scenarios)" >&2; exit 2; }
done
for tool in qemu-system-x86_64 qemu-system-aarch64 python3 mkfs.ext4 mkfs.vfat fsck.fat modprobe depmod dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "vm: $tool is missing (tools/setup.sh)" >&2; exit 2; }
done
bash tools/vm/fetch.sh
mkdir -p "$out"

# -- The shipped files: the release packages of both architectures, made
# once per run by tools/package.sh in this stage's own folder (so that it can
# run beside CI's release step) and unpacked; each guest's /usr is the
# unpacked package of its architecture.
packages=$builds/packages
VX_PACKAGE_BUILD=$builds VX_JOBS=$jobs bash tools/package.sh >"$builds/package.log" 2>&1 ||
  { cat "$builds/package.log" >&2; echo "vm: tools/package.sh failed" >&2; exit 2; }
for debarch in amd64 arm64; do
  rm -rf "$builds/root-$debarch"
  dpkg-deb -x "$(ls "$packages"/vxboot_*_$debarch.deb)" "$builds/root-$debarch"
done

# -- The test's own programs, in a build tree of this stage: the kit-frame
# tool, and the programs it runs under the umockdev kit (which needs them
# dynamically linked, so not the package's).
build() { # dir, cmake args..., -- targets...
  local dir=$1 args=() targets=()
  shift
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  targets=("$@")
  [ -e "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DVX_WERROR=ON -DVX_BENCH=OFF "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; echo "vm: building $dir failed" >&2; exit 2; }
}
native=$builds/build-native
build "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- vxboot vxrecords vm-kit-frame
kit_tool=$native/tests/vm-kit-frame
kit_programs=$out/kit-programs
mkdir -p "$kit_programs"
ln -sf "$native/src/boot/vxboot" "$native/src/records/vxrecords" "$kit_programs/"

helpers() { # arch, compiler
  local dir=$out/$1 flags=(-std=c++20 -O2 -Wall -Wextra -Werror)
  mkdir -p "$dir"
  "$2" "${flags[@]}" -static -Isrc/common -isystem /usr/include/libdrm -o "$dir/vxvm" tools/vm/guest/vxvm.cpp
  "$2" "${flags[@]}" -o "$dir/vxvm-app" tools/vm/guest/vxvm_app.cpp
}

# KVM only when a short probe shows that it really works: /dev/kvm may be
# there on a virtual machine whose guests then crawl.
kvm_works() {
  [ "${VXVM_ACCEL:-}" != tcg ] && [ -w /dev/kvm ] || return 1
  timeout 6 qemu-system-x86_64 -accel kvm -m 256 -nodefaults -no-reboot -display none \
    -kernel "$cache/linux-6.1-amd64/vmlinuz" -append "console=ttyS0 panic=-1" \
    -serial stdio 2>/dev/null | grep -q 'Kernel panic'
}

prepare() { # guest: writes $out/$guest/{initrd.gz,ext4.img,vfat.img,qemu.args}
  local guest=$1 arch=${1%-*} kv=${1#*-} dir=$out/$1 debarch busybox
  mkdir -p "$dir"
  rm -rf "$dir/frames" "$dir/notes" "$dir/results" "$dir/cuts.json" "$dir/fsck.log" "$dir/fsck-repairs" "$dir"/console*.log "$dir"/qemu*.log "$dir"/seconds-* "$dir/boot-seconds"
  case $arch in
    x86_64) debarch=amd64 busybox=/bin/busybox ;;
    aarch64) debarch=arm64 busybox=$cache/busybox-arm64/bin/busybox ;;
  esac
  local kernel=$cache/linux-$kv-$debarch
  python3 tools/vm/initramfs.py "$dir/initrd.gz" "$kernel" "$arch" "$busybox" \
    /init=tools/vm/guest/init.sh /vx/lib.sh=tools/vm/guest/lib.sh \
    "/vx/bin/vxvm=$out/$arch/vxvm" "/vx/bin/vxvm-app=$out/$arch/vxvm-app" \
    "/usr=$builds/root-$debarch/usr" /vx/scenarios=tools/vm/scenarios
  rm -f "$dir/ext4.img" "$dir/vfat.img"
  truncate -s 16M "$dir/ext4.img" "$dir/vfat.img"
  mkfs.ext4 -q -F "$dir/ext4.img"
  mkfs.vfat "$dir/vfat.img" >/dev/null
}

qemu_args() { # guest, kernel command line words...
  local guest=$1 arch=${1%-*} kv=${1#*-} dir=$out/$1 debarch panel=() accel=tcg
  shift
  local sizes=(320x240 240x320 320x240 240x320) i
  case $arch in
    x86_64)
      [ "$kvm" = yes ] && accel=kvm
      for i in 0 1 2 3; do
        panel+=(-device "bochs-display,id=panel$i,xres=${sizes[i]%x*},yres=${sizes[i]#*x},addr=0x1$i")
      done
      echo qemu-system-x86_64 -accel $accel -m 512 -smp 1 -nodefaults -no-reboot -display none \
        -kernel "$cache/linux-$kv-amd64/vmlinuz" -initrd "$dir/initrd.gz" \
        -append "'console=ttyS0 quiet panic=-1 $*'" \
        -chardev @CONSOLE@ -serial chardev:con \
        -chardev socket,id=ctl,path=@CTL@,server=on,wait=off -serial chardev:ctl \
        "${panel[@]}" ;;
    aarch64)
      for i in 0 1 2 3; do
        panel+=(-device "virtio-gpu-pci,id=panel$i,xres=${sizes[i]%x*},yres=${sizes[i]#*x},addr=0x1$i")
      done
      echo qemu-system-aarch64 -M virt -cpu cortex-a53 -accel tcg -m 512 -smp 1 -nodefaults -no-reboot \
        -display none -kernel "$cache/linux-$kv-arm64/vmlinuz" -initrd "$dir/initrd.gz" \
        -append "'console=ttyAMA0 quiet panic=-1 $*'" \
        -chardev @CONSOLE@ -serial chardev:con \
        -device virtio-serial-pci -chardev socket,id=ctl,path=@CTL@,server=on,wait=off \
        -device virtconsole,chardev=ctl "${panel[@]}" ;;
  esac
  echo -qmp unix:@QMP@,server=on,wait=off \
    -drive "file=$dir/ext4.img,if=virtio,format=raw" -drive "file=$dir/vfat.img,if=virtio,format=raw"
}

# A power cut can leave a FAT inconsistent (a cluster chain half freed),
# and Linux then turns the file system read-only at the next write; a device
# checks its card at start-up, and so does each boot here.
# Every cut leaves the dirty bit set; only a check that found more than that
# counts as a repair.
check_card() { # guest
  local code=0 said
  said=$(fsck.fat -a -w "$out/$1/vfat.img" 2>&1) || code=$?
  printf '%s\n' "$said" >>"$out/$1/fsck.log"
  if ((code == 1)) && grep -v -i -E '^fsck\.fat |^/|dirty bit|^$' <<<"$said" | grep -q .; then
    echo repaired >>"$out/$1/fsck-repairs"
  fi
}

boot() { # guest, boot name (for its logs), kernel command line words...
  local guest=$1 dir=$out/$1 name=$2
  shift 2
  eval "local args=($(qemu_args "$guest" "$@"))"
  VXVM_BOOT_NAME=$name python3 tools/vm/driver.py "$dir" "$dir/results" "$kit_tool" "$kit_programs" -- "${args[@]}"
}

for arch in $(printf '%s\n' "${guests[@]}" | sed 's/-.*//' | sort -u); do
  case $arch in x86_64) helpers x86_64 g++ ;; aarch64) helpers aarch64 aarch64-linux-gnu-g++ ;; esac
done
pids=()
for g in "${guests[@]}"; do prepare "$g" & pids+=($!); done
(kvm_works && echo yes >"$out/kvm" || echo no >"$out/kvm") &
for p in "${pids[@]}"; do wait "$p" || { echo "vm: preparing the guests failed" >&2; exit 2; }; done
wait
kvm=$(cat "$out/kvm")

cuts=0 pins=0
case " ${scenarios[*]} " in *" power-cuts "*) cuts=${VXVM_CUTS:-2} ;; esac
# pin-boots needs two boots of pin-step before its own, on one guest only:
# the first pins on the surface and is cut, the second checks and reboots.
case " ${scenarios[*]} " in *" pin-boots "*) pins=2 ;; esac
list=$(IFS=,; echo "${scenarios[*]}")
if [ -n "${VXVM_SHELL:-}" ]; then
  VXVM_BOOT_DEADLINE=100000 VXVM_SCENARIO_DEADLINE=100000 VXVM_CONSOLE=stdio \
    boot "${guests[0]}" scenarios vxvm.devices=all "vxvm.scenarios=$list" vxvm.shell
  exit 0
fi
for g in "${guests[@]}"; do
  (
    for ((i = 1; i <= cuts; i++)); do
      check_card "$g"
      boot "$g" cut$i vxvm.scenarios=power-cut-step
    done
    if [ "$g" = "${guests[0]}" ]; then
      for ((i = 1; i <= pins; i++)); do
        check_card "$g"
        boot "$g" pin$i vxvm.devices=all vxvm.scenarios=pin-step
      done
    fi
    ((cuts + pins == 0)) || check_card "$g"
    boot "$g" scenarios vxvm.devices=all "vxvm.scenarios=$list"
  ) &
done
wait

passed=0 failed=0 skipped=0
for g in "${guests[@]}"; do
  for s in "${scenarios[@]}"; do
    line=$(grep "^$s " "$out/$g/results" 2>/dev/null | tail -n 1 || true)
    status=${line#* }
    status=${status%% *}
    [ -n "$line" ] || status=fail
    seconds=${line##* }
    [ -n "$line" ] || seconds=-
    printf 'vm: %-14s %-13s %-4s %5ss\n' "$s" "$g" "$status" "$seconds"
    case $status in
      pass) passed=$((passed + 1)) ;;
      skip) skipped=$((skipped + 1)) ;;
      *)
        failed=$((failed + 1))
        sed -n "/^vxvm: == $s\r\?\$/,/^vxvm: == /p" "$out/$g/console-scenarios.log" 2>/dev/null |
          grep '^vxvm: ' | grep -v '^vxvm: == ' | head -n 8 | sed 's/^vxvm: /vm:     /'
        echo "vm:     console: $out/$g/console-scenarios.log" ;;
    esac
  done
  printf 'vm: boot %-13s %ss (kvm %s)\n' "$g" "$(cat "$out/$g/seconds-scenarios" 2>/dev/null || echo -)" "$kvm"
done
echo "vm: stage $((SECONDS - start))s"
summary="vm: $passed passed, $failed failed"
((skipped)) && summary+=", $skipped skipped"
echo "$summary"
((failed == 0))
