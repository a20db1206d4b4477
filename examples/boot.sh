#!/bin/sh
# A sample start-up script for the device: the boot flow with vxboot, from
# the splash to the started system and back to the menu. The defaults are
# the paths of the installed packages; adapt them to the firmware image, or
# set them in the environment:
#
#   VX_AUTORUN     the autorun directory on the card    (/media/sd/autorun)
#   VX_STATE       the boot state file                  (<autorun>/boot/vxboot.state)
#   VX_SBIN        where vxboot is installed            (/usr/sbin)
#   VX_MENUKEY     the menu key library                 (/usr/lib/libvx-menukey.so)
#   VX_RUN         a directory for the return script    (/tmp/vx-boot)
#   VX_STOCK       the stock system, run with exec      (/etc/init.d/stock-system)
#   VX_SD_DEVICE   the card's partition                 (/dev/mmcblk0p1)
#   VX_SD_MOUNT    where it is mounted                  (/media/sd)
#   VX_GADGET_LUN  the mass-storage gadget's LUN file   (see GADGET below)
#   VX_UDC_STATE   the USB device controller's state    (/sys/class/udc/ci_hdrc.0/state)
#
# The contract with a system's start script: it runs with sh, with the
# menu key library preloaded, and with
#
#   VXBOOT_STATE   the boot state file
#   VXBOOT_ID      the identifier it was started as
#
# in its environment. Once the system is up it confirms itself with
#   vxboot ok "$VXBOOT_STATE" "$VXBOOT_ID"
# A system that is started twice without that makes the menu preselect the
# stock system, with a crash warning. When the start script ends, the menu
# comes back.
set -u

AUTORUN=${VX_AUTORUN:-/media/sd/autorun}
STATE=${VX_STATE:-$AUTORUN/boot/vxboot.state}
VXBOOT=${VX_SBIN:-/usr/sbin}/vxboot
MENUKEY=${VX_MENUKEY:-/usr/lib/libvx-menukey.so}
RUN=${VX_RUN:-/tmp/vx-boot}
STOCK=${VX_STOCK:-/etc/init.d/stock-system}
SD_DEVICE=${VX_SD_DEVICE:-/dev/mmcblk0p1}
SD_MOUNT=${VX_SD_MOUNT:-/media/sd}
GADGET=${VX_GADGET_LUN:-/sys/kernel/config/usb_gadget/vx/functions/mass_storage.0/lun.0/file}
UDC_STATE=${VX_UDC_STATE:-/sys/class/udc/ci_hdrc.0/state}

# Progress on the panel while the device comes up: title, then status.
"$VXBOOT" splash "boot menu" "Starting" || true

# The script that vx-menukey runs when SHIFT and STOP are held in a running
# application, with the application's process id: end the application, so
# that its start script ends and the menu comes back.
mkdir -p "$RUN"
cat > "$RUN/back.sh" <<'BACK'
#!/bin/sh
kill "$1"
BACK
chmod 755 "$RUN/back.sh"

# SD card access: ask, export the card to the computer over USB, wait until it
# lets go, take the card back.
share_sd_card() {
    "$VXBOOT" sd-access confirm || return 0   # 1: declined, 2: no surface or display
    umount "$SD_DEVICE" 2>/dev/null
    echo "$SD_DEVICE" > "$GADGET"
    "$VXBOOT" sd-access wait "$GADGET" "$UDC_STATE"
    echo > "$GADGET"
    mount "$SD_DEVICE" "$SD_MOUNT"
}

while :; do
    # The interactive menu. It prints four lines: identifier, start
    # script, system directory and kind; exit 2 means no surface, no display
    # or a signal.
    if ! choice=$("$VXBOOT" pick "$AUTORUN" "$STATE"); then
        # Tell who holds the surface, then fall back to stock.
        holder=$("$VXBOOT" surface-busy) && echo "boot: surface held by $holder" >&2
        choice="stock"
    fi
    id=$(printf '%s\n' "$choice" | sed -n 1p)
    script=$(printf '%s\n' "$choice" | sed -n 2p)

    case $id in
    sd-access)
        share_sd_card
        continue
        ;;
    stock | "")
        "$VXBOOT" started "$STATE" stock
        exec "$STOCK"
        ;;
    esac

    # Recorded before the system runs: two starts without an "ok" in between
    # make the menu preselect stock next time, whatever hung or rebooted.
    # Exit 2: recorded, but the flush failed; recording it again would count
    # the start twice.
    "$VXBOOT" started "$STATE" "$id" || [ $? -eq 2 ] || echo "boot: could not record the start" >&2
    VXBOOT_STATE=$STATE VXBOOT_ID=$id VXMK_BACK=$RUN/back.sh LD_PRELOAD=$MENUKEY sh "$script"
done
