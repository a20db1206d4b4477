#!/bin/sh
# A sample start-up script for the device: shows how the boot flow uses
# vxboot, and how it hands the chosen system over. Adapt the paths to the
# firmware image.
#
#   VX_AUTORUN   the autorun directory on the device's storage
#   VX_STATE     the boot state file
set -u

AUTORUN=${VX_AUTORUN:-/media/sd/autorun}
STATE=${VX_STATE:-/media/sd/autorun/boot/vxboot.state}
VXBOOT=${VXBOOT:-vxboot}
MENUKEY=${MENUKEY:-/usr/lib/vx-menukey.so}
GADGET=/sys/kernel/config/usb_gadget/vx/functions/mass_storage.0/lun.0/file
UDC_STATE=/sys/class/udc/ci_hdrc.0/state
SD_DEVICE=/dev/mmcblk0p1

# Progress on the panel while the device comes up.
"$VXBOOT" splash "Starting" "menu" || true

# The script that vx-menukey runs when SHIFT and STOP are held in a running
# application: stop the application and come back here.
mkdir -p /tmp/vx-boot
cat > /tmp/vx-boot/back.sh <<'BACK'
#!/bin/sh
kill "$1"
BACK
chmod 755 /tmp/vx-boot/back.sh

# SD card access: ask, export the card to the computer over USB, wait until it
# lets go, take the card back.
share_sd_card() {
    "$VXBOOT" sd-access confirm || return 0   # 1: declined, 2: no surface or display
    umount "$SD_DEVICE" 2>/dev/null
    echo "$SD_DEVICE" > "$GADGET"
    "$VXBOOT" sd-access wait "$GADGET" "$UDC_STATE"
    echo > "$GADGET"
    mount "$SD_DEVICE" /media/sd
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
        exec /etc/init.d/stock-system
        ;;
    esac

    # Two starts of the same system without an "ok" in between make the menu
    # preselect stock next time: the count is what survives a hang.
    "$VXBOOT" started "$STATE" "$id" || echo "boot: could not record the start" >&2
    # A system that comes up confirms itself; here the script does it once the
    # start script has launched the system in the background.
    LD_PRELOAD="$MENUKEY" sh "$script" &
    app=$!
    sleep 5
    kill -0 "$app" 2>/dev/null && "$VXBOOT" ok "$STATE" "$id"
    wait "$app"
done
