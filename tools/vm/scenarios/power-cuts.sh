# After the power cuts of run.sh: the state left by the last cut is the one
# allowed, and no earlier boot found anything else.
found() { if [ -s "$1" ]; then tr "\\n" "|" <"$1"; elif [ -e "$1" ]; then echo empty; else echo -; fi; }
for fs in ext4 vfat; do
  check "$fs: the state after the last cut" [ "$(vxvm ask CUTSTATE $fs "$(found /mnt/$fs/state)")" = ok ]
done
report=$(vxvm ask CUTREPORT)
say "power cuts: $report"
vxvm ask NOTE "$report" >/dev/null
check "every boot after a cut found the old or the new state" [ "${report%% *}" = ok ]
exit $failed
