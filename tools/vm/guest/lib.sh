# Set-up of the guest and the helpers that the scenarios use (sourced by
# /init; each scenario runs in a shell that has sourced it too).
arch=$(uname -m)
release=$(uname -r)
case $release in 6.1.*) kernel=6.1 ;; *) kernel=6.12 ;; esac
AUTORUN=/usr/share/doc/vxboot/examples/autorun
G=/sys/kernel/config/usb_gadget

say() { echo "vxvm: $*"; }

# Loads the modules in the order that depmod gave on the host.
load_modules() {
  while read -r file params; do
    case $file in *display*) continue ;; esac
    insmod "/lib/modules/$file" $params 2>/dev/null || say "insmod $file failed"
  done </lib/modules/order
}

# The panels: the same display device four times, bound one by one so that
# the first two get the kernel's fbdev emulation and the last two do not.
# panel0 320x240 + fb, panel1 240x320 + fb, panel2 320x240, panel3 240x320.
setup_panels() {
  local bus
  case $arch in x86_64) bus=pci ;; *) bus=virtio ;; esac
  echo 0 >/sys/bus/$bus/drivers_autoprobe
  while read -r file params; do
    case $file in *display*) insmod "/lib/modules/$file" $params ;; esac
  done </lib/modules/order
  local drv=$(ls -d /sys/bus/$bus/drivers/bochs* /sys/bus/$bus/drivers/virtio_gpu 2>/dev/null | head -n 1)
  local i=0 dev
  for dev in $(panel_devices $bus); do
    [ $i -eq 2 ] && echo 0 >/sys/module/drm_kms_helper/parameters/fbdev_emulation
    echo "$dev" >"$drv/bind"
    i=$((i + 1))
  done
  echo 1 >/sys/bus/$bus/drivers_autoprobe
  for v in /sys/class/vtconsole/vtcon*; do
    grep -q 'frame buffer' "$v/name" && echo 0 >"$v/bind"
  done
  mkdir -p /dev/.panels
  mv /dev/fb* /dev/.panels/ 2>/dev/null
  hide_panels
}

panel_devices() { # the display devices in slot order
  if [ "$1" = pci ]; then
    for d in /sys/bus/pci/devices/*; do
      [ "$(cat $d/vendor):$(cat $d/device)" = 0x1234:0x1111 ] && basename $d
    done
  else
    for d in /sys/bus/virtio/devices/*; do
      [ "$(cat $d/device)" = 0x0010 ] && echo "$(basename $(readlink -f $d/..)) $(basename $d)"
    done | sort | cut -d' ' -f2
  fi
}

# Shows one panel to the programs, as the only card (and its fbdev, if it
# has one, as /dev/fb0), and tells the screendumps which qemu device to read.
panel() {
  hide_panels
  local n=${1#panel}
  mv /dev/.panels/card$n /dev/dri/
  if [ -e /dev/.panels/fb$n ]; then
    mv /dev/.panels/fb$n /dev/fb0
    echo fb$n >/dev/.panels/fb0-is
  fi
  export VXVM_PANEL=$1
}

hide_panels() {
  mv /dev/dri/card* /dev/.panels/ 2>/dev/null
  [ -e /dev/fb0 ] && mv /dev/fb0 "/dev/.panels/$(cat /dev/.panels/fb0-is 2>/dev/null || echo fb0)"
  rm -f /dev/.panels/fb0-is
}

# The control surface: a USB MIDI gadget on the first dummy controller,
# which snd-usb-audio on the guest's host side sees as a card.
setup_surface() {
  mount -t configfs none /sys/kernel/config 2>/dev/null
  local g=$G/surface
  mkdir -p $g/strings/0x409 $g/configs/c.1 $g/functions/midi.usb0
  echo 0x1d6b >$g/idVendor
  echo 0x0104 >$g/idProduct
  echo "VX" >$g/strings/0x409/manufacturer
  echo "VX Control Surface" >$g/strings/0x409/product
  ln -s $g/functions/midi.usb0 $g/configs/c.1/
  echo dummy_udc.0 >$g/UDC
  local i=0
  until grep -q 'Control Surface' /proc/asound/cards 2>/dev/null || [ $i -ge 100 ]; do
    sleep 0.1; i=$((i + 1))
  done
  SURFACE_CARD=$(sed -n 's/^ *\([0-9]*\) .*Control Surface.*/\1/p' /proc/asound/cards | head -n 1)
  GADGET_CARD=$(sed -n 's/^ *\([0-9]*\) \[.*f_midi.*/\1/p' /proc/asound/cards | head -n 1)
  echo "SURFACE_CARD=$SURFACE_CARD GADGET_CARD=$GADGET_CARD" >/tmp/vxvm-cards
}

