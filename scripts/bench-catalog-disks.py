#!/usr/bin/env python3
"""The data set of the collection catalog's scale benchmark: 1.44 MB FAT12 images of about 100
entries each, with DOS names drawn from a vocabulary of the time, sizes, dates and times, each
with its own volume serial number and label. One template is made with mkfs.fat; each image is
that boot sector with its own serial number and label, and its own FAT and directories written
here (the file data is never written: the images are sparse, about 20 KB on the disk each). A
sample is read back with mdir and checked with fsck.fat, so the images are real FAT.

Beside the images: the flat list of the same names (one path a line, IMAGE/NAME or
IMAGE/FOLDER/NAME) for plocate and grep, and the rows (disk, name, size, date, time) for a
plain SQLite table.

Usage: bench-catalog-disks.py DIR --set NAME:COUNT... [--folders] [--seed N] [--jobs N]
                              [--verify N]
Each set is made in DIR/disks/NAME/ and listed in DIR/NAME.images (one path a line, relative to
DIR); the names of every set go to DIR/NAME.list and DIR/NAME.rows.
"""
import argparse
import json
import multiprocessing
import os
import random
import re
import struct
import subprocess
import sys

IMAGE_BYTES = 1474560
# Names every kind of diskette has; README.TXT is on about one disk in seven.
COMMON = [("README.TXT", 0.15), ("INSTALL.EXE", 0.06), ("SETUP.EXE", 0.05), ("READ.ME", 0.05),
          ("AUTOEXEC.BAT", 0.03), ("CONFIG.SYS", 0.03), ("FILE_ID.DIZ", 0.04),
          ("LICENSE.DOC", 0.02), ("ORDER.FRM", 0.02), ("WHATSNEW.TXT", 0.02)]
STEMS = """ADDRESS AGENDA ANSI ARJ ASSIGN BACKUP BALANCE BANNER BIBLIO BUDGET CALC CALENDAR
CHAP CHART CHESS CLIENTS CLOCK COMMAND COPY DATA DBASE DEBUG DIARY DISKCOPY DOOM DRAW DRIVER
EDIT EDLIN EMM386 ESSAY EXPENSE FAX FDISK FONT FORMAT GAME GRADES GRAPH HELP HIMEM HISTORY
INVOICE KEEN KEYB LABEL LEDGER LESSON LETTER LEVEL LOGO LOTUS MAIL MAIN MANUAL MAP MEMO MENU
MODEM MONEY MORTGAGE MOUSE MUSIC NEWS NOTES NORTON ORDERS PAINT PAYROLL PHONE PIC PKUNZIP PKZIP
PLAN PRINT PROGRAM QBASIC RECIPE REPORT RESUME SALES SAVE SCAN SCORES SCREEN SHELL SORT SOUND
SPELL STOCK SURVEY TAPE TAXES TERM TETRIS THESIS TODO TOOLS TREE TURBO UTIL VENDOR VIEW WOLF
WORDS WP XCOPY ZIP""".split()
EXTENSIONS = [("EXE", 12), ("COM", 5), ("TXT", 12), ("DOC", 12), ("DAT", 10), ("BAS", 5),
              ("WK1", 6), ("BAT", 4), ("SYS", 2), ("DBF", 4), ("PCX", 4), ("GIF", 3),
              ("ZIP", 4), ("C", 2), ("H", 2), ("OVL", 2), ("CFG", 3), ("INI", 2), ("HLP", 2),
              ("BAK", 3), ("", 1)]
LABEL_WORDS = """BACKUP GAMES WORK TAXES UTILS LETTERS DOS WP51 LOTUS DBASE PROGRAMS SOURCE
MUSIC PICTURES SHAREWARE DRIVERS ARCHIVE PROJECT SCHOOL OFFICE""".split()
FOLDERS = ["GAMES", "DOCS", "UTILS", "DATA", "WORK", "BACKUP", "TOOLS", "SOURCE", "PICS", "MISC"]
CONSONANTS = "BCDFGHJKLMNPQRSTVWXZ"
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def made_up(rng):
    """An abbreviation as people made them up for 8.3 names: XQZTR, MKB3, P_LOG."""
    n = rng.randint(3, 8)
    chars = [rng.choice(CONSONANTS if rng.random() < 0.6 else LETTERS) for _ in range(n)]
    if n > 3 and rng.random() < 0.2:
        chars[rng.randrange(1, n)] = rng.choice("0123456789_")
    return "".join(chars)


