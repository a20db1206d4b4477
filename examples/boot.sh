#!/bin/sh
# A sample start-up script for the device: the boot flow with vxboot, from
# the splash to the started system and back to the menu. The defaults are
# the paths of the installed packages; adapt them to the firmware image, or
# set them in the environment:
#
#   VX_AUTORUN     the autorun directory on the card    (/media/sd/autorun)
#   VX_STATE       the boot state file                  (<autorun>/boot/vxboot.state)
#   VX_SBIN        where vxboot is installed            (/usr/sbin)
#   VX_MENU        the menu: vxboot or vxrecords        (vxboot)
#   VX_MENUKEY     the menu key library                 (/usr/lib/vxboot/libvx-menukey.so)
#   VX_RUN         a directory for the return script    (/run/vx-boot)
#   VX_STOCK       the stock system, run with exec      (/etc/init.d/stock-system)
#   VX_POWEROFF    what vxrecords' "power off" runs     (poweroff)
#   VX_SD_DEVICE   the card's partition                 (/dev/mmcblk0p1)
#   VX_SD_MOUNT    where it is mounted                  (/media/sd)
#   VX_GADGET      the card's USB gadget in configfs    (/sys/kernel/config/usb_gadget/vx-sd)
#   VX_UDC         the USB device controller            (ci_hdrc.0)
#
# The contract with a system's start script: it runs with sh, with the
# menu key library added to LD_PRELOAD, VX_SBIN at the head of PATH, and
#
#   VXBOOT_STATE   the boot state file
#   VXBOOT_ID      the identifier it was started as
#
# in its environment. Once the system is up it confirms itself with
#   vxboot ok "$VXBOOT_STATE" "$VXBOOT_ID"
# A system that is started twice without that makes the menu preselect the
# stock system, with a crash warning. When the start script ends, the menu
# comes back.
#
# Which entry the menu preselects is the menus' business, not this
# script's: the crash fallback, then a one-shot entry, then the pinned
# entry, then the entry started last. The user pins one with SHIFT and a
# push in the menu (or `vxboot pin "$VX_STATE" <id>`); a running system
# offers "restart into X" with
#   vxboot next "$VXBOOT_STATE" X
# and ends. The `started` below uses a one-shot entry up before the system
# runs, so a system that crashes brings back the usual default, and a
# pinned system that fails twice stops being preselected until it is
# confirmed or pinned again: no boot loop either way.
set -u

AUTORUN=${VX_AUTORUN:-/media/sd/autorun}
STATE=${VX_STATE:-$AUTORUN/boot/vxboot.state}
SBIN=${VX_SBIN:-/usr/sbin}
VXBOOT=$SBIN/vxboot
MENU=$SBIN/${VX_MENU:-vxboot}
MENUKEY=${VX_MENUKEY:-/usr/lib/vxboot/libvx-menukey.so}
STOCK=${VX_STOCK:-/etc/init.d/stock-system}
POWEROFF=${VX_POWEROFF:-poweroff}
SD_DEVICE=${VX_SD_DEVICE:-/dev/mmcblk0p1}
SD_MOUNT=${VX_SD_MOUNT:-/media/sd}
GADGET=${VX_GADGET:-/sys/kernel/config/usb_gadget/vx-sd}
UDC=${VX_UDC:-ci_hdrc.0}
LUN=$GADGET/functions/mass_storage.0/lun.0/file

# A reason on standard error and on the panel. With "pause" it stays up a
# moment before the menu draws over it.
tell() {
    echo "boot: $1" >&2
    "$VXBOOT" splash "" "$1" || true
    [ "${2:-}" = pause ] && sleep 2
    return 0
}

# Progress on the panel while the device comes up: title, then status.
"$VXBOOT" splash "boot menu" "Starting" || true

# The script that vx-menukey runs when SHIFT and STOP are held in a running
# application, with the application's process id: end the application, so
# that its start script ends and the menu comes back. It lives where only
# root can write: /run, or else a private directory.
RUN=${VX_RUN:-/run/vx-boot}
mkdir -m 755 "$RUN" 2>/dev/null || [ -d "$RUN" ] || RUN=$(mktemp -d)
if [ -d "$RUN" ]; then
    cat > "$RUN/back.sh" <<'BACK'
