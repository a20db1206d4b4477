#!/usr/bin/env python3
"""Packs the initramfs of one test guest: busybox, the modules that the real
devices need (in the order that depmod gives, decompressed here), the
programs and their shared libraries, and the guest's scripts.

  initramfs.py OUT KERNEL_DIR ARCH BUSYBOX [DEST=SRC ...]

A SRC that is a directory is copied whole (an unpacked package's usr/, say);
an ELF file, on its own or in such a directory, brings the shared libraries
it needs (for ARCH, from the host or the cross sysroot).
"""
import gzip
import lzma
import os
import subprocess
import sys
import tempfile

# Module names per architecture; the display driver is bound late (guest/lib.sh).
# "a|b" takes the first that the kernel has: a sound card ahead of the surface
# (Debian's arm64 kernels have no snd-virmidi), so that it is not card 0.
COMMON = ["snd-virmidi|snd-aloop", "dummy_hcd", "libcomposite", "usb_f_midi", "usb_f_mass_storage",
          "snd-usb-audio", "usb-storage", "sd_mod", "evdev", "virtio_pci", "virtio_blk", "ext4", "vfat",
          "nls_cp437", "nls_ascii", "nls_iso8859-1", "nls_utf8"]
ARCH_MODULES = {
    "x86_64": ["uinput"],
    "aarch64": ["virtio_console", "gpio_keys", "gpio-pl061"],
}
DISPLAY = {"x86_64": "bochs", "aarch64": "virtio-gpu"}
PARAMS = {"dummy_hcd": "num=2"}
LIBDIRS = {
    "x86_64": ["/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu"],
    "aarch64": ["/usr/aarch64-linux-gnu/lib"],
}
TRIPLET = {"x86_64": "x86_64-linux-gnu", "aarch64": "aarch64-linux-gnu"}


class Cpio:
    def __init__(self):
        self.parts = []
        self.ino = 1
        self.dirs = set()

    def _entry(self, name, mode, data=b"", rdev=(0, 0)):
        name_b = name.encode() + b"\0"
        fields = [self.ino, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name_b), 0]
        self.ino += 1
        hdr = b"070701" + b"".join(b"%08X" % f for f in fields) + name_b
        self.parts.append(hdr + b"\0" * (-len(hdr) % 4))
        self.parts.append(data + b"\0" * (-len(data) % 4))

    def mkdir(self, path):
        path = path.strip("/")
        if not path or path in self.dirs:
            return
        self.mkdir(os.path.dirname(path))
        self.dirs.add(path)
        self._entry(path, 0o040755)

    def file(self, path, data, mode=0o644):
        path = path.strip("/")
        self.mkdir(os.path.dirname(path))
        self._entry(path, 0o100000 | mode, data)

    def symlink(self, path, target):
        path = path.strip("/")
        self.mkdir(os.path.dirname(path))
        self._entry(path, 0o120777, target.encode())

    def chardev(self, path, major, minor):
        self.mkdir(os.path.dirname(path.strip("/")))
        self._entry(path.strip("/"), 0o020600, rdev=(major, minor))

    def bytes(self):
        self._entry("TRAILER!!!", 0)
        return b"".join(self.parts)


def modules(kernel_dir, arch):
    """(file name in the image, module bytes, params) in load order."""
    release = open(os.path.join(kernel_dir, "release")).read().strip()
    base = tempfile.mkdtemp()
    os.makedirs(os.path.join(base, "lib/modules"))
    os.symlink(os.path.abspath(os.path.join(kernel_dir, "modules")),
               os.path.join(base, "lib/modules", release))
    if not os.path.exists(os.path.join(kernel_dir, "modules/modules.dep")):
        subprocess.run(["depmod", "-b", base, release], check=True)
    seen, out = set(), []
    for choice in COMMON + ARCH_MODULES[arch] + [DISPLAY[arch]]:
        for name in choice.split("|"):
            r = subprocess.run(["modprobe", "-d", base, "-S", release, "--show-depends", name],
                               capture_output=True, text=True)
            if r.returncode == 0:
                break
        if r.returncode != 0:
            sys.exit(f"initramfs: module {name}: {r.stderr.strip()}")
        for line in r.stdout.splitlines():
            words = line.split()
            if words[0] != "insmod" or words[1] in seen:
                continue
            seen.add(words[1])
            data = open(words[1], "rb").read()
            if words[1].endswith(".xz"):
                data = lzma.decompress(data)
            mod = os.path.basename(words[1]).split(".ko")[0]
            key = mod.replace("-", "_")
            prefix = "display-" if mod.replace("_", "-") == DISPLAY[arch].replace("_", "-") else ""
            out.append((f"{len(out):02d}-{prefix}{mod}.ko", data, PARAMS.get(key, "")))
    return out


def needed(path):
    r = subprocess.run(["readelf", "-dlW", path], capture_output=True, text=True)
    libs, interp = [], None
    for line in r.stdout.splitlines():
        if "(NEEDED)" in line:
            libs.append(line.split("[")[1].split("]")[0])
        if "Requesting program interpreter" in line:
            interp = line.split(":", 1)[1].strip(" ]")
    return libs, interp


def add_libraries(cpio, arch, elf, done):
    libs, interp = needed(elf)
    if interp and interp not in done:
        done.add(interp)
        src = next(os.path.join(d, os.path.basename(interp)) for d in LIBDIRS[arch]
                   if os.path.exists(os.path.join(d, os.path.basename(interp))))
        cpio.file(interp, open(src, "rb").read(), 0o755)
    for lib in libs:
        if lib in done:
            continue
        done.add(lib)
        src = next((os.path.join(d, lib) for d in LIBDIRS[arch] if os.path.exists(os.path.join(d, lib))), None)
        if src is None:
            sys.exit(f"initramfs: {lib} (for {elf}) not found")
        cpio.file(f"/lib/{TRIPLET[arch]}/{lib}", open(src, "rb").read(), 0o755)
        add_libraries(cpio, arch, src, done)


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def main():
    out, kernel_dir, arch, busybox = sys.argv[1:5]
    cpio = Cpio()
    cpio.chardev("/dev/console", 5, 1)
    cpio.file("/bin/busybox", open(busybox, "rb").read(), 0o755)
    cpio.symlink("/bin/sh", "busybox")
    order = []
    for name, data, params in modules(kernel_dir, arch):
        cpio.file(f"/lib/modules/{name}", data)
        order.append(f"{name} {params}".rstrip())
    cpio.file("/lib/modules/order", ("\n".join(order) + "\n").encode())
    cpio.symlink("/lib64", "lib")
    done = set()
    for item in sys.argv[5:]:
        dest, src = item.split("=", 1)
        if os.path.isdir(src):
            for root, _, files in os.walk(src):
                for f in sorted(files):
                    p = os.path.join(root, f)
                    rel = os.path.relpath(p, src)
                    cpio.file(os.path.join(dest, rel), open(p, "rb").read(),
                              0o755 if os.access(p, os.X_OK) else 0o644)
                    if is_elf(p):
                        add_libraries(cpio, arch, p, done)
            continue
        cpio.file(dest, open(src, "rb").read(), 0o755)
        if is_elf(src):
            add_libraries(cpio, arch, src, done)
    with open(out + ".tmp", "wb") as f:
        f.write(gzip.compress(cpio.bytes(), compresslevel=1))
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
