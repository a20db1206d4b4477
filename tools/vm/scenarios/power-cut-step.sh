# One power cut (run.sh boots a guest with this alone, VXVM_CUTS times): the
# state found on each disk must be the one before or after the last cut's
# command, and the new one when that command had returned with status 0. Then a random
# started or ok runs on both disks at once, and the host cuts the power:
# right after the commands return, or at a random moment while they run.
found() { if [ -s "$1" ]; then tr "\\n" "|" <"$1"; elif [ -e "$1" ]; then echo empty; else echo -; fi; }
ids="stock sys-a sys-b"
set -- $ids
for fs in ext4 vfat; do
  grep -q " /mnt/$fs " /proc/mounts || { say "/mnt/$fs is not mounted"; exit 1; }
  answer=$(vxvm ask CUTSTATE $fs "$(found /mnt/$fs/state)")
  [ "$answer" = ok ] || say "$fs: $(found /mnt/$fs/state) is not what the last cut allows"
done
case $((RANDOM % 3)) in 0) action=ok ;; *) action=started ;; esac
id=$(echo $ids | cut -d' ' -f$((RANDOM % 3 + 1)))
for fs in ext4 vfat; do
  rm -f /tmp/$fs.state
  [ -e /mnt/$fs/state ] && cp /mnt/$fs/state /tmp/$fs.state
  vxboot $action /tmp/$fs.state $id
  vxvm ask CUTARM $fs "$(found /mnt/$fs/state)" "$(found /tmp/$fs.state)" >/dev/null
done
vxvm ask CUTGO >/dev/null
vxboot $action /mnt/ext4/state $id &
ext4_pid=$!
vxboot $action /mnt/vfat/state $id &
vfat_pid=$!
# A call that failed said so; only one that exited 0 promises the new state.
ext4_status=0 vfat_status=0
wait $ext4_pid || ext4_status=$?
wait $vfat_pid || vfat_status=$?
vxvm ask CUT ext4=$ext4_status vfat=$vfat_status
sleep 60
