# vxboot pick on the real USB MIDI surface (fbdev panel): turn, pad and push
# choose the entry; the pad lights read back from the gadget and the last
# frame equal the kit's; the countdown chooses; SIGTERM and SIGHUP leave the
# pads dark.
# Then a countdown on a DRM panel, whose redraws must not repeat an error.
panel panel0
gadget=/dev/snd/midiC${GADGET_CARD}D0
[ -e "$gadget" ] || { say "no surface gadget: $(cat /proc/asound/cards)"; exit 1; }

# The block that vxboot prints for entry $1 of the catalogue.
block_of() {
  local id=$(vxboot list $AUTORUN /tmp/none | sed -n "$(($1 + 1))p" | cut -c3- | cut -d' ' -f1)
  rm -f /tmp/st1
  vxboot started /tmp/st1 "$id"
  VXBOOT_HEADLESS=1 vxboot pick $AUTORUN /tmp/st1
}

# Runs vxboot pick with the surface steps given; leaves the messages that
# the gadget received in /tmp/sysex (one a line) and the exit status in $status.
pick_with() { # env, shot name, steps...
  local env=$1 shot=$2
  shift 2
  rm -f /tmp/state
  local listener
  listen_on $gadget /tmp/sysex
  env $env vxvm hold $shot vxboot pick $AUTORUN /tmp/state >/tmp/out 2>/tmp/err &
  local pick=$!
  vxvm settle /tmp/sysex 600
  for step in "$@"; do
    vxvm send $gadget $step
    vxvm settle /tmp/sysex 600
  done
  [ "$env" = VXBOOT_NOAUTO=1 ] && kill -${quit_signal:-TERM} $(pidof vxboot)
  wait $pick
  status=$?
  vxvm settle /tmp/sysex 500 # the last lights may still be on their way through USB
  kill $listener
  wait $listener 2>/dev/null
}
sysex_word() { tr -d ' ' </tmp/sysex | tr '\n' , | sed 's/,$//'; }

pick_with VXBOOT_TIMEOUT=30 pick-chosen "B0 64 01" "99 2A 7F" "90 6F 7F"
check "pick exits 0 (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
check "pick prints the block of entry 2" [ "$(cat /tmp/out)" = "$(block_of 2)" ]
check "pick reports the push: $(cat /tmp/err)" grep -qx "vxboot: chose $(sed -n 1p /tmp/out)" /tmp/err
check "lights and frame equal the kit's" expect_same KIT pick-chosen fb=320x240 --env=VXBOOT_TIMEOUT=30 \
  --send=B06401 --send=992A7F --send=906F7F --sysex=$(sysex_word) vxboot pick @AUTORUN@ @STATE@

pick_with VXBOOT_TIMEOUT=1 pick-countdown
check "countdown: exits 0 (got $status)" [ $status -eq 0 ]
check "countdown chooses the default" [ "$(cat /tmp/out)" = "$(VXBOOT_HEADLESS=1 vxboot pick $AUTORUN /tmp/none)" ]
check "countdown: reported as a timeout: $(cat /tmp/err)" grep -q "^vxboot: chose .* (timeout)$" /tmp/err
check "countdown: lights and frame equal the kit's" expect_same KIT pick-countdown fb=320x240 \
  --env=VXBOOT_TIMEOUT=1 --send= --sysex=$(sysex_word) vxboot pick @AUTORUN@ @STATE@

for quit_signal in TERM HUP; do
  pick_with VXBOOT_NOAUTO=1 pick-sig$quit_signal
  check "SIG$quit_signal: exits 2 (got $status)" [ $status -eq 2 ]
  check "SIG$quit_signal: nothing on stdout" [ ! -s /tmp/out ]
  check "SIG$quit_signal: the last 16 messages switch every pad off" \
    [ "$(tail -n 16 /tmp/sysex | grep -c '^F0 47 7F 5C 65 00 04 .. 00 00 00 F7$')" -eq 16 ]
done
unset quit_signal
# On a DRM panel the countdown redraws every second: a driver without
# DIRTYFB (bochs) may be mentioned once, not at every flush.
panel panel2
pick_with VXBOOT_TIMEOUT=3 pick-drm
check "DRM countdown: exits 0 (got $status)" [ $status -eq 0 ]
check "DRM countdown: at most one line about DIRTYFB: $(grep dirtyfb /tmp/err | sort | uniq -c)" \
  [ "$(grep -c dirtyfb /tmp/err)" -le 1 ]
exit $failed
