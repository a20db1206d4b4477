# The installed examples/boot.sh, run for real with the installed programs
# and menu key library: the splash, a pick through the USB MIDI surface,
# "started", a stand-in system that confirms itself with "ok" and runs a
# stand-in application with the menu key library preloaded, SHIFT+STOP held
# on the surface, and the menu back. Then two boots of a system that never
# confirms, each ended by a power cycle: the third boot preselects stock and
# shows the crash warning, as the kit draws it.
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
# boot.sh's vxboot: the installed one, each call and its status logged; the
# first splash is screendumped as it exits, a pick notes how much the
# surface had received before it.
cat >$bs/sbin/vxboot <<EOF
#!/bin/sh
[ "\$1" = pick ] && echo "menu \$(wc -c <$bs/sysex)" >>$bs/trace
if [ "\$1" = splash ] && ! grep -q '^splash' $bs/trace 2>/dev/null; then
  vxvm hold bs-splash /usr/sbin/vxboot "\$@"
else
  /usr/sbin/vxboot "\$@"
fi
status=\$?
echo "\$* -> \$status" >>$bs/trace
exit \$status
EOF
chmod 755 $bs/stock $bs/sbin/vxboot

boot_sh() {
  VX_AUTORUN=$bs/autorun VX_STATE=$state VX_SBIN=$bs/sbin VX_STOCK=$bs/stock VXBOOT_NOAUTO=1 \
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
# Waits until pick number $1 has lit the pads: its menu is on the panel.
menu_up() {
  until_count "^menu " $bs/trace "$1" || return 1
  local before=$(grep "^menu " $bs/trace | sed -n "$1p" | cut -d' ' -f2) i=0
  until [ "$(wc -c <$bs/sysex)" -gt "$before" ]; do
    [ $i -ge 100 ] && { say "pick $1 sent nothing"; return 1; }
    sleep 0.1
    i=$((i + 1))
  done
  vxvm settle $bs/sysex 400
}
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

: >$bs/sysex
vxvm listen $gadget $bs/sysex &
listener=$!

# -- A boot whose system comes up.
touch $bs/confirm
boot_sh
check "boot 1: the menu comes up" menu_up 1
check "boot 1: splash drawn title first: $(grep splash $bs/trace)" grep -qx 'splash boot menu Starting -> 0' $bs/trace
check "boot 1: the splash equals the kit's" expect_same KIT bs-splash fb=320x240 vxboot splash boot%20menu Starting
vxvm send $gadget $(pad_of loopstation)
vxvm send $gadget $push
check "boot 1: the system's application runs" until_count ready $bs/app 1
check "boot 1: started recorded: $(cat $bs/trace)" grep -qx "started $state loopstation -> 0" $bs/trace
check "boot 1: the system got the state file, its id and the menu key library" \
  grep -qx "system loopstation $state /usr/lib/libvx-menukey.so" $bs/trace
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
[ $failed -eq 0 ] || say "trace: $(tr "\n" ";" <$bs/trace)"
kill $listener
exit $failed
