# The installed examples/boot.sh, run for real with the installed programs
# and menu key library: the splash, a pick through the USB MIDI surface,
# "started", a stand-in system that confirms itself with "ok" and runs a
# stand-in application with the menu key library preloaded, SHIFT+STOP held
# on the surface, and the menu back. Then two boots of a system that never
# confirms, each ended by a power cycle: the third boot preselects stock and
# shows the crash warning, as the kit draws it. On one guest (none of it
# depends on the kernel) the failure paths: a read-only state file system
# (two boots that start stock, with the reason on the panel), a busy card
# (not exported), SD card access through the script's own gadget with an
# eject, and power off from vxrecords.
panel panel0
gadget=/dev/snd/midiC${GADGET_CARD}D0
surface=/dev/snd/midiC${SURFACE_CARD}D0
[ -e "$gadget" ] && [ -e "$surface" ] || { say "no surface"; exit 1; }
bs=/tmp/bs
state=/mnt/vfat/boot-script.state
rm -rf $bs $state
mkdir -p $bs/sbin

# The card: the installed example, whose Loop Station gets the stand-in's
# start script, so that the catalogue and its frames are the kit's.
cp -r $AUTORUN $bs/autorun
cat >$bs/autorun/os/loopstation/autorun.sh <<EOF
#!/bin/sh
echo "system \$VXBOOT_ID \$VXBOOT_STATE \$LD_PRELOAD" >>$bs/trace
[ -e $bs/confirm ] && vxboot ok "\$VXBOOT_STATE" "\$VXBOOT_ID"
vxvm-app $surface plain 60 >>$bs/app 2>&1
echo "system ended" >>$bs/trace
EOF
printf '#!/bin/sh\necho stock >>%s/trace\n' $bs >$bs/stock
# boot.sh's vxboot and vxrecords: the installed ones, each call and its
# status logged; splash number N is screendumped as bs-splash-N when it
# exits, a pick or a confirmation notes how much the surface had received
# before it.
cat >$bs/sbin/vxboot <<EOF
#!/bin/sh
case "\$1 \${2:-}" in
"pick "*) echo "menu \$(wc -c <$bs/sysex)" >>$bs/trace ;;
"sd-access confirm") echo "confirm \$(wc -c <$bs/sysex)" >>$bs/trace ;;
"sd-access wait") echo "waiting" >>$bs/trace ;;
esac
if [ "\$1" = splash ]; then
  vxvm hold bs-splash-\$(cat $bs/trace 2>/dev/null | grep -c '^splash') /usr/sbin/vxboot "\$@"
else
  /usr/sbin/vxboot "\$@"
fi
status=\$?
echo "\$* -> \$status" >>$bs/trace
exit \$status
EOF
cat >$bs/sbin/vxrecords <<EOF
#!/bin/sh
echo "menu \$(wc -c <$bs/sysex)" >>$bs/trace
/usr/sbin/vxrecords "\$@"
status=\$?
echo "vxrecords \$* -> \$status" >>$bs/trace
exit \$status
EOF
printf '#!/bin/sh\necho poweroff >>%s/trace\n' $bs >$bs/poweroff
chmod 755 $bs/stock $bs/poweroff $bs/sbin/vxboot $bs/sbin/vxrecords

boot_sh() { # more VAR=value for the script
  env VX_AUTORUN=$bs/autorun VX_STATE=$state VX_SBIN=$bs/sbin VX_STOCK=$bs/stock VXBOOT_NOAUTO=1 "$@" \
    sh /usr/share/doc/vxboot/examples/boot.sh >>$bs/out 2>&1 &
  boot=$!
}
count() { grep -c "$1" "$2" 2>/dev/null; }
until_count() { # pattern, file, count: waits up to 10 s
  local i=0
  until [ "$(count "$1" "$2")" -ge "$3" ]; do
    [ $i -ge 100 ] && { say "no $3. '$1' in $2"; return 1; }
    sleep 0.1
    i=$((i + 1))
  done
}
# Waits until call number $2 of kind $1 (menu, confirm) has sent to the
# surface: its screen is on the panel.
surface_up() {
  until_count "^$1 " $bs/trace "$2" || return 1
  local before=$(grep "^$1 " $bs/trace | sed -n "$2p" | cut -d' ' -f2) i=0
  until [ "$(wc -c <$bs/sysex)" -gt "$before" ]; do
    [ $i -ge 100 ] && { say "$1 $2 sent nothing"; return 1; }
    sleep 0.1
    i=$((i + 1))
  done
  vxvm settle $bs/sysex 400
}
menu_up() { surface_up menu "$1"; }
notes="37 36 42 82 40 38 46 44 48 47 45 43 49 55 51 53"
pad_of() { # the pad that selects entry id $1
  local i=$(vxboot list $bs/autorun /tmp/none | cut -c3- | cut -d' ' -f1 | grep -nx "$1" | cut -d: -f1)
  printf '99 %02X 7F' "$(echo $notes | cut -d' ' -f$i)"
}
state_is() { [ "$(tr '\n' ' ' <$state)" = "$1" ]; }
menu_frame() { # shot name, state text ('|' for newlines): the waiting menu equals the kit's
  vxvm ask SHOT $1 $VXVM_PANEL >/dev/null
  expect_same KIT $1 fb=320x240 --env=VXBOOT_NOAUTO=1 --state="$2" --send= --term --status=2 \
    vxboot pick @AUTORUN@ @STATE@
}
push="90 6F 7F"
next_splash() { cat $bs/trace | grep -c '^splash'; }
reason_is() { # shot, devices, reason: the panel shows the reason alone, as the kit draws it
  expect_same KIT $1 $2 vxboot splash @EMPTY@ "$(echo "$3" | sed 's/ /%20/g')"
}

