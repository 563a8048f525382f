#!/usr/bin/env python3
"""Terminal costs of Quillmark's main menu, through an 80x25 pseudo-terminal (TERM=xterm-256color):
bytes written per Right-arrow, start-up time to the first complete frame (beside `dialog --menu`),
CPU time and wake-ups while the menu waits.

Usage: scripts/bench-terminal.py [PATH/TO/quillmark] [--wait SECONDS] [--runs N]
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import read_until_quiet, spawn, write_configuration  # noqa: E402

RIGHT_KEY = b"\x1bOC"  # Right as xterm sends it in keypad (application) mode




def proc_figures(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu_s = (int(fields[11]) + int(fields[12])) / ticks
    voluntary = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches"):
                voluntary = int(line.split()[1])
    return cpu_s, voluntary


def finish(pid, fd):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    read_until_quiet(fd, 0.05, 1.0)
    os.waitpid(pid, 0)
    os.close(fd)


def startup_time(argv, env):
    t0 = time.monotonic()
    pid, fd = spawn(argv, env)
    frame, last = read_until_quiet(fd)
    return pid, fd, frame, (last - t0) if last else float("nan")


def measure_quillmark(program, env, wait_s):
    pid, fd, frame, startup_s = startup_time([program], env)
    if b"Quit" not in frame:
        finish(pid, fd)
        sys.exit(f"no main menu in the first frame ({len(frame)} bytes): {frame[:200]!r}")
    sizes = []
    for _ in range(8):
        os.write(fd, RIGHT_KEY)
        out, _ = read_until_quiet(fd)
        sizes.append(len(out))
    cpu0, wake0 = proc_figures(pid)
    t0 = time.monotonic()
    end = t0 + wait_s
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], end - time.monotonic())
        if ready:
            os.read(fd, 65536)
    cpu1, wake1 = proc_figures(pid)
    elapsed = time.monotonic() - t0
    os.write(fd, b"q")
    read_until_quiet(fd, 0.2, 3.0)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return {
        "startup_s": startup_s,
        "frame_bytes": len(frame),
        "right_bytes": sizes,
        "idle_cpu_s": cpu1 - cpu0,
        "idle_wakeups_per_s": (wake1 - wake0) / elapsed,
        "exit": os.waitstatus_to_exitcode(status),
    }


def measure_dialog(env):
    dialog = shutil.which("dialog")
    if dialog is None:
        return None
    argv = [dialog, "--title", " Quillmark v4.0 ", "--menu", "Main menu", "20", "60", "8",
            "R", "Read", "P", "Print", "V", "View", "C", "Comments", "S", "Setup", "D", "Drive",
            "E", "Exit-DOS", "Q", "Quit"]
    pid, fd, frame, startup_s = startup_time(argv, env)
    finish(pid, fd)
    return startup_s


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default="build/quillmark")
    parser.add_argument("--wait", type=float, default=5.0, help="seconds the menu waits")
    parser.add_argument("--runs", type=int, default=15, help="start-ups to take the median of")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        write_configuration(os.path.join(tmp, "QUILLMRK.CFG"), "Y")
        env = dict(os.environ, TERM="xterm-256color", QM4=tmp,
                   QM4_LPT1=os.path.join(tmp, "LPT1.PRN"), LINES="25", COLUMNS="80")
        env.pop("NO_COLOR", None)
        env.pop("ESCDELAY", None)

        # Taken in turns, so that both programs meet the same load on the machine.
        runs, dialog_runs = [], []
        for i in range(args.runs):
            runs.append(measure_quillmark(args.program, env, args.wait if i == 0 else 0.0))
            dialog_runs.append(measure_dialog(env))
        first = runs[0]

    print(f"terminal: 80x25 pty, TERM=xterm-256color")
    print(f"bytes per Right-arrow (8 moves): {first['right_bytes']}, "
          f"median {statistics.median(first['right_bytes'])} (target <= 105)")
    print(f"first frame: {first['frame_bytes']} bytes")
    startups = [r["startup_s"] * 1000 for r in runs]
    print(f"start-up to first complete frame: median {statistics.median(startups):.1f} ms "
          f"over {len(startups)} runs (min {min(startups):.1f})")
    if dialog_runs[0] is not None:
        d = [s * 1000 for s in dialog_runs]
        print(f"dialog --menu start-up:           median {statistics.median(d):.1f} ms "
              f"over {len(d)} runs (min {min(d):.1f})")
    else:
        print("dialog --menu start-up: dialog not installed")
    print(f"main menu waiting {args.wait:.0f} s: CPU {first['idle_cpu_s']:.3f} s (target < 0.05), "
          f"{first['idle_wakeups_per_s']:.2f} wake-ups/s (target < 15)")
    print(f"exit code after q: {first['exit']}")


if __name__ == "__main__":
    main()
