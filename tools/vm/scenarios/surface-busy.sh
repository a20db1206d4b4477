# vxboot surface-busy names the process that holds the real surface node.
surface=/dev/snd/midiC${SURFACE_CARD}D0
[ -e "$surface" ] || { say "no surface"; exit 1; }
vxboot surface-busy >/tmp/out
status=$?
check "nobody holds the surface: exit 1 (got $status: $(cat /tmp/out))" [ $status -eq 1 ]
rm -f /tmp/app # a "ready" of an earlier scenario's application must not count
vxvm-app $surface plain 3 >/tmp/app &
holder=$!
vxvm wait-for /tmp/app ready 5000
vxboot surface-busy >/tmp/out
status=$?
check "held: exit 0 (got $status)" [ $status -eq 0 ]
check "held: names the holder: $(cat /tmp/out)" [ "$(cat /tmp/out)" = "$holder vxvm-app" ]
wait $holder
exit $failed
