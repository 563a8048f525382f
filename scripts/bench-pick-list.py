#!/usr/bin/env python3
"""Terminal bytes of the View command's pick list, with the status screen behind it, through an
80x25 pseudo-terminal (TERM=xterm-256color): a Down that moves the bar without scrolling, Space
(mark and unmark), and a Down that scrolls the list. A disk of 30 files is read first.

Usage: scripts/bench-pick-list.py [PATH/TO/quillmark] [--runs N] [--show]
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import read_until_quiet, spawn, write_configuration  # noqa: E402

VISIBLE_ROWS = 14        # rows of the View list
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




def press(fd, key):
    os.write(fd, key)
    return read_until_quiet(fd)[0]


def measure(program, env, show):
    """Bytes of each Down without scrolling, each Space and each scrolling Down of one run."""
    pid, fd = spawn([program], env)
    try:
        if b"Quit" not in read_until_quiet(fd)[0]:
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
        write_configuration(os.path.join(tmp, "QUILLMRK.CFG"), "N")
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
