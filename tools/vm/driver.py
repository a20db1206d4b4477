#!/usr/bin/env python3
"""Host side of one test guest: boots qemu, answers the guest's requests on
its control line, takes QMP screendumps, enforces the deadlines and ends
qemu by its pid. Writes result lines ("name status seconds") to RESULTS,
the console to OUT/console.log and every frame as OUT/frames/NAME.png.

  driver.py OUT RESULTS KIT_TOOL PROGRAMS_DIR -- QEMU ARGS...

The guest's requests, one line each, "VXVM " and then:
  BEGIN name / END name status   a scenario starts / ends (pass, fail, skip)
  SHOT name device               screendump of a qemu display device
  KIT name devices [opts] program args
                                 the frame that PROGRAM ARGS presents under the
                                 umockdev kit with DEVICES; answers whether it
                                 equals frame NAME ("same" or "differ ...").
                                 Options as vm-kit-frame takes them, and
                                 --sysex=M,M,... the messages that the guest's
                                 surface received, compared with the kit's.
                                 @AUTORUN@ is a copy of the example autorun directory,
                                 @STATE@ a fresh state file, or one holding
                                 TEXT with --state=TEXT ('|' for newlines).
  SAME a b                       whether two frames are equal
  POWERDOWN                      QMP system_powerdown (the virt board's power key)
  CUT fs=status ...               the commands returned with these exit
                                 statuses; kills qemu at once: a power cut
  POWERCUT                       kills qemu at once, a power cut outside the cut record
  NOTE text                      kept in OUT/notes for the caller
  CUTSTATE fs text               the boot state found on file system FS after a
                                 cut: answers "ok", or "bad" when it is neither
                                 the old nor the new state of the last cut
  CUTARM fs old new              the states before and after the coming command
  CUTGO                          the commands start: answers "after" (cut once
                                 they returned) or "random" (cut at a random
                                 moment within the time they took last time,
                                 unless they return first)
  CUTREPORT                      "ok ..." with the figures, or "bad ..."
  (the cut record lives in OUT/cuts.json, across the boots of one run)
  DONE                           all scenarios ran
Words are %-escaped (%20 is a blank).
"""
import json
import os
import shutil
import random
import threading
import signal
import socket
import subprocess
import sys
import time
import urllib.parse
import zlib
import struct

AUTORUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "autorun")
# A whole boot, all its scenarios included: the scenario boot takes 100-140 s
# of four guests sharing two loaded cores, so the margin is wide; a scenario
# that hangs is caught sooner by its own deadline.
BOOT_DEADLINE = float(os.environ.get("VXVM_BOOT_DEADLINE", "300"))
SCENARIO_DEADLINE = float(os.environ.get("VXVM_SCENARIO_DEADLINE", "90"))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6\nW H\n255\n with possible comments-free header
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][: w * h * 3] if len(parts) > 4 else b""


def write_png(path, w, h, rgb):
    raw = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def compare(a, b):
    wa, ha, pa = read_ppm(a)
    wb, hb, pb = read_ppm(b)
    if (wa, ha) != (wb, hb):
        return f"differ size {wa}x{ha} vs {wb}x{hb}"
    if pa == pb:
        return "same"
    diff = [i for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3]]
    i = diff[0]
    return (f"differ {len(diff)} pixels, first at ({i // 3 % wa},{i // 3 // wa}) "
            f"{pa[i:i + 3].hex()} vs {pb[i:i + 3].hex()}")


class Qmp:
    def __init__(self, path):
        self.sock = connect(path)
        self.buf = b""
        self.reply()
        self.call("qmp_capabilities")

    def reply(self):
        while True:
            while b"\n" not in self.buf:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise EOFError("qmp closed")
                self.buf += chunk
            line, self.buf = self.buf.split(b"\n", 1)
            msg = json.loads(line)
            if "event" not in msg:
                return msg

    def call(self, cmd, **args):
        self.sock.sendall(json.dumps({"execute": cmd, "arguments": args}).encode() + b"\n")
        return self.reply()


def connect(path):
    end = time.time() + 20
    while True:
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            return s
        except OSError:
            if time.time() > end:
                raise
            time.sleep(0.05)


