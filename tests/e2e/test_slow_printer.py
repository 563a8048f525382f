#!/usr/bin/env python3
"""A printer that reads slowly: a named pipe of one page (4 KiB) that this test reads a few bytes
at a time, with three copies of a label set larger than the pipe. The program blocks in its
writes, so what the terminal shows meanwhile is what it showed before them:
" - Printing 1 of 3 - " must be on the screen (tmux) before the first label byte is read, and
" - Printing 2 of 3 - " before the first byte of the second copy.

Usage: test_slow_printer.py PATH/TO/quillmark
"""
import errno
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

F_SETPIPE_SZ = 1031
PIPE_BYTES = 4096
CLEAN_UP = b"\x12\x1bT\x1b@"  # condensedOff, subscriptOff, reset of the 9-pin codes
FILES = 100


def fail(message, screen=None):
    print(f"FAIL: {message}", file=sys.stderr)
    if screen is not None:
        print("---- screen ----\n" + screen + "\n----------------", file=sys.stderr)
    sys.exit(1)


class Pane:
    """The program in a detached 80x25 tmux session of its own."""

    def __init__(self, directory, argv, env):
        self.socket = f"qm-slow-{os.getpid()}"
        conf = os.path.join(directory, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal tmux-256color\n")
        script = os.path.join(directory, "run.sh")
        with open(script, "w") as f:
            exports = "".join(f"export {k}='{v}'\n" for k, v in env.items())
            f.write(exports + " ".join(f"'{a}'" for a in argv) +
                    f"\necho $? > '{directory}/exit-code'\nexec sleep 86400\n")
        self.exit_file = os.path.join(directory, "exit-code")
        self.tmux("-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-s", "slow",
                  f"bash '{script}'")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "slow")

    def send(self, *keys):
        self.tmux("send-keys", "-t", "slow", *keys)

    def wait_for(self, text, timeout_s=10.0):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if text in self.screen():
                return
            time.sleep(0.05)
        fail(f'no "{text}" on the screen within {timeout_s}s', self.screen())

    def exit_code(self, timeout_s=10.0):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as f:
                    return f.read().strip()
            time.sleep(0.05)
        fail("the program did not end", self.screen())

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def make_disk(directory):
    """A 1.44 MB FAT12 image of FILES files, made with mkfs.fat and mtools."""
    image = os.path.join(directory, "disk.img")
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    subprocess.run(["mkfs.fat", "-C", "-n", "SLOW PRN", image, "1440"], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    paths = []
    for i in range(FILES):
        path = os.path.join(directory, f"REPORT{i:02d}.TXT")
        with open(path, "w") as f:
            f.write("x" * (i * 53 + 1))
        paths.append(path)
    subprocess.run(["mcopy", "-m", "-i", image, *paths, "::"], check=True, env=env)
    return image


def read_slowly(fifo, count):
    """Reads exactly count bytes, at most 64 at a time, pausing between reads."""
    data = bytearray()
    deadline = time.monotonic() + 30
    while len(data) < count:
        if time.monotonic() > deadline:
            fail(f"the printer got {len(data)} of {count} bytes")
        try:
            chunk = os.read(fifo, min(64, count - len(data)))
        except OSError as error:
            if error.errno != errno.EAGAIN:
                raise
            chunk = b""
        data += chunk
        time.sleep(0.002)
    return bytes(data)


def main():
    program = os.path.abspath(sys.argv[1])
    directory = tempfile.mkdtemp(prefix="qm-slow-")
    pane = None
    try:
        image = make_disk(directory)
        # Format 4 (two lines a file), size 3: a set much larger than the pipe.
        with open(os.path.join(directory, "QUILLMRK.CFG"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in [
                "4.0", "N", "A", "4", "3", "1", "014", "020", "015027108001", "018", "027069",
                "027070", "027083001", "027084", "027051018", "027064"]))
        env = {"QM4": directory, "QM4_A": image, "TERM": "tmux-256color"}
        one = os.path.join(directory, "one.prn")
        subprocess.run([program, "--batch", "--output", one, image], check=True,
                       env=dict(os.environ, **env), stderr=subprocess.DEVNULL)
        with open(one, "rb") as f:
            one_set = f.read()[:-len(CLEAN_UP)]
        if len(one_set) < 2 * PIPE_BYTES:
            fail(f"a set of {len(one_set)} bytes does not fill the pipe")

        fifo_path = os.path.join(directory, "printer.fifo")
        os.mkfifo(fifo_path)
        fifo = os.open(fifo_path, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(fifo, F_SETPIPE_SZ, PIPE_BYTES)
        env["QM4_LPT1"] = fifo_path

        pane = Pane(directory, [program], env)
        pane.wait_for("Read disk in drive A")
        pane.send("r")
        pane.wait_for(f"Selected: {FILES + 1}")
        pane.send("s")
        pane.wait_for("Set label format style")
        pane.send("c")
        pane.wait_for("Number Copies")
        pane.send("3")
        pane.wait_for("# Copies: 3")
        pane.send("Escape")
        pane.wait_for("Read disk in drive A")

        pane.send("p")
        pane.wait_for(" - Printing 1 of 3 - ")  # nothing has been read yet
        if "Printing 2 of 3" in pane.screen():
            fail("the printer did not hold the program back", pane.screen())
        printed = read_slowly(fifo, len(one_set))
        pane.wait_for(" - Printing 2 of 3 - ")  # the second copy has not been read yet
        if "Printing 3 of 3" in pane.screen():
            fail("the printer did not hold the program back", pane.screen())
        printed += read_slowly(fifo, 2 * len(one_set))
        pane.wait_for("Read disk in drive A")
        pane.send("q")
        printed += read_slowly(fifo, len(CLEAN_UP))
        if pane.exit_code() != "0":
            fail("exit code after Quit", pane.screen())
        if printed != one_set * 3 + CLEAN_UP:
            fail("the printer did not get the three sets and the clean-up")
        os.close(fifo)
        print("PASS")
    finally:
        if pane:
            pane.close()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
