# vx-menukey in a stand-in application on the real raw MIDI node: SHIFT and
# STOP held start the return script, with the application reading plain
# bytes, framed records after declaring protocol 2.0.2, and asking for
# framing without declaring it (which the kernel ignores); the application
# sees no signal and no child of the script's start.
gadget=/dev/snd/midiC${GADGET_CARD}D0
surface=/dev/snd/midiC${SURFACE_CARD}D0
[ -e "$gadget" ] && [ -e "$surface" ] || { say "no surface"; exit 1; }
cat >/tmp/back.sh <<'BACK'
echo "$1" >/tmp/back.out
BACK
for mode in plain framed framed-undeclared; do
  rm -f /tmp/back.out /tmp/app
  LD_PRELOAD=/usr/lib/vxboot/libvx-menukey.so VXMK_BACK=/tmp/back.sh VXMK_HOLD_MS=300 \
    vxvm-app $surface $mode 2 >/tmp/app 2>&1 &
  app=$!
  vxvm wait-for /tmp/app ready 5000
  vxvm send $gadget 90 31 7F 90 51 7F
  vxvm wait-for /tmp/back.out "$app" 3000
  check "$mode: the return script ran with the application's pid" [ "$(cat /tmp/back.out 2>/dev/null)" = "$app" ]
  vxvm send $gadget 80 31 00 80 51 00
  wait $app
  say "$mode: $(grep "app: read " /tmp/app)"
  check "$mode: the application saw no signal, no EINTR and no child of the start: $(grep SIGCHLD /tmp/app)" \
    grep -q "app: 0 SIGCHLD, 0 EINTR, 0 children reaped" /tmp/app
  case $mode in
    framed) check "framed: the kernel delivered records" grep -q ' [1-9][0-9]* framed records' /tmp/app ;;
    *) check "$mode: the kernel delivered plain bytes" grep -q ' 0 framed records' /tmp/app ;;
  esac
done
exit $failed
