# A pin across a power cut and "vxboot next" across a reboot, on the guest
# that run.sh gave the boots of pin-step (others skip): those boots' log
# must be clean and complete; this boot, after the reboot that followed
# "vxboot next ... vx-fx", opens on vx-fx once, and after its start on the
# pinned Ekko again.
state=/mnt/vfat/pin.state log=/mnt/vfat/pin-steps
[ -e $log ] || { say "no pin-step boots on this guest"; exit 77; }
panel panel0
check "the boots before: $(tr '\n' ';' <$log)" \
  [ "$(grep -c FAILED $log) $(grep -c done $log)" = "0 2" ]
first_line() { sed -n 1p; }
chose=$(VXBOOT_TIMEOUT=1 vxboot pick $AUTORUN $state 2>/dev/null | first_line)
check "after the reboot the menu opens on the next entry (chose $chose)" [ "$chose" = vx-fx ]
vxboot started $state vx-fx
check "its start used it up: $(tr '\n' ' ' <$state)" not_grep '^next=' $state
chose=$(VXBOOT_TIMEOUT=1 vxboot pick $AUTORUN $state 2>/dev/null | first_line)
check "once: then on the pinned entry again (chose $chose)" [ "$chose" = ekko ]
rm -f $state $log
exit $failed