class Cuts:
    """What a boot after a power cut may find, kept across boots in a file."""

    def __init__(self, path):
        self.path = path
        try:
            self.d = json.load(open(path))
        except (OSError, ValueError):
            self.d = {"allowed": {}, "armed": {}, "failures": [], "cuts": 0, "after": 0,
                      "random": 0, "found_old": 0, "found_new": 0, "last_mode": None,
                      "seed": int(os.environ.get("VXVM_SEED", time.time_ns() % 1000000))}
        self.rng = random.Random(self.d["seed"] + self.d["cuts"])

    def save(self):
        with open(self.path + ".tmp", "w") as f:
            json.dump(self.d, f)
        os.replace(self.path + ".tmp", self.path)

    def state(self, fs, text):
        allowed = self.d["allowed"].get(fs, ["-"])
        if text not in allowed:
            self.d["failures"].append(f"{fs}: found {text}, expected one of {allowed}")
            self.save()
            return "bad"
        if self.d["last_mode"] == "random" and len(allowed) == 2:
            self.d["found_old" if text == allowed[0] else "found_new"] += 1
        self.save()
        return "ok"

    def arm(self, fs, old, new):
        self.d["armed"][fs] = [old, new]

    def go(self):
        mode = "after" if self.d["cuts"] % 2 == 0 else "random"
        self.d["cuts"] += 1
        self.d[mode] += 1
        self.d["last_mode"] = mode
        self.d["go_time"] = time.time()
        for fs, (old, new) in self.d["armed"].items():
            self.d["allowed"][fs] = [old, new] if old != new else [new]
        self.save()
        return mode

    def delay(self):
        """A random moment within the time the commands took last time."""
        return self.rng.uniform(0, 1.2 * self.d.get("run_seconds", 0.1))

    def returned(self, statuses):
        """The commands returned with statuses {fs: status}: the new state
        is due where one exited 0; where one failed (and said so), the old
        state may stay."""
        if self.d.get("go_time"):
            self.d["run_seconds"] = time.time() - self.d["go_time"]
        for fs, (old, new) in self.d["armed"].items():
            if statuses.get(fs, "0") == "0":
                self.d["allowed"][fs] = [new]
            else:
                self.d["failed_calls"] = self.d.get("failed_calls", 0) + 1
        self.d["armed"] = {}
        self.save()

    def report(self):
        d = self.d
        try:
            repairs = len(open(os.path.join(os.path.dirname(self.path), "fsck-repairs")).readlines())
        except OSError:
            repairs = 0
        figures = (f"{d['cuts']} cuts ({d['after']} after the return, {d['random']} at random moments: "
                   f"old state found {d['found_old']}, new {d['found_new']}; "
                   f"{d.get('failed_calls', 0)} calls returned an error; the FAT repaired {repairs} times), "
                   f"seed {d['seed']}")
        if d["failures"]:
            return f"bad {len(d['failures'])} boots found neither state, first: {d['failures'][0]} -- " + figures
        return "ok " + figures


