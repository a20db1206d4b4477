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
export PATH=/vx/bin:/bin
exec </dev/console >/dev/console 2>&1

. /vx/lib.sh
guest_setup
for s in $(sed -n 's/.*vxvm.scenarios=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' '); do
  run_scenario "$s"
done
vxvm ask DONE >/dev/null
poweroff -f
