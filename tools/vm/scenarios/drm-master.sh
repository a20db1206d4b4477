# A second program holding DRM master: held briefly, the splash waits and
# succeeds silently; held for good, it fails that card with "drm set master".
panel panel2
# Each holder's file goes first: the shell truncates it only in the child,
# and a "ready" left from before would not wait for the new holder.
rm -f /tmp/master
vxvm master /dev/dri/card2 >/tmp/master &
holder=$!
vxvm wait-for /tmp/master ready 5000
(sleep 0.4; kill $holder) &
vxboot splash Held Briefly 2>/tmp/err
status=$?
check "briefly held: exits 0 (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
check "briefly held: no master message" not_grep "set master" /tmp/err
wait

rm -f /tmp/master
vxvm master /dev/dri/card2 >/tmp/master &
holder=$!
vxvm wait-for /tmp/master ready 5000
vxboot splash Held Always 2>/tmp/err
status=$?
kill $holder
check "held: exits 2 (got $status)" [ $status -eq 2 ]
check "held: the set master line: $(cat /tmp/err)" grep -qx "drm set master: Device or resource busy" /tmp/err
check "held: no usable card" grep -qx "No usable MPC panel on DRM cards" /tmp/err
exit $failed
