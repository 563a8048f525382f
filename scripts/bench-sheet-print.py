#!/usr/bin/env python3
"""A Print to a laser printer's label sheets through quillmark-render, from the key to the PDF
handed to the print command: the interactive program on an 80x25 pseudo-terminal with
QM4_LPT1='|quillmark-render --sheet avery-5196 --continue - | lp' where a stand-in lp notes when
the PDF has reached it. Two sets: a disk whose labels take 3 labels (size 3, one copy) and a disk
of 255 entries in 9 copies. Also when " - Printing 1 of n - " reached the terminal: the screen
is not held up meanwhile.

Usage: scripts/bench-sheet-print.py [BUILD_DIR] [--runs N]
"""
import argparse
import os
import select
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import read_until_quiet, spawn  # noqa: E402

SIZE_3_LINES = ["4.0", "N", "A", "1", "3", "1", "014", "020", "015027108001", "018", "027069",
                "027070", "027083001", "027084", "027051018", "027064"]


def make_directory(path, count):
    """A host directory as drive A, with count files of varied names, sizes and dates."""
    os.makedirs(path)
    for i in range(count):
        name = os.path.join(path, f"F{i:05d}.{['TXT', 'DAT', 'EXE', 'DOC'][i % 4]}")
        with open(name, "w") as f:
            f.write("x" * ((i * 7919) % 30000 + 1))
        stamp = 600000000 + i * 3456789
        os.utime(name, (stamp, stamp))


def wait_for(fd, text, limit_s=60.0):
    """Reads the terminal until text has appeared; the time the byte that completed it came."""
    seen = bytearray()
    limit = time.monotonic() + limit_s
    while time.monotonic() < limit:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        arrived = time.time()
        seen += chunk
        if text in seen:
            return arrived
    sys.exit(f"{text!r} never reached the terminal: {bytes(seen[-400:])!r}")


def one_print(build, work, disk, files, copies, run):
    """Seconds from the Print key to the progress text and to the PDF at the print command."""
    state = os.path.join(work, f"state{run}")
    done = os.path.join(work, f"done{run}")
    lp = os.path.join(work, "lp")
    render = os.path.join(build, "quillmark-render")
    env = dict(os.environ, TERM="xterm-256color", QM4=work, QM4_A=disk, XDG_STATE_HOME=state,
               QM4_LPT1=f"|{render} --sheet avery-5196 --continue - | {lp} {done}")
    pid, fd = spawn([os.path.join(build, "quillmark")], env)
    try:
        wait_for(fd, b"Quit")
        os.write(fd, b"r")
        wait_for(fd, str(files).encode())  # the status screen's count of files
        if copies > 1:
            os.write(fd, b"sc" + str(copies).encode())
            read_until_quiet(fd)
            os.write(fd, b"\x1b")
            read_until_quiet(fd)
        start = time.time()
        os.write(fd, b"p")
        shown = wait_for(fd, f" - Printing 1 of {copies} - ".encode())
        limit = time.monotonic() + 60
        while not os.path.exists(done) and time.monotonic() < limit:
            time.sleep(0.002)
        with open(done) as f:
            handed = float(f.read())
        with open(done + ".pdf", "rb") as f:
            if not f.read(5) == b"%PDF-":
                sys.exit("the print command got no PDF")
        os.write(fd, b"q")
        read_until_quiet(fd)
        return shown - start, handed - start
    finally:
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "QUILLMRK.CFG"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in SIZE_3_LINES))
        with open(os.path.join(work, "lp"), "w") as f:
            # The stand-in print command: takes the whole PDF, then notes the time.
            f.write("#!/bin/sh\ncat > \"$1.pdf\"\ndate +%s.%N > \"$1.part\"\nmv \"$1.part\" \"$1\"\n")
        os.chmod(os.path.join(work, "lp"), 0o755)
        small = os.path.join(work, "three")
        large = os.path.join(work, "full")
        make_directory(small, 50)   # 50 files in format 1 on size 3: 3 labels
        make_directory(large, 255)
        for label, disk, files, copies in (("3-label set", small, 50, 1),
                                           ("255 entries, 9 copies", large, 255, 9)):
            shown, handed = [], []
            for run in range(args.runs):
                s, h = one_print(build, work, disk, files, copies, f"{copies}-{run}")
                shown.append(s)
                handed.append(h)
            print(f"{label}: PDF handed to lp after {statistics.median(handed) * 1000:.0f} ms "
                  f"(median of {args.runs}, {min(handed) * 1000:.0f}-{max(handed) * 1000:.0f}); "
                  f"progress shown after {statistics.median(shown) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
