# The kernel's framebuffer console bound to the fbdev panel, as many firmware
# images leave it. While vxboot pick shows its menu, console text and the
# blinking cursor stay off the panel (screendumps equal the menu without a
# console); after pick exits the console draws again; after splash the
# splash stays on the panel whatever is written to the console.
panel panel0
gadget=/dev/snd/midiC${GADGET_CARD}D0
[ -e "$gadget" ] || { say "no surface gadget"; exit 1; }
vtcon=
for v in /sys/class/vtconsole/vtcon*; do
  grep -q 'frame buffer' "$v/name" && vtcon=$v
done
[ -n "$vtcon" ] || { say "no framebuffer console in this kernel"; exit 1; }

scribble() { # console text, and time for the cursor to blink over it
  printf 'console text over the menu %s\n' "$1" >/dev/tty1
  sleep 0.7
}

# Runs vxboot pick until a screendump NAME of its menu was taken, then ends
# it with SIGTERM; $1 is what to do while the menu is up.
menu_shot() { # name, action
  rm -f /tmp/state
  local listener
  listen_on $gadget /tmp/sysex
  VXBOOT_NOAUTO=1 vxboot pick $AUTORUN /tmp/state >/dev/null 2>/tmp/err &
  local pick=$!
  vxvm settle /tmp/sysex 600
  $2 "$1"
  vxvm ask SHOT "$1" $VXVM_PANEL >/dev/null
  kill -TERM $pick
  wait $pick
  status=$?
  kill $listener
  wait $listener 2>/dev/null
}

# The terminal in text mode, as the kernel boots it (a splash before may
# have left it in graphics mode, as it should).
vxvm kdmode text
menu_shot console-unbound true
echo 1 >"$vtcon/bind"
menu_shot console-bound scribble
check "pick with the console bound: exits 2 on SIGTERM (got $status: $(cat /tmp/err))" [ $status -eq 2 ]
check "pick with the console bound: no console pixels on the menu" \
  expect_same SAME console-unbound console-bound
scribble after-pick
vxvm ask SHOT console-after-pick $VXVM_PANEL >/dev/null
check "after pick the console draws on the panel again" differs SAME console-unbound console-after-pick

vxvm hold console-splash vxboot splash Hello Starting 2>/tmp/err
status=$?
check "splash with the console bound: exits 0 (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
scribble after-splash
vxvm ask SHOT console-after-splash $VXVM_PANEL >/dev/null
check "after splash the splash stays on the panel" expect_same SAME console-splash console-after-splash

echo 0 >"$vtcon/bind"
exit $failed