# SD card export: a mass-storage gadget on the second dummy controller.
setup_sd() {
  local g=$G/sd
  mkdir -p $g/strings/0x409 $g/configs/c.1 $g/functions/mass_storage.0
  echo 0x1d6b >$g/idVendor
  echo 0x0105 >$g/idProduct
  echo "VX SD Card" >$g/strings/0x409/product
  echo 1 >$g/functions/mass_storage.0/lun.0/removable
  dd if=/dev/zero of=/tmp/sd.img bs=64k count=16 2>/dev/null
  echo /tmp/sd.img >$g/functions/mass_storage.0/lun.0/file
  ln -s $g/functions/mass_storage.0 $g/configs/c.1/
  echo dummy_udc.1 >$g/UDC
}
SD_LUN=$G/sd/functions/mass_storage.0/lun.0/file
SD_UDC=/sys/class/udc/dummy_udc.1/state

setup_disks() {
  mkdir -p /mnt/ext4 /mnt/vfat
  local i=0
  until [ -e /dev/vdb ] || [ $i -ge 50 ]; do sleep 0.1; i=$((i + 1)); done
  mount -t ext4 /dev/vda /mnt/ext4 2>/dev/null
  mount -t vfat /dev/vdb /mnt/vfat 2>/dev/null
}

guest_setup() {
  local t0=$(cut -d' ' -f1 /proc/uptime)
  load_modules
  case $arch in
    x86_64) ln -sf /dev/ttyS1 /dev/vxvm-ctl ;;
    *) ln -sf /dev/hvc0 /dev/vxvm-ctl ;;
  esac
  if grep -q 'vxvm.devices=all' /proc/cmdline; then
    setup_panels
    setup_surface
    setup_sd
  fi
  setup_disks
  say "set up in $(awk -v a=$t0 '{print $1 - a}' /proc/uptime) s (uptime $(cut -d' ' -f1 /proc/uptime) s)"
}

run_scenario() {
  say "== $1"
  vxvm ask BEGIN "$1" >/dev/null
  local status=fail
  ( . /vx/lib.sh; [ -e /tmp/vxvm-cards ] && . /tmp/vxvm-cards; . "/vx/scenarios/$1.sh" )
  case $? in 0) status=pass ;; 77) status=skip ;; esac
  vxvm ask END "$1" $status >/dev/null
}

# -- For the scenarios ---------------------------------------------------

# The host's answer to a comparison: "same", or "differ ..." (printed).
expect_same() {
  local answer=$(vxvm ask "$@")
  [ "$answer" = same ] && return 0
  say "$*: $answer"
  return 1
}

check() { # description, then a command that must succeed
  local what=$1
  shift
  "$@" && return 0
  say "FAILED: $what"
  failed=1
  return 1
}
failed=0

# Runs the command until it succeeds, every tenth of a second, for at most
# N tenths; fails when it never did.
until_true() { # tenths of a second, command...
  local n=$1
  shift
  until "$@"; do
    n=$((n - 1))
    [ $n -gt 0 ] || return 1
    sleep 0.1
  done
}

# Logs what the gadget's port DEV receives into FILE (one message a line) in
# the background, as $listener; returns once the port is open.
listen_on() { # dev, file
  rm -f "$2"
  vxvm listen "$1" "$2" &
  listener=$!
  until_true 100 [ -e "$2" ]
}

not_grep() { ! grep -q "$@"; }
# The host's comparison found a difference (for frames that must change).
differs() { [ "$(vxvm ask "$@")" != same ]; }
