#!/usr/bin/env python3
"""Terminal bytes of the View command's pick list, with the status screen behind it, through an
80x25 pseudo-terminal (TERM=xterm-256color): a Down that moves the bar without scrolling, Space
(mark and unmark), and a Down that scrolls the list. A disk of 30 files is read first.

Usage: scripts/bench-pick-list.py [PATH/TO/quillmark] [--runs N] [--show]
"""
import argparse
import fcntl
import os
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

CONFIG_LINES = ["4.0", "N", "A", "1", "1", "1", "014", "020", "015027108001", "018",
                "027069", "027070", "027083001", "027084", "027051018", "027064"]
VISIBLE_ROWS = 14        # rows of the View list
QUIET_S = 0.15           # no output for this long: the frame is complete
DOWN_KEY = b"\x1bOB"     # Down as xterm sends it in keypad (application) mode
TARGETS = {"down": 170, "space": 50, "scroll": 750}
FEWEST = {"down": "131-148", "space": "31", "scroll": "611-685"}


# Names, sizes and dates that differ from line to line as on a real disk, so that the terminal
# update cannot live on lines that are nearly alike.
NAMES = ["AUTOEXEC.BAT", "CONFIG.SYS", "README.TXT", "LETTER1.DOC", "INVOICE.DOC", "BUDGET89.WK1",
         "TAXES.WK1", "ADDRESS.DBF", "PHONE.LST", "RECIPES.TXT", "NEWSLTR.WP", "CHART.PCX",
         "LOGO.PCX", "MENU.BAT", "BACKUP.BAT", "PKUNZIP.EXE", "SETUP.EXE", "GAMES.ZIP", "Q.COM",
         "WORDS.DIC", "MOUSE.SYS", "HIMEM.SYS", "KEYB.COM", "NOTES", "PLAN.TXT", "XMAS93.PCX",
         "TODO.LST", "DRAW.EXE", "FONTS.DAT", "ZAP.COM"]


def make_disk(directory):
    """A 1.44 MB FAT12 image holding the files of NAMES, made with mkfs.fat and mtools."""
    image = os.path.join(directory, "disk.img")
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    subprocess.run(["mkfs.fat", "-C", "-n", "BENCH", image, "1440"], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    files = os.path.join(directory, "files")
    os.mkdir(files)
    paths = []
    for i, name in enumerate(NAMES):
        path = os.path.join(files, name)
        with open(path, "w") as f:
            f.write("x" * ((i * 7919) % 40000 + 17))
        stamp = 600000000 + i * 23456789  # 1989 to 2011, at every time of day
        os.utime(path, (stamp, stamp))
        paths.append(path)
    subprocess.run(["mcopy", "-m", "-i", image, *paths, "::"], check=True, env=env)
    return image


def spawn(argv, env):
    """The program on a new 80x25 pseudo-terminal, its controlling terminal."""
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    slave_name = os.ttyname(slave)
    os.close(slave)
    pid = os.posix_spawnp(argv[0], argv, env, setsid=True, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
        (os.POSIX_SPAWN_DUP2, 0, 1),
        (os.POSIX_SPAWN_DUP2, 0, 2),
        (os.POSIX_SPAWN_CLOSE, master),
    ])
    return pid, master


def read_until_quiet(fd, quiet_s=QUIET_S, limit_s=10.0):
    data = bytearray()
    start = time.monotonic()
    while time.monotonic() - start < limit_s:
        ready, _, _ = select.select([fd], [], [], quiet_s)
        if not ready:
            if data:
                break
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return bytes(data)


def press(fd, key):
    os.write(fd, key)
    return read_until_quiet(fd)


def measure(program, env, show):
    """Bytes of each Down without scrolling, each Space and each scrolling Down of one run."""
    pid, fd = spawn([program], env)
    try:
        if b"Quit" not in read_until_quiet(fd):
            sys.exit("no main menu")
        if b"BENCH" not in press(fd, b"r"):
            sys.exit("the Read did not show the disk's volume name")
        view = press(fd, b"v")
        if b"EXCLUDE" not in view:
            sys.exit(f"no pick list after View: {view[:300]!r}")
        figures = {"down": [], "space": [], "scroll": []}
        samples = {}
        for _ in range(VISIBLE_ROWS - 1):
            out = press(fd, DOWN_KEY)
            figures["down"].append(len(out))
            samples.setdefault("down", out)
        for _ in range(4):
            out = press(fd, b" ")
            figures["space"].append(len(out))
            samples.setdefault("space", out)
        for _ in range(len(NAMES) - VISIBLE_ROWS):  # the volume label is an entry too: 31 lines
            out = press(fd, DOWN_KEY)
            figures["scroll"].append(len(out))
            samples.setdefault("scroll", out)
        if show:
            for name, out in samples.items():
                print(f"{name}: {len(out)} bytes: {out!r}")
        return figures
    finally:
        os.kill(pid, signal.SIGTERM)
        read_until_quiet(fd, 0.05, 1.0)
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default="build/quillmark")
    parser.add_argument("--runs", type=int, default=3, help="runs to take the median over")
    parser.add_argument("--show", action="store_true", help="print the bytes of a sample of each")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        image = make_disk(tmp)
        with open(os.path.join(tmp, "QUILLMRK.CFG"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in CONFIG_LINES))
        env = dict(os.environ, TERM="xterm-256color", QM4=tmp, QM4_A=image,
                   QM4_LPT1=os.path.join(tmp, "LPT1.PRN"), LINES="25", COLUMNS="80")
        for name in ("NO_COLOR", "ESCDELAY", "QM4_B"):
            env.pop(name, None)
        totals = {"down": [], "space": [], "scroll": []}
        for i in range(args.runs):
            for name, sizes in measure(args.program, env, args.show and i == 0).items():
                totals[name].extend(sizes)

    print(f"terminal: 80x25 pty, TERM=xterm-256color; View of {len(NAMES)} files, "
          f"{VISIBLE_ROWS} rows, over {args.runs} runs")
    labels = {"down": "Down without scrolling", "space": "Space (mark, unmark)",
              "scroll": "Down that scrolls"}
    for name, label in labels.items():
        sizes = totals[name]
        median = statistics.median(sizes)
        verdict = "ok" if median <= TARGETS[name] else "OVER"
        print(f"{label + ':':24} median {median:.0f} bytes (min {min(sizes)}, max {max(sizes)}, "
              f"{len(sizes)} keys; target <= {TARGETS[name]}, fewest {FEWEST[name]}) {verdict}")


if __name__ == "__main__":
    main()
