# The surface gadget unbound and bound again while each menu waits for it
# (vxboot pick without countdown, vxrecords pick, sd-access confirm): the
# menu stays on the panel while the surface is gone, takes little CPU time,
# and once the surface is back it gets the initialisation message and the
# pad lights again and a push chooses.
panel panel0
gadget=/dev/snd/midiC${GADGET_CARD}D0
[ -e "$gadget" ] || { say "no surface gadget"; exit 1; }

lines() { [ -e /tmp/sysex ] && wc -l </tmp/sysex || echo 0; }
surface_listed() { grep -q 'Control Surface' /proc/asound/cards; }
cpu_ticks() { awk '{print $14 + $15}' /proc/$1/stat; }

# Runs PROGRAM, waits for its MESSAGES messages, sends STEP (a turn, which
# relights the 16 pads), takes screendump NAME-before, unbinds the
# gadget for a second, takes screendump NAME-gone (the same), binds it
# again, waits for the MESSAGES messages of the return and pushes; leaves
# the status in $status, the number of messages before the unbind in
# $before and the messages from the return on in /tmp/back.
gone_and_back() { # name, messages, env, step, program...
  local name=$1 messages=$2 env=$3 step=$4
  shift 4
  rm -f /tmp/state
  local listener
  listen_on $gadget /tmp/sysex
  env $env vxvm hold $name-end "$@" >/tmp/out 2>/tmp/err &
  local p=$!
  # Counted, not timed: on a loaded host the answer to the step can take
  # longer than any quiet spell, and pads sent during the unbind are lost.
  check "$name: $messages messages at the start" until_true 100 eval '[ $(lines) -ge $messages ]'
  if [ -n "$step" ]; then
    vxvm send $gadget $step
    check "$name: the pads of the step" until_true 100 eval '[ $(lines) -ge $((messages + 16)) ]'
  fi
  vxvm settle /tmp/sysex 300
  local pid=$(pidof ${1##*/})
  before=$(lines)
  local cpu=$(cpu_ticks $pid)
  vxvm ask SHOT $name-before $VXVM_PANEL >/dev/null
  echo "" >$G/surface/UDC
  check "$name: the surface card goes" until_true 50 eval '! surface_listed'
  sleep 1
  vxvm ask SHOT $name-gone $VXVM_PANEL >/dev/null
  gone_ticks=$(($(cpu_ticks $pid) - cpu))
  echo dummy_udc.0 >$G/surface/UDC
  check "$name: the surface card is back" until_true 100 surface_listed
  check "$name: $messages messages after the return ($(cat /tmp/err))" \
    until_true 100 eval '[ $(lines) -ge $((before + messages)) ]'
  sleep 0.3 # nothing more should follow
  tail -n +$((before + 1)) /tmp/sysex >/tmp/back
  vxvm send $gadget 90 6F 7F
  wait $p
  status=$?
  kill $listener
  wait $listener 2>/dev/null
  say "$name: $gone_ticks ticks of CPU time in 1 s without the surface"
  check "$name: little CPU time while the surface was gone ($gone_ticks ticks)" [ "$gone_ticks" -le 5 ]
  check "$name: exits 0 (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
  check "$name: the screen stays while the surface is gone" expect_same SAME $name-before $name-gone
}

# The messages of the return on one line, for the report.
back_line() { tr '\n' '|' </tmp/back; }

# The init message, then the 16 pads as they were lit before the surface
# went (the group after the turn), with pad 1 selected in colour $1.
pads_again() { # selected colour
  [ "$(cat /tmp/back)" = "$(echo 'F0 47 7F 5C 42 00 00 F7'; head -n $before /tmp/sysex | tail -n 16)" ] &&
    grep -qx "F0 47 7F 5C 65 00 04 01 $1 F7" /tmp/back
}

gone_and_back boot-return 17 VXBOOT_NOAUTO=1 "B0 64 01" vxboot pick $AUTORUN /tmp/state
check "vxboot: the menu of the turn, as the kit's" expect_same KIT boot-return-gone fb=320x240 \
  --env=VXBOOT_NOAUTO=1 --send=B06401 --term --status=2 vxboot pick @AUTORUN@ @STATE@
check "vxboot: init and the pads of the selection again: $(back_line)" pads_again "7F 5C 06"
check "vxboot: the push chooses the selection, as the kit's" expect_same KIT boot-return-end fb=320x240 \
  --env=VXBOOT_NOAUTO=1 --send=B06401 --send=906F7F vxboot pick @AUTORUN@ @STATE@
check "vxboot: reports both: $(cat /tmp/err)" grep -q "surface back" /tmp/err

gone_and_back records-return 17 VXBOOT_NOAUTO=1 "B0 64 01" vxrecords pick $AUTORUN /tmp/state
check "vxrecords: init and the pads of the selection again: $(back_line)" pads_again "7F 08 0A"
check "vxrecords: the push chooses the selection, as the kit's" expect_same KIT records-return-end fb=320x240 \
  --env=VXBOOT_NOAUTO=1 --send=B06401 --send=906F7F vxrecords pick @AUTORUN@ @STATE@

gone_and_back confirm-return 1 "" "" vxboot sd-access confirm
check "confirm: init again: $(back_line)" [ "$(cat /tmp/back)" = "F0 47 7F 5C 42 00 00 F7" ]
exit $failed