def base_name(rng):
    r = rng.random()
    if r < 0.30:
        return made_up(rng)
    stem = rng.choice(STEMS)
    if r < 0.65:
        return stem[:8]
    digits = str(rng.randint(0, 99 if rng.random() < 0.7 else 9999)).zfill(2)
    return stem[:8 - len(digits)] + digits


def extension(rng, weights):
    return rng.choices([e for e, _ in EXTENSIONS], weights)[0]


def file_names(rng, count, weights):
    names = [name for name, share in COMMON if rng.random() < share]
    seen = set(names) | set(FOLDERS)  # a folder's name is no file's
    while len(names) < count:
        ext = extension(rng, weights)
        name = base_name(rng) + ("." + ext if ext else "")
        if name not in seen:
            seen.add(name)
            names.append(name)
    rng.shuffle(names)
    return names


def dos_date_time(rng):
    year, month = rng.randint(1984, 1999), rng.randint(1, 12)
    day = rng.randint(1, 28)
    hour, minute, second = rng.randint(0, 23), rng.randint(0, 59), rng.randrange(0, 60, 2)
    date = (year - 1980) << 9 | month << 5 | day
    time = hour << 11 | minute << 5 | second // 2
    return date, time, year * 10000 + month * 100 + day, hour * 10000 + minute * 100 + second


def file_size(rng):
    """Sizes of the files of the time: mostly a few KB, some large."""
    size = int(rng.lognormvariate(8.3, 1.4))
    return max(1, min(size, 120000))


def short_name(name):
    base, _, ext = name.partition(".")
    return (base.ljust(8) + ext.ljust(3)).encode("ascii")


class Geometry:
    """The layout of the template's BPB."""

    def __init__(self, boot):
        (self.sector, self.per_cluster, reserved, fats, self.root_entries, total, media,
         self.fat_sectors) = struct.unpack_from("<HBHBHHBH", boot, 11)
        if boot[38] != 0x29 or total * self.sector != IMAGE_BYTES or self.per_cluster != 1:
            sys.exit("bench-catalog-disks: the template is not the 1.44 MB FAT12 expected")
        self.fat_offset = reserved * self.sector
        self.fat_bytes = self.fat_sectors * self.sector
        self.fats = fats
        self.root_offset = self.fat_offset + fats * self.fat_bytes
        self.data_offset = self.root_offset + self.root_entries * 32
        self.clusters = (IMAGE_BYTES - self.data_offset) // self.sector
        self.media = media


def set_fat12(fat, n, value):
    at = n * 3 // 2
    if n & 1:
        fat[at] = (fat[at] & 0x0F) | ((value & 0x0F) << 4)
        fat[at + 1] = value >> 4
    else:
        fat[at] = value & 0xFF
        fat[at + 1] = (fat[at + 1] & 0xF0) | (value >> 8)


def chained_fat(geometry):
    """A FAT in which every cluster leads to the next: each image then marks its chains' ends."""
    fat = bytearray(geometry.fat_bytes)
    set_fat12(fat, 0, 0xF00 | geometry.media)
    set_fat12(fat, 1, 0xFFF)
    for n in range(2, geometry.clusters + 2):
        set_fat12(fat, n, n + 1)
    return bytes(fat)


def entry(name11, attributes, date, time, cluster, size):
    return struct.pack("<11sBBBHHHHHHHI", name11, attributes, 0, 0, time, date, date, 0, time, date,
                       cluster, size)


class Disk:
    """One image's entries: [folder or None, name, size, attributes, DOS date, DOS time,
    YYYYMMDD, HHMMSS]."""

    def __init__(self, number, rng, weights, folders):
        self.number = number
        self.serial = (number * 2654435761 + 0x1A2B3C4D) & 0xFFFFFFFF
        word = rng.choice(LABEL_WORDS)
        self.label = (word + " " + str(number % 1000).zfill(3))[:11]
        self.entries = []
        count = rng.randint(90, 110)
        names = file_names(rng, count, weights)
        in_folders = folders and rng.random() < 0.8
        for i, name in enumerate(names):
            folder = None
            if in_folders and i >= 30:
                folder = FOLDERS[i % len(FOLDERS)]
            attributes = 0x20
            r = rng.random()
            if r < 0.03:
                attributes |= 0x01
            elif r < 0.04:
                attributes |= 0x02
            self.entries.append([folder, name, file_size(rng), attributes] +
                                list(dos_date_time(rng)))
        self.folders = sorted({e[0] for e in self.entries if e[0]}, key=FOLDERS.index)
        self.folder_time = dos_date_time(rng)


