# The boots before pin-boots' (run.sh gives one guest two of them, with the
# devices): the first pins Ekko with SHIFT and a push on the USB surface
# and has the power cut while the menu still shows; the second finds the
# pin, sees the countdown start Ekko, and leaves "vxboot next ... vx-fx"
# for the boot after it. What each found goes into a log on the disk,
# which pin-boots reports.
panel panel0
gadget=/dev/snd/midiC${GADGET_CARD}D0
state=/mnt/vfat/pin.state log=/mnt/vfat/pin-steps
note() { echo "$*" >>$log; sync; }
check() { # description, then a command that must succeed
  local what=$1
  shift
  "$@" || { note "FAILED: $what"; failed=1; }
}
first_line() { sed -n 1p; }
pinned() { grep -qx pin=ekko $state 2>/dev/null; }

if [ ! -e $log ]; then
  rm -f $state
  note "step 1"
  listen_on $gadget /tmp/sysex
  VXBOOT_NOAUTO=1 vxboot pick $AUTORUN $state >/dev/null 2>&1 &
  vxvm settle /tmp/sysex 600
  vxvm send $gadget B0 64 01 B0 64 01 # to Ekko, the third entry
  vxvm send $gadget 90 31 7F 90 6F 7F # SHIFT held, a push
  i=0
  until pinned || [ $i -ge 50 ]; do sleep 0.1; i=$((i + 1)); done
  check "the pin made on the surface is saved: $(tr '\n' ' ' <$state)" pinned
  note "step 1 done"
  vxvm ask POWERCUT # the menu still shows
  sleep 60
fi
note "step 2"
check "the pin survived the power cut: $(tr '\n' ' ' <$state)" pinned
check "vxboot list marks ekko and names the pin" \
  sh -c "vxboot list $AUTORUN $state | grep -q '^\* ekko ' && vxboot list $AUTORUN $state | grep -qx 'pinned: ekko'"
chose=$(VXBOOT_TIMEOUT=1 vxboot pick $AUTORUN $state 2>/dev/null | first_line)
check "the countdown starts the pinned entry (chose $chose)" [ "$chose" = ekko ]
vxboot started $state ekko && vxboot ok $state ekko
check "restart into vx-fx: vxboot next" vxboot next $state vx-fx
note "step 2 done"
exit $failed