#!/bin/sh
kill "$1"
BACK
else
    tell "No return script: the menu key is off"
fi

# The stock system replaces this script. Without one, back to the menu.
start_stock() {
    "$VXBOOT" started "$STATE" stock
    [ -x "$STOCK" ] && exec "$STOCK"
    tell "Stock system missing" pause
}

# The USB mass-storage gadget that carries the card, made on the first share
# and bound to the controller with no medium: the card's device written into
# the LUN's file inserts it, and the computer's eject empties that file.
# Modules libcomposite and usb_f_mass_storage; use the device's own USB ids.
sd_gadget() {
    [ -n "$(cat "$GADGET/UDC" 2>/dev/null)" ] && return 0
    [ -d "${GADGET%/*}" ] || mount -t configfs none /sys/kernel/config
    f=$GADGET/functions/mass_storage.0
    mkdir -p "$GADGET/strings/0x409" "$GADGET/configs/c.1" "$f/lun.0" || return 1
    echo 0x1d6b > "$GADGET/idVendor"
    echo 0x0105 > "$GADGET/idProduct"
    echo "VX SD Card" > "$GADGET/strings/0x409/product"
    echo 1 > "$f/lun.0/removable"
    [ -e "$GADGET/configs/c.1/mass_storage.0" ] || ln -s "$f" "$GADGET/configs/c.1/"
    echo "$UDC" > "$GADGET/UDC"
}

sd_mounted() { cut -d' ' -f1 /proc/mounts | grep -qxF "$SD_DEVICE"; }

# SD card access: ask, export the card to the computer over USB, wait until it
# lets go, take the card back. A card that is still mounted is not shared:
# the computer and the device would both write one file system.
share_sd_card() {
    "$VXBOOT" sd-access confirm || return 0   # 1: declined, 2: no surface or display
    umount "$SD_DEVICE" 2>/dev/null
    if sd_mounted; then
        tell "SD card in use, not shared" pause
        return 0
    fi
    if sd_gadget && echo "$SD_DEVICE" > "$LUN"; then
        "$VXBOOT" sd-access wait "$LUN" "/sys/class/udc/$UDC/state"
        echo > "$LUN"
    else
        tell "SD card could not be shared" pause
    fi
    # Mounted again only once the computer has let go of it.
    if [ -n "$(cat "$LUN" 2>/dev/null)" ]; then
        tell "SD card still shared: eject it" pause
    elif ! mount "$SD_DEVICE" "$SD_MOUNT"; then
        tell "SD card not mounted again" pause
    fi
}

while :; do
    # The interactive menu. It prints four lines: identifier, start
    # script, system directory and kind; exit 2 means no surface, no display
    # or a signal, and vxrecords exits 3 when the user confirmed power off.
    choice=$("$MENU" pick "$AUTORUN" "$STATE")
    case $? in
    0) ;;
    3)
        "$POWEROFF" && exit 0
        tell "Power off failed" pause
        continue
        ;;
    *)
        # Tell who holds the surface, then fall back to stock.
        holder=$("$VXBOOT" surface-busy) && echo "boot: surface held by $holder" >&2
        choice="stock"
        ;;
    esac
    id=$(printf '%s\n' "$choice" | sed -n 1p)
    script=$(printf '%s\n' "$choice" | sed -n 2p)

    case $id in
    sd-access)
        share_sd_card
        continue
        ;;
    stock | "")
        start_stock
        continue
        ;;
    esac

    # Recorded before the system runs: two starts without an "ok" in between
    # make the menu preselect stock next time, whatever hung or rebooted; it
    # also clears a "vxboot next" entry, which has now had its one boot. A
    # start that cannot be recorded is not made, or a system that crashes at
    # once would restart for ever. Exit 2: the new state is in place but was
    # not flushed; it counts as recorded.
    "$VXBOOT" started "$STATE" "$id"
    case $? in
    0 | 2) ;;
    *)
        tell "Boot state not saved: starting stock"
        start_stock
        continue
        ;;
    esac
    VXBOOT_STATE=$STATE VXBOOT_ID=$id VXMK_BACK=$RUN/back.sh \
        LD_PRELOAD=${LD_PRELOAD:+$LD_PRELOAD:}$MENUKEY PATH=$SBIN:${PATH:-/usr/bin:/bin} sh "$script"
done
