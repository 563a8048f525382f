"""A program on an 80x25 pseudo-terminal, for the terminal measurements."""
import fcntl
import os
import select
import struct
import termios
import time

QUIET_S = 0.15  # no output for this long: the frame is complete


def spawn(argv, env):
    """The program on a new 80x25 pseudo-terminal, its controlling terminal. posix_spawn does not
    copy this Python process, as fork does, so its cost is small and steady beside the program's."""
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    slave_name = os.ttyname(slave)
    os.close(slave)
    # A session leader that opens a terminal gets it as its controlling terminal.
    pid = os.posix_spawnp(argv[0], argv, env, setsid=True, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
        (os.POSIX_SPAWN_DUP2, 0, 1),
        (os.POSIX_SPAWN_DUP2, 0, 2),
        (os.POSIX_SPAWN_CLOSE, master),
    ])
    return pid, master


def read_until_quiet(fd, quiet_s=QUIET_S, limit_s=10.0):
    """Output until quiet_s without a byte; returns (bytes, time of the last byte)."""
    data = bytearray()
    last = None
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
        last = time.monotonic()
    return bytes(data), last


def write_configuration(path, prompt_for_volume):
    """A QUILLMRK.CFG for drive A, format 1, size 1, port 1 and the 9-pin codes."""
    lines = ["4.0", prompt_for_volume, "A", "1", "1", "1", "014", "020", "015027108001", "018",
             "027069", "027070", "027083001", "027084", "027051018", "027064"]
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
