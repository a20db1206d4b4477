# vxrecords pick: the power key (a uinput "pwrkey" on x86-64, the virt
# board's gpio-keys pressed by QMP system_powerdown on aarch64) opens the
# question and B3 exits 3; the "rvn-os" frame stays after exit where the
# kernel has CLOSEFB (6.12; judged on virtio-gpu, since bochs keeps stale
# video memory anyway), and 6.1 prints the fallback line. SIGHUP leaves the
# pads dark. Later starts take the artwork from the cache file that the
# first left on a FAT card, without rewriting it, and show the same frame.
panel panel2
gadget=/dev/snd/midiC${GADGET_CARD}D0
[ -e "$gadget" ] || { say "no surface gadget"; exit 1; }

# The artwork cache on a FAT card, as on the device: the examples copied
# there; the first start writes it, the next ones take it as it is, also
# after the card was mounted again (FAT numbers its inodes anew each time).
mount -o remount,rw /mnt/vfat
card=/mnt/vfat/records-autorun
cache=$card/vxrecords-art.cache
rm -rf $card /tmp/state
cp -r $AUTORUN $card
cache_start() { # shot
  VXBOOT_NOAUTO=1 vxrecords pick $card /tmp/state >/tmp/out 2>/tmp/err &
  local p=$!
  for i in $(seq 300); do [ -f "$cache" ] && break; sleep 0.1; done
  sleep 2
  vxvm ask SHOT $1 $VXVM_PANEL >/dev/null
  kill $p
  wait $p
}
cache_start records-cache-cold
check "cache: written by the first start ($(cat /tmp/err))" [ -f "$cache" ]
written=$(md5sum <"$cache")
cache_start records-cache-warm
umount /mnt/vfat && mount -t vfat /dev/vdb /mnt/vfat
cache_start records-cache-remounted
check "cache: the later starts kept the file" [ "$(md5sum <"$cache")" = "$written" ]
for shot in records-cache-warm records-cache-remounted; do
  check "cache: $shot shows the first start's frame" expect_same SAME records-cache-cold $shot
done
rm -rf $card

# Starts vxrecords pick without a countdown, with the gadget's side logged
# in /tmp/sysex; leaves $pick and $listener, returns once the lights settled.
start_listened_pick() {
  rm -f /tmp/state
  listen_on $gadget /tmp/sysex
  VXBOOT_NOAUTO=1 vxrecords pick $AUTORUN /tmp/state >/tmp/out 2>/tmp/err &
  pick=$!
  vxvm settle /tmp/sysex 600
}

press_power() {
  if [ "$arch" = x86_64 ]; then kill -USR1 $pwrkey; else vxvm ask POWERDOWN >/dev/null; fi
}

if [ "$arch" = x86_64 ]; then
  vxvm pwrkey >/tmp/pwrkey &
  pwrkey=$!
  vxvm wait-for /tmp/pwrkey ready 5000
fi

start_listened_pick
press_power
sleep 1
vxvm ask SHOT records-question $VXVM_PANEL >/dev/null
vxvm send $gadget 90 0E 7F
wait $pick
status=$?
kill $listener
check "power off: exits 3 (got $status: $(cat /tmp/err))" [ $status -eq 3 ]
check "power off: nothing on stdout" [ ! -s /tmp/out ]
check "power off: the key was found" not_grep "no power key found" /tmp/err
check "power off: reported" grep -qx "vxrecords: power off" /tmp/err
[ -n "${pwrkey:-}" ] && kill $pwrkey

# SIGHUP, as a closed session sends it: exit 2, every pad off.
start_listened_pick
kill -HUP $pick
wait $pick
status=$?
vxvm settle /tmp/sysex 500
kill $listener
check "SIGHUP: exits 2 (got $status: $(cat /tmp/err))" [ $status -eq 2 ]
check "SIGHUP: the last 16 messages switch every pad off" \
  [ "$(tail -n 16 /tmp/sysex | grep -c '^F0 47 7F 5C 65 00 04 .. 00 00 00 F7$')" -eq 16 ]

# The rvn-os entry, chosen by the countdown.
rm -f /tmp/state
vxboot started /tmp/state rvn-os
VXBOOT_TIMEOUT=1 vxvm hold records-rvn-last vxrecords pick $AUTORUN /tmp/state >/tmp/out 2>/tmp/err
status=$?
sleep 0.5
vxvm ask SHOT records-rvn-after $VXVM_PANEL >/dev/null
check "rvn-os: exits 0 (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
check "rvn-os: chosen" [ "$(sed -n 1p /tmp/out)" = rvn-os ]
check "rvn-os: the loading frame equals the kit's" expect_same KIT records-rvn-last drm=320x240 \
  --env=VXBOOT_TIMEOUT=1 --send= --state="$(tr '\n' '|' </tmp/state)" vxrecords pick @AUTORUN@ @STATE@
if [ "$kernel" = 6.1 ]; then
  check "rvn-os on 6.1: the fallback line: $(cat /tmp/err)" grep -q "^drm keep startup frame: " /tmp/err
else
  check "rvn-os on 6.12: frame retained: $(cat /tmp/err)" \
    grep -qx "vxrecords: retained the R.V.N Pro startup frame" /tmp/err
  [ "$arch" = aarch64 ] &&
    check "rvn-os on 6.12 virtio-gpu: the panel keeps the last frame" expect_same SAME records-rvn-last records-rvn-after
fi
exit $failed
