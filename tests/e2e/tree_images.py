"""The tree tests' helpers: mdir's listing of a whole image beside the catalog's rows of its
disk, changes to the directory entries of an image, and an ImageDisk file whose sector records
are made to say "data unavailable" or "data error"."""
import re
import sqlite3
import subprocess
import sys


def mdir_rows(image):
    """Every entry `mdir -/ -a` lists (no . and ..): long path, 8.3 name, size, date, time."""
    listing = subprocess.run(["mdir", "-/", "-a", "-i", image, "::"], check=True,
                             capture_output=True, text=True,
                             env={"MTOOLS_SKIP_CHECK": "1", "LC_ALL": "C.UTF-8"}).stdout
    rows, folder = [], ""
    for line in listing.splitlines():
        m = re.match(r"^Directory for ::/(.*)$", line)
        if m:
            folder = "\\" + m.group(1).replace("/", "\\") if m.group(1) else ""
            continue
        m = re.match(r"^(\S+)(?: +(\S{1,3}))? +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+:\d\d)(.*)$",
                     line)
        if not m:
            continue
        shown = m.group(1) + ("." + m.group(2) if m.group(2) else "")
        if shown in (".", ".."):
            continue
        long_name = m.group(6)[2:] if len(m.group(6)) > 2 else ""
        rows.append((folder + "\\" + (long_name or shown), shown.upper(), m.group(3),
                     m.group(4), m.group(5)))
    return sorted(rows)


def catalog_rows(database, label):
    """The catalog's entries of the disk in the same form (its volume label left out)."""
    rows = []
    db = sqlite3.connect(database)
    for path, long_path, name, size_text, date, time in db.execute(
            "SELECT e.path, e.long_path, e.name, e.size_text, e.date, e.time FROM entry AS e "
            "JOIN disk AS d ON d.id = e.disk_id WHERE d.volume_label = ? "
            "AND e.size_text <> '<VOL>'", (label,)):
        month, day, year = date.split("-") if date else ("", "", "")
        hours, minutes = int(time.split(":")[0]) % 12, time.split(":")[1]
        if time.endswith("pm"):
            hours += 12
        iso = "%s-%02d-%02d" % (year, int(month), int(day)) if date else ""
        rows.append((long_path or path, name, size_text, iso, "%d:%s" % (hours, minutes)))
    return sorted(rows)


def compare(image, database, label):
    want, got = mdir_rows(image), catalog_rows(database, label)
    # mdir gives a folder its date; the catalog's display form leaves it out, as the label does.
    want = [(p, n, s, "" if s == "<DIR>" else d, t) for p, n, s, d, t in want]
    if want != got:
        sys.exit("mdir and the catalog differ for %s:\n mdir:    %s\n catalog: %s"
                 % (image, want, got))


def root_entries(image):
    """The root directory's offset and its entries' offsets, of a 1.44 MB mkfs.fat image."""
    data = open(image, "rb").read()
    reserved = int.from_bytes(data[14:16], "little")
    fats, per_fat = data[16], int.from_bytes(data[22:24], "little")
    count = int.from_bytes(data[17:19], "little")
    root = (reserved + fats * per_fat) * 512
    return data, [root + 32 * k for k in range(count)]


def patch(image, what, name):
    """Breaks the long name of the root's file of 8.3 name `name` (11 bytes as stored):
    'checksum' makes its checksum wrong, 'deleted' marks its first long-name slot deleted."""
    data, entries = root_entries(image)
    data = bytearray(data)
    stored = name.encode("ascii")
    at = next(e for e in entries if data[e:e + 11] == stored)
    slots = []
    e = at - 32
    while e >= entries[0] and data[e + 11] == 0x0F:
        slots.append(e)
        e -= 32
    if not slots:
        sys.exit("no long name before " + name)
    if what == "checksum":
        for s in slots:
            data[s + 13] ^= 0x55
    else:
        data[slots[-1]] = 0xE5
    open(image, "wb").write(bytes(data))


def imd_records(imd, lbas, types):
    """Sets the records of the ImageDisk file's sectors (numbers from 0 on a 1.44 MB disk) to the
    types given: 0 data unavailable, 5 to 8 data error."""
    data = open(imd, "rb").read()
    at = data.index(b"\x1a") + 1
    out = bytearray(data[:at])
    wanted = dict(zip(lbas, types))
    while at < len(data):
        cylinder, head, count, size = data[at + 1], data[at + 2], data[at + 3], 128 << data[at + 4]
        maps = 5 + count + (count if head & 0x80 else 0) + (count if head & 0x40 else 0)
        ids = list(data[at + 5:at + 5 + count])
        out += data[at:at + maps]
        at += maps
        for sector_id in ids:
            kind = data[at]
            length = 0 if kind == 0 else size if kind % 2 == 1 else 1
            record = data[at + 1:at + 1 + length]
            at += 1 + length
            lba = (cylinder * 2 + (head & 0x3F)) * 18 + sector_id - 1
            if lba in wanted:
                full = record if kind % 2 == 1 else record[:1] * size
                kind = wanted[lba]
                record = b"" if kind == 0 else full if kind % 2 == 1 else full[:1]
            out += bytes([kind]) + record
    open(imd, "wb").write(bytes(out))


def set_fat12(image, cluster, value):
    """Sets a FAT12 entry in both FATs."""
    data = bytearray(open(image, "rb").read())
    reserved = int.from_bytes(data[14:16], "little")
    per_fat = int.from_bytes(data[22:24], "little")
    for fat in range(data[16]):
        at = (reserved + fat * per_fat) * 512 + cluster * 3 // 2
        word = int.from_bytes(data[at:at + 2], "little")
        word = (word & 0x000F) | (value << 4) if cluster % 2 else (word & 0xF000) | value
        data[at:at + 2] = word.to_bytes(2, "little")
    open(image, "wb").write(bytes(data))


def fat12(image, cluster):
    data = open(image, "rb").read()
    at = int.from_bytes(data[14:16], "little") * 512 + cluster * 3 // 2
    word = int.from_bytes(data[at:at + 2], "little")
    return word >> 4 if cluster % 2 else word & 0xFFF


def first_cluster(image, name, cluster=None):
    """The first cluster of the root's entry of stored 8.3 name `name`; set when given."""
    data, entries = root_entries(image)
    at = next(e for e in entries if data[e:e + 11] == name.encode("ascii"))
    if cluster is None:
        return int.from_bytes(data[at + 26:at + 28], "little")
    data = bytearray(data)
    data[at + 26:at + 28] = cluster.to_bytes(2, "little")
    open(image, "wb").write(bytes(data))
    return cluster


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "compare":
        compare(*sys.argv[2:5])
    elif command == "patch":
        patch(*sys.argv[2:5])
    elif command == "loop":  # the folder's last cluster goes on to its first
        first = last = first_cluster(sys.argv[2], sys.argv[3])
        while fat12(sys.argv[2], last) < 0xFF8:
            last = fat12(sys.argv[2], last)
        if last == first:
            sys.exit("a folder of one cluster: its end entry ends it before any loop")
        set_fat12(sys.argv[2], last, first)
    elif command == "out-of-range":  # the file starts past the last cluster
        first_cluster(sys.argv[2], sys.argv[3], 0xFE0)
    elif command == "imd":
        imd_records(sys.argv[2], [int(x) for x in sys.argv[3].split(",")],
                    [int(x) for x in sys.argv[4].split(",")])
