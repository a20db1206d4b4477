#!/bin/sh
# /init of the test guests: loads the modules, sets up the real devices that
# the programs meet on the device (panels, the USB MIDI control surface, the
# SD card export, the power key, the boot state disks), then runs the
# scenarios named on the kernel command line and tells the host driver how
# each one ended.
/bin/busybox mkdir -p /proc /sys /dev /tmp /run /mnt
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sys /sys
/bin/busybox mount -t devtmpfs dev /dev
/bin/busybox mount -t tmpfs tmp /tmp
/bin/busybox --install -s /bin
export PATH=/vx/bin:/usr/sbin:/bin
exec </dev/console >/dev/console 2>&1

. /vx/lib.sh
guest_setup
for s in $(sed -n 's/.*vxvm.scenarios=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' '); do
  run_scenario "$s"
done
if grep -q 'vxvm.shell' /proc/cmdline; then
  echo "vxvm: a shell; the scenarios are in /vx/scenarios (run one with: run_scenario NAME); exit powers off"
  echo '. /vx/lib.sh; [ -e /tmp/vxvm-cards ] && . /tmp/vxvm-cards' >/tmp/vxvm-profile
  ENV=/tmp/vxvm-profile setsid cttyhack sh -i
fi
vxvm ask DONE >/dev/null
poweroff -f