# -- The state file system read-only: the start cannot be recorded, so it
#    is not made. Two boots, each ends in stock with the reason shown.
read_only_boots() {
  local before=$(cat $state) b shot
  mount -o remount,ro /mnt/vfat
  for b in 1 2; do
    shot=$(($(next_splash) + 1))
    boot_sh
    menus=$((menus + 1))
    check "read-only $b: the menu comes up" menu_up $menus
    vxvm send $gadget $(pad_of loopstation)
    vxvm send $gadget $push
    wait $boot
    check "read-only $b: the start was refused: $(tail -n 4 $bs/trace | tr "\n" ";")" \
      [ "$(tail -n 4 $bs/trace | head -n 1)" = "started $state loopstation -> 1" ]
    check "read-only $b: stock started" [ "$(tail -n 1 $bs/trace)" = stock ]
    check "read-only $b: the reason on the panel, as the kit's" \
      reason_is bs-splash-$shot fb=320x240 "Boot state not saved: starting stock"
  done
  mount -o remount,rw /mnt/vfat
  check "read-only: the state is as before" [ "$(cat $state)" = "$before" ]
  check "read-only: the system never ran" [ "$(count ready $bs/app)" -eq 3 ]
}

# -- SD card access on a panel without fbdev (the entry is offered there),
#    the card being the vfat disk that holds the state file: first held
#    busy, then shared through the script's own gadget (the stage's gadget
#    steps aside from the second controller) and ejected by the computer.
sd_card_access() {
  local sd="VX_SD_DEVICE=/dev/vdb VX_SD_MOUNT=/mnt/vfat VX_UDC=dummy_udc.1" shot i disk
  local lun=$G/vx-sd/functions/mass_storage.0/lun.0/file
  panel panel2
  echo "" >$G/sd/UDC
  (cd /mnt/vfat && exec sleep 600) &
  local holder=$!
  shot=$(($(next_splash) + 1))
  boot_sh $sd
  menus=$((menus + 1))
  check "busy card: the menu comes up" menu_up $menus
  vxvm send $gadget $(pad_of sd-access)
  vxvm send $gadget $push
  check "busy card: asked" surface_up confirm 1
  vxvm send $gadget $push
  menus=$((menus + 1))
  check "busy card: the menu comes back" menu_up $menus
  check "busy card: not exported" not_grep "^waiting" $bs/trace
  check "busy card: still mounted" grep -q "^/dev/vdb /mnt/vfat " /proc/mounts
  check "busy card: the reason on the panel, as the kit's" \
    reason_is bs-splash-$shot drm=320x240 "SD card in use, not shared"
  kill $holder
  wait $holder 2>/dev/null

  vxvm send $gadget $(pad_of sd-access)
  vxvm send $gadget $push
  check "share: asked" surface_up confirm 2
  vxvm send $gadget $push
  check "share: waiting for the eject" until_count "^waiting" $bs/trace 1
  i=0
  until [ "$(cat $lun 2>/dev/null)" = /dev/vdb ] && disk=$(ls /dev/sd? 2>/dev/null | head -n 1) &&
    [ -n "$disk" ] || [ $i -ge 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  check "share: the script's gadget exports the card: $(cat $lun) on $disk" [ "$(cat $lun)" = /dev/vdb ]
  check "share: its LUN is removable, its controller bound" \
    [ "$(cat ${lun%/file}/removable) $(cat $G/vx-sd/UDC)" = "1 dummy_udc.1" ]
  check "share: the card is not mounted meanwhile" not_grep "^/dev/vdb " /proc/mounts
  # The first command after the medium came meets its unit attention.
  i=0
  until vxvm eject $disk 2>/dev/null || [ $i -ge 5 ]; do i=$((i + 1)); done
  menus=$((menus + 1))
  check "share: the menu comes back after the eject" menu_up $menus
  check "share: the wait ended with 0" grep -qx "sd-access wait $lun /sys/class/udc/dummy_udc.1/state -> 0" $bs/trace
  check "share: the card is mounted again" grep -q "^/dev/vdb /mnt/vfat " /proc/mounts
  vxvm send $gadget $(pad_of stock)
  vxvm send $gadget $push
  wait $boot
  echo "" >$G/vx-sd/UDC
  echo dummy_udc.1 >$G/sd/UDC
}

# -- vxrecords' power off: boot.sh runs its power-off command and ends.
records_power_off() {
  if [ "$arch" = x86_64 ]; then
    vxvm pwrkey >/tmp/pwrkey &
    local pwrkey=$!
    vxvm wait-for /tmp/pwrkey ready 5000
  fi
  boot_sh VX_MENU=vxrecords VX_POWEROFF=$bs/poweroff
  menus=$((menus + 1))
  check "power off: the records menu comes up" menu_up $menus
  if [ "$arch" = x86_64 ]; then kill -USR1 $pwrkey; else vxvm ask POWERDOWN >/dev/null; fi
  sleep 1
  vxvm send $gadget 90 0E 7F
  wait $boot
  local status=$?
  check "power off: boot.sh ended with 0 (got $status)" [ $status -eq 0 ]
  check "power off: after the menu's 3, poweroff ran: $(tail -n 2 $bs/trace | tr "\n" ";")" \
    [ "$(tail -n 2 $bs/trace | tr "\n" ";")" = "vxrecords pick $bs/autorun $state -> 3;poweroff;" ]
  [ -n "${pwrkey:-}" ] && kill $pwrkey
}

failure_paths() {
  # On the guest with the shortest boot of the stage.
  [ "$arch-$kernel" = x86_64-6.1 ] || return 0
  : >$bs/out
  read_only_boots
  sd_card_access
  records_power_off
}

listen_on $gadget $bs/sysex

# -- A boot whose system comes up.
touch $bs/confirm
boot_sh
check "boot 1: the menu comes up" menu_up 1
check "boot 1: splash drawn title first: $(grep splash $bs/trace)" grep -qx 'splash boot menu Starting -> 0' $bs/trace
check "boot 1: the splash equals the kit's" expect_same KIT bs-splash-0 fb=320x240 vxboot splash boot%20menu Starting
vxvm send $gadget $(pad_of loopstation)
vxvm send $gadget $push
check "boot 1: the system's application runs" until_count ready $bs/app 1
check "boot 1: started recorded: $(cat $bs/trace)" grep -qx "started $state loopstation -> 0" $bs/trace
check "boot 1: the system got the state file, its id and the menu key library" \
  grep -qx "system loopstation $state /usr/lib/vxboot/libvx-menukey.so" $bs/trace
check "boot 1: the system's ok cleared the pending start: $(tr "\n" " " <$state)" state_is "last=loopstation pending= crashes=0 "
vxvm send $gadget 90 31 7F 90 51 7F # SHIFT and STOP held
check "boot 1: SHIFT+STOP brings the menu back" menu_up 2
vxvm send $gadget 80 31 00 80 51 00
check "boot 1: the system ended" grep -qx "system ended" $bs/trace
check "boot 1: the menu back equals the kit's" menu_frame bs-back "last=loopstation|pending=|crashes=0"
vxvm send $gadget $(pad_of stock)
vxvm send $gadget $push
wait $boot
check "boot 1: stock started: $(tail -n 2 $bs/trace)" grep -qx stock $bs/trace

# -- Two boots of a system that hangs before its ok: power cycled.
rm $bs/confirm
for b in 2 3; do
  boot_sh
  check "boot $b: the menu comes up" menu_up $((b + 1))
  vxvm send $gadget $(pad_of loopstation)
  vxvm send $gadget $push
  check "boot $b: the system's application runs" until_count ready $bs/app $b
  kill -9 $boot $(pidof vxvm-app)
  wait $boot 2>/dev/null
  check "boot $b: started $((b - 1)) times without ok: $(tr "\n" " " <$state)" \
    state_is "last=loopstation pending=loopstation crashes=$((b - 1)) "
done

# -- The third boot: stock preselected, with the crash warning.
boot_sh
check "boot 4: the menu comes up" menu_up 5
check "boot 4: stock preselected with the crash warning, as the kit's" \
  menu_frame bs-crash "last=loopstation|pending=loopstation|crashes=2"
vxvm send $gadget $push
wait $boot
check "boot 4: stock started: $(tr "\n" " " <$state)" state_is "last=stock pending= crashes=0 "
check "boot.sh said nothing but the picks' lines: $(grep -v '^vxboot: \(chose\|input\)' $bs/out)" \
  not_grep -v '^vxboot: \(chose\|input\)' $bs/out
menus=5
failure_paths
[ $failed -eq 0 ] || say "trace: $(tr "\n" ";" <$bs/trace)"
kill $listener
exit $failed