def image_head(disk, geometry, template_boot, fat_template):
    """The image from its first byte to the end of its last directory cluster."""
    boot = bytearray(template_boot)
    struct.pack_into("<I", boot, 39, disk.serial)
    boot[43:54] = disk.label.ljust(11).encode("ascii")
    fat = bytearray(fat_template)
    # Clusters in order: the folders' directories (one cluster each), then the files.
    next_cluster = 2 + len(disk.folders)
    folder_cluster = {f: 2 + i for i, f in enumerate(disk.folders)}
    for f in folder_cluster.values():
        set_fat12(fat, f, 0xFFF)
    budget = geometry.clusters + 2 - next_cluster
    wanted = sum((e[2] + geometry.sector - 1) // geometry.sector for e in disk.entries)
    if wanted > budget:  # too much for one diskette: every file smaller, the same share
        for e in disk.entries:
            e[2] = max(1, e[2] * budget // wanted - geometry.sector)
    first = {}
    for e in disk.entries:
        clusters = (e[2] + geometry.sector - 1) // geometry.sector
        first[e[1], e[0]] = next_cluster
        next_cluster += clusters
        set_fat12(fat, next_cluster - 1, 0xFFF)
    if next_cluster & 1:
        set_fat12(fat, next_cluster, 0)
        fat[next_cluster * 3 // 2 + 2:] = bytes(len(fat) - next_cluster * 3 // 2 - 2)
    else:
        fat[next_cluster * 3 // 2:] = bytes(len(fat) - next_cluster * 3 // 2)
    disk.free_bytes = (geometry.clusters + 2 - next_cluster) * geometry.sector

    date, time = disk.folder_time[0], disk.folder_time[1]
    root = [entry(disk.label.ljust(11).encode("ascii"), 0x08, date, time, 0, 0)]
    for f in disk.folders:
        root.append(entry(short_name(f), 0x10, date, time, folder_cluster[f], 0))
    directories = {f: [entry(b".          ", 0x10, date, time, folder_cluster[f], 0),
                       entry(b"..         ", 0x10, date, time, 0, 0)] for f in disk.folders}
    for folder, name, size, attributes, d, t, _, _ in disk.entries:
        raw = entry(short_name(name), attributes, d, t, first[name, folder], size)
        (directories[folder] if folder else root).append(raw)
    root_bytes = b"".join(root)
    if len(root) > geometry.root_entries:
        sys.exit("bench-catalog-disks: a root directory past its entries")
    head = bytearray(geometry.data_offset + len(disk.folders) * geometry.sector)
    head[:len(boot)] = boot
    for n in range(geometry.fats):
        at = geometry.fat_offset + n * geometry.fat_bytes
        head[at:at + len(fat)] = fat
    head[geometry.root_offset:geometry.root_offset + len(root_bytes)] = root_bytes
    for f in disk.folders:
        block = b"".join(directories[f])
        if len(block) > geometry.sector:
            sys.exit("bench-catalog-disks: a folder past its cluster")
        at = geometry.data_offset + (folder_cluster[f] - 2) * geometry.sector
        head[at:at + len(block)] = block
    return bytes(head)


def image_path(set_name, number):
    return f"disks/{set_name}/{number // 1000:04d}/{number:07d}.img"


def make_chunk(job):
    """Makes the images of numbers [start, end) of one set; returns their list and rows lines."""
    directory, set_name, start, end, seed, folders, template = job
    geometry = Geometry(template)
    fat_template = chained_fat(geometry)
    boot = template[:geometry.sector]
    weights = [w for _, w in EXTENSIONS]
    list_lines, row_lines, images = [], [], []
    for number in range(start, end):
        rng = random.Random(seed * 1000003 + number)
        disk = Disk(number, rng, weights, folders)
        path = image_path(set_name, number)
        full = os.path.join(directory, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        fd = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            os.pwrite(fd, image_head(disk, geometry, boot, fat_template), 0)
            os.ftruncate(fd, IMAGE_BYTES)
        finally:
            os.close(fd)
        images.append(path + "\n")
        for f in disk.folders:
            list_lines.append(f"{path}/{f}\n")
            row_lines.append(f"{number}\t{f}\t0\t{disk.folder_time[2]}\t{disk.folder_time[3]}\n")
        for folder, name, size, _, _, _, ymd, hms in disk.entries:
            inside = f"{folder}/{name}" if folder else name
            list_lines.append(f"{path}/{inside}\n")
            row_lines.append(f"{number}\t{name}\t{size}\t{ymd}\t{hms}\n")
    return "".join(images), "".join(list_lines), "".join(row_lines)


def make_template(directory):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    path = os.path.join(directory, "template.img")
    subprocess.run(["mkfs.fat", "-C", "-F", "12", "-i", "00000000", "-n", "TEMPLATE", path,
                    "1440"], check=True, stdout=subprocess.DEVNULL, env=env)
    with open(path, "rb") as f:
        template = f.read()
    os.remove(path)
    return template


MDIR_LINE = re.compile(r"^(\S+)\s+(\S*)\s+(<DIR>|\d+)\s+\S+\s+\S+\s*$")


def mdir_entries(image, env, folder=None):
    where = f"::/{folder}" if folder else "::"
    out = subprocess.run(["mdir", "-a", "-i", image, where], check=True, capture_output=True,
                         text=True, env=env).stdout
    found, label, free = {}, None, None
    for line in out.splitlines():
        if line.startswith(" Volume in drive"):
            label = line.split(" is ", 1)[1].strip() if " is " in line else ""
        elif "bytes free" in line:
            free = int(re.sub(r"[^0-9]", "", line.split("bytes free")[0]))
        else:
            m = MDIR_LINE.match(line)
            if m and m.group(1) not in (".", ".."):
                name = m.group(1) + ("." + m.group(2) if m.group(2) else "")
                found[name] = m.group(3)
    return found, label, free


def verify(directory, set_name, numbers, seed, folders, template):
    """Reads the sample back with mdir (names, sizes, label, free bytes) and fsck.fat -n."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    geometry = Geometry(template)
    weights = [w for _, w in EXTENSIONS]
    for number in numbers:
        disk = Disk(number, random.Random(seed * 1000003 + number), weights, folders)
        image_head(disk, geometry, template[:geometry.sector], chained_fat(geometry))
        image = os.path.join(directory, image_path(set_name, number))
        expected = {None: {f: "<DIR>" for f in disk.folders}}
        for folder, name, size, *_ in disk.entries:
            expected.setdefault(folder, {})[name] = str(size)
        for folder, want in expected.items():
            found, label, free = mdir_entries(image, env, folder)
            if found != want:
                sys.exit(f"bench-catalog-disks: mdir of {image} {folder or ''} differs: "
                         f"{sorted(set(found.items()) ^ set(want.items()))[:6]}")
            if folder is None and (label != disk.label or free != disk.free_bytes):
                sys.exit(f"bench-catalog-disks: mdir of {image}: label {label!r}, "
                         f"{free} bytes free; made {disk.label!r}, {disk.free_bytes}")
        check = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
        if check.returncode != 0:
            sys.exit(f"bench-catalog-disks: fsck.fat -n {image}:\n{check.stdout}{check.stderr}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dir")
    parser.add_argument("--set", action="append", required=True, metavar="NAME:COUNT")
    parser.add_argument("--folders", action="store_true",
                        help="most disks keep 70 of their files in 10 folders")
    parser.add_argument("--seed", type=int, default=25)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--verify", type=int, default=20, metavar="N",
                        help="images of each set read back with mdir and fsck.fat")
    args = parser.parse_args()
    template = make_template(args.dir)
    first, sets = 0, {}
    for wanted in args.set:
        name, _, count = wanted.partition(":")
        count = int(count)
        step = 500
        jobs = [(args.dir, name, n, min(n + step, first + count), args.seed, args.folders,
                 template) for n in range(first, first + count, step)]
        with open(os.path.join(args.dir, name + ".images"), "w") as images, \
                open(os.path.join(args.dir, name + ".list"), "w") as names, \
                open(os.path.join(args.dir, name + ".rows"), "w") as rows, \
                multiprocessing.Pool(args.jobs) as pool:
            for image_lines, list_lines, row_lines in pool.imap(make_chunk, jobs):
                images.write(image_lines)
                names.write(list_lines)
                rows.write(row_lines)
        sample = random.Random(args.seed).sample(range(first, first + count),
                                                 min(args.verify, count))
        verify(args.dir, name, sample, args.seed, args.folders, template)
        print(f"{name}: {count} images, {len(sample)} of them read back with mdir and fsck.fat",
              flush=True)
        first += count
        sets[name] = count
    with open(os.path.join(args.dir, "dataset.json"), "w") as f:
        json.dump({"sets": sets, "folders": args.folders, "seed": args.seed}, f)


if __name__ == "__main__":
    main()
