# vxboot sd-access: confirm on the real surface (push shares, turn
# declines); wait ended by a push while no computer has configured the
# device, and ending when the computer ejects the exported card (SCSI START
# STOP from the guest's host side empties the medium file).
panel panel0
gadget=/dev/snd/midiC${GADGET_CARD}D0
[ -e "$gadget" ] || { say "no surface gadget"; exit 1; }

answer_with() { # shot, step, sd-access arguments...
  local shot=$1 step=$2
  shift 2
  local listener
  listen_on $gadget /tmp/sysex
  vxvm hold $shot vxboot sd-access "$@" >/tmp/out 2>/tmp/err &
  local p=$!
  vxvm settle /tmp/sysex 400
  vxvm send $gadget $step
  wait $p
  status=$?
  kill $listener
}
answer_with sd-confirm-push "90 6F 7F" confirm
check "confirm: a push shares (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
check "confirm: the frame equals the kit's" expect_same KIT sd-confirm-push fb=320x240 --send=906F7F \
  vxboot sd-access confirm
answer_with sd-confirm-turn "B0 64 01" confirm
check "confirm: a turn declines (got $status)" [ $status -eq 1 ]

# No computer: dummy_udc keeps reporting "configured" once it was, even
# unbound, so the controller's state is what a real one reports without a
# cable; the medium and the surface are the real ones.
echo "not attached" >/tmp/no-host
answer_with sd-wait-push "90 6F 7F" wait $SD_LUN /tmp/no-host
check "wait without a computer: a push ends it (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
check "wait without a computer: the surface got its init" grep -qx "F0 47 7F 5C 42 00 00 F7" /tmp/sysex
check "wait without a computer: the frame equals the kit's" expect_same KIT sd-wait-push fb=320x240 \
  vxboot sd-access wait /dev/null /dev/null

i=0
until [ "$(cat $SD_UDC)" = configured ] && ls /dev/sd? >/dev/null 2>&1 || [ $i -ge 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
disk=$(ls /dev/sd? | head -n 1)
check "the card is exported: $(cat $SD_LUN) on $disk" [ -n "$(cat $SD_LUN)" ]
vxvm hold sd-wait vxboot sd-access wait $SD_LUN $SD_UDC >/tmp/out 2>/tmp/err &
p=$!
sleep 1
check "wait: still waiting before the eject" kill -0 $p
vxvm eject $disk
t=0
while kill -0 $p 2>/dev/null && [ $t -lt 50 ]; do sleep 0.1; t=$((t + 1)); done
kill $p 2>/dev/null
wait $p
status=$?
check "wait: ends with 0 on the eject (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
check "wait: the medium file is empty" [ -z "$(cat $SD_LUN)" ]
check "wait: the frame equals the kit's" expect_same KIT sd-wait fb=320x240 vxboot sd-access wait /dev/null /dev/null
echo /tmp/sd.img >$SD_LUN
exit $failed