class Guest:
    def __init__(self, out, results, kit_tool, programs, qemu):
        self.out, self.results, self.kit_tool, self.programs = out, results, kit_tool, programs
        self.frames = os.path.join(out, "frames")
        os.makedirs(self.frames, exist_ok=True)
        ctl, qmp = os.path.join(out, "ctl.sock"), os.path.join(out, "qmp.sock")
        for p in (ctl, qmp):
            if os.path.exists(p):
                os.unlink(p)
        self.name = os.environ.get("VXVM_BOOT_NAME", "boot")
        console = "file,id=con,path=" + os.path.join(out, f"console-{self.name}.log")
        interactive = os.environ.get("VXVM_CONSOLE") == "stdio"
        if interactive:
            console = "stdio,id=con,signal=off"
        args = [a.replace("@CTL@", ctl).replace("@QMP@", qmp).replace("@CONSOLE@", console) for a in qemu]
        self.start = time.time()
        self.qemu = subprocess.Popen(args, stdin=None if interactive else subprocess.DEVNULL,
                                     stdout=None if interactive else open(os.path.join(out, f"qemu-{self.name}.log"), "wb"),
                                     stderr=None if interactive else subprocess.STDOUT)
        self.ctl = connect(ctl)
        self.qmp = Qmp(qmp)
        self.current, self.begun = None, None
        self.lines = []
        self.ended = False
        self.cuts = Cuts(os.path.join(out, "cuts.json"))
        self.lock = threading.Lock()

    def kill(self):
        with self.lock:
            if self.qemu.poll() is None:
                os.kill(self.qemu.pid, signal.SIGKILL)
            self.qemu.wait()

    def record(self, name, status, seconds):
        with open(self.results, "a") as f:
            f.write(f"{name} {status} {seconds:.1f}\n")

    def answer(self, text):
        self.ctl.sendall(text.encode() + b"\n")

    def shot(self, name, device):
        ppm = os.path.join(self.frames, name + ".ppm")
        r = self.qmp.call("screendump", filename=ppm, device=device)
        if "error" in r:
            return "error " + r["error"]["desc"]
        w, h, rgb = read_ppm(ppm)
        write_png(os.path.join(self.frames, name + ".png"), w, h, rgb)
        return "ok"

    def kit(self, name, devices, words):
        ref = os.path.join(self.frames, name + ".kit.ppm")
        state = os.path.join(self.out, "kit-state")
        if os.path.exists(state):
            os.unlink(state)
        opts, sysex = [], None
        while words and words[0].startswith("--"):
            if words[0].startswith("--sysex="):
                sysex = words[0][8:]
            elif words[0].startswith("--state="):
                with open(state, "w") as f:
                    f.write(words[0][8:].replace("|", "\n"))
            else:
                opts.append(words[0])
            words = words[1:]
        # A copy of the examples, since vxrecords pick keeps its artwork cache there.
        autorun = os.path.join(self.out, "kit-autorun")
        shutil.rmtree(autorun, ignore_errors=True)
        shutil.copytree(AUTORUN, autorun, symlinks=True)
        args = ["" if w == "@EMPTY@" else w.replace("@AUTORUN@", autorun).replace("@STATE@", state)
                for w in words[1:]]
        r = subprocess.run([self.kit_tool, ref, devices] + opts + [os.path.join(self.programs, words[0])] + args,
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            return "differ: kit: " + r.stderr.strip().replace("\n", " | ")
        w, h, rgb = read_ppm(ref)
        write_png(os.path.join(self.frames, name + ".kit.png"), w, h, rgb)
        if sysex is not None:
            kit_sysex = open(ref + ".sysex").read().strip()
            if kit_sysex != sysex:
                return f"differ: surface got {sysex} but the kit's got {kit_sysex}"
        return compare(os.path.join(self.frames, name + ".ppm"), ref)

    def handle(self, words):
        cmd, args = words[0], words[1:]
        if cmd == "BEGIN":
            self.current, self.begun = args[0], time.time()
            return "ok"
        if cmd == "END":
            self.record(args[0], args[1], time.time() - self.begun)
            self.current = None
            return "ok"
        if cmd == "SHOT":
            return self.shot(args[0], args[1] if len(args) > 1 else "panel0")
        if cmd == "KIT":
            return self.kit(args[0], args[1], args[2:])
        if cmd == "SAME":
            return compare(os.path.join(self.frames, args[0] + ".ppm"),
                           os.path.join(self.frames, args[1] + ".ppm"))
        if cmd == "POWERDOWN":
            self.qmp.call("system_powerdown")
            return "ok"
        if cmd == "NOTE":
            with open(os.path.join(self.out, "notes"), "a") as f:
                f.write(" ".join(args) + "\n")
            return "ok"
        if cmd == "CUTSTATE":
            return self.cuts.state(args[0], " ".join(args[1:]))
        if cmd == "CUTARM":
            self.cuts.arm(args[0], args[1], args[2])
            return "ok"
        if cmd == "CUTGO":
            mode = self.cuts.go()
            if mode == "random":
                threading.Timer(self.cuts.delay(), self.kill).start()
            return mode
        if cmd == "CUTREPORT":
            return self.cuts.report()
        if cmd == "CUT":
            self.cuts.returned(dict(a.split("=", 1) for a in args if "=" in a))
            self.kill()
            self.ended = True
            return None
        if cmd == "POWERCUT":
            self.kill()
            self.ended = True
            return None
        if cmd == "DONE":
            self.ended = True
            return "ok"
        return "error unknown request"

    def run(self):
        buf = b""
        try:
            while not self.ended:
                deadline = (self.begun + SCENARIO_DEADLINE) if self.current else (self.start + BOOT_DEADLINE)
                left = deadline - time.time()
                if left <= 0:
                    what = self.current or "boot"
                    self.record(what, "fail", time.time() - (self.begun or self.start))
                    print(f"vm: {what}: deadline passed", file=sys.stderr)
                    break
                self.ctl.settimeout(min(left, 1.0))
                try:
                    chunk = self.ctl.recv(4096)
                except socket.timeout:
                    if self.qemu.poll() is not None:
                        break
                    continue
                if not chunk:
                    break
                buf += chunk
                while b"\n" in buf and not self.ended:
                    line, buf = buf.split(b"\n", 1)
                    text = line.decode(errors="replace").strip()
                    if not text.startswith("VXVM "):
                        continue
                    words = [urllib.parse.unquote(w) for w in text.split()[1:]]
                    if not words:
                        continue
                    reply = self.handle(words)
                    if reply is not None:
                        self.answer(reply)
        finally:
            if self.current and self.qemu.poll() is not None and not self.ended:
                self.record(self.current, "fail", time.time() - self.begun)
            if self.qemu.poll() is None:
                try:
                    self.qmp.call("quit")
                    self.qemu.wait(timeout=5)
                except Exception:
                    pass
            self.kill()
        return time.time() - self.start


def main():
    sep = sys.argv.index("--")
    out, results, kit_tool, programs = sys.argv[1:sep]
    g = Guest(out, results, kit_tool, programs, sys.argv[sep + 1:])
    seconds = g.run()
    with open(os.path.join(out, f"seconds-{g.name}"), "w") as f:
        f.write(f"{seconds:.1f}\n")


if __name__ == "__main__":
    main()
