#!/bin/bash
# Archival image formats: a 360K and a 1.44M diskette made with mtools (a label, hidden and
# read-only files, a subdirectory) are turned by libdsk's own dsktrans into IMD, Teledisk,
# CopyQM, EDSK and CFI, and by gzip into .img.gz. Each reads in batch mode exactly as the raw
# image does: the same JSON catalog (but for the source) and the same label bytes, whether Landlock
# and its filter or the filter alone confine the decoding process. Then the files that are no
# diskette say why (a Teledisk image that overflows libdsk's reader among them), and drive A as
# an IMD image reads in the menus like the raw image, while a file that crashes the decoder
# leaves the terminal as it was.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
command -v dsktrans > /dev/null || e2e_fail "dsktrans (libdsk-utils) is not installed"
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files"
# Format 1, size 1, port 1, no volume prompt, the 9-pin codes.
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

make_disk() {  # image, kilobytes, label
    local image=$1
    mkfs.fat -C -n "$3" "$image" "$2" > /dev/null
    for i in 1 2 3 4 5; do
        head -c $((i * 1337)) /dev/urandom > "$E2E_TMP/files/FILE$i.DAT"
        touch -d "199$i-0$i-1$i 1$i:2$i:0$((i * 2))" "$E2E_TMP/files/FILE$i.DAT"
        mcopy -m -i "$image" "$E2E_TMP/files/FILE$i.DAT" ::/
    done
    mattrib -i "$image" +h ::/FILE2.DAT
    mattrib -i "$image" +r ::/FILE3.DAT
    mattrib -i "$image" +h +r +s ::/FILE4.DAT
    mmd -i "$image" ::/SUBDIR
    mcopy -i "$image" "$E2E_TMP/files/FILE1.DAT" ::/SUBDIR/INNER.DAT
    mdel -i "$image" ::/FILE5.DAT  # a deleted entry stays in the directory
}

# The catalog without the source of each disk, for comparing one format with another.
catalog_of() { python3 -c '
import json, sys
disks = json.load(open(sys.argv[1]))
for d in disks: d.pop("source")
print(json.dumps(disks, sort_keys=True))' "$1"; }

batch_once() {  # image, name of the outputs
    "$program" --batch --output "$E2E_TMP/$2.prn" --catalog "$E2E_TMP/$2.json" "$1" \
        2> "$E2E_TMP/$2.err" || e2e_fail "batch of $1 failed: $(cat "$E2E_TMP/$2.err")"
}

# The decoding process is confined by Landlock and its system-call filter here, and by the filter
# alone on a kernel without Landlock (QM4_NO_LANDLOCK=1 takes that way): both read alike.
batch() {  # image, name of the outputs
    batch_once "$1" "$2"
    QM4_NO_LANDLOCK=1 batch_once "$1" "$2-filter"
    cmp "$E2E_TMP/$2.prn" "$E2E_TMP/$2-filter.prn" \
        || e2e_fail "labels of $1 differ when the filter alone confines the decoder"
    e2e_expect_eq "$(catalog_of "$E2E_TMP/$2-filter.json")" "$(catalog_of "$E2E_TMP/$2.json")" \
        "catalog of $1 when the filter alone confines the decoder"
}

for size in 360 1440; do
    raw="$E2E_TMP/disk$size.img"
    make_disk "$raw" "$size" "DISK$size"
    batch "$raw" "raw$size"
    grep -q "DISK$size" "$E2E_TMP/raw$size.prn" || e2e_fail "the raw image's label has no volume name"
    [ "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))[0]["entries"]))' \
        "$E2E_TMP/raw$size.json")" = 6 ] || e2e_fail "the raw $size K image does not list 6 entries"
    expected=$(catalog_of "$E2E_TMP/raw$size.json")
    for format in imd tele qm edsk cfi; do
        image="$E2E_TMP/disk$size.$format"
        dsktrans -otype "$format" "$raw" "$image" > /dev/null 2>&1 \
            || e2e_fail "dsktrans could not write $format"
        cmp -s "$raw" "$image" && e2e_fail "dsktrans wrote a raw image for $format"
        batch "$image" "$format$size"
        e2e_expect_eq "$(catalog_of "$E2E_TMP/$format$size.json")" "$expected" \
            "catalog of the $size K disk as $format"
        cmp "$E2E_TMP/raw$size.prn" "$E2E_TMP/$format$size.prn" \
            || e2e_fail "labels of the $size K disk as $format differ from the raw image's"
    done
    # libdsk on Debian is built without gzip, so a compressed image is the gzip tool's.
    gzip -c "$raw" > "$raw.gz"
    batch "$raw.gz" "gz$size"
    e2e_expect_eq "$(catalog_of "$E2E_TMP/gz$size.json")" "$expected" "catalog of the $size K .img.gz"
    cmp "$E2E_TMP/raw$size.prn" "$E2E_TMP/gz$size.prn" || e2e_fail "labels of the .img.gz differ"
    gzip -c "$E2E_TMP/disk$size.imd" > "$E2E_TMP/disk$size.imd.gz"
    batch "$E2E_TMP/disk$size.imd.gz" "imdgz$size"
    e2e_expect_eq "$(catalog_of "$E2E_TMP/imdgz$size.json")" "$expected" "catalog of the .imd.gz"
done

# Files that hold no diskette say why, each in its own words, and are skipped.
bad="$E2E_TMP/bad"
mkdir -p "$bad"
head -c 1474560 /dev/zero > "$bad/blank.img"
printf 'not a diskette at all\n' > "$bad/notes.txt"
head -c 12000 "$E2E_TMP/disk1440.imd" > "$bad/cut.imd"
head -c 700 "$E2E_TMP/disk1440.img.gz" > "$bad/cut.img.gz"
# libdsk crashes on a CopyQM image cut short: the crash is the decoding process's alone.
head -c 1000 "$E2E_TMP/disk1440.qm" > "$bad/cut.qm"
# A Teledisk image whose one sector's run-length data overflow libdsk's buffer on the heap while it
# opens the file: the decoding process, confined before that, dies of it.
python3 - "$bad/overflow.td0" <<'PY'
import sys
def crc(data):
    c = 0
    for b in data:
        c ^= b << 8
        for _ in range(8):
            c = ((c << 1) ^ 0xA097) & 0xFFFF if c & 0x8000 else (c << 1) & 0xFFFF
    return c
header = bytearray(b"TD\x00\x15\x15\x02\x04\x00\x00\x02")
header += crc(header).to_bytes(2, "little")
track = bytearray([1, 0, 0])
track.append(crc(track) & 0xFF)
runs = bytes([8, 255]) + b"A" * 256
data = (len(runs) + 1).to_bytes(2, "little") + b"\x02" + runs
open(sys.argv[1], "wb").write(header + track + bytes([0, 0, 1, 2, 0, 0]) + data + b"\xff")
PY
# An ImageDisk image of a diskette that holds no FAT file system.
dsktrans -otype imd "$bad/blank.img" "$bad/blank.imd" > /dev/null 2>&1
mkfs.fat -C -F 32 "$bad/fat32.img" 66000 > /dev/null 2>&1
expect_reason() {  # file, words of its reason
    grep -F "$1: " "$E2E_TMP/bad.err" | grep -qF "$2" \
        || e2e_fail "no reason \"$2\" for $1: $(cat "$E2E_TMP/bad.err")"
}
for no_landlock in "" 1; do
    status=0
    QM4_NO_LANDLOCK=$no_landlock "$program" --batch --no-print --catalog "$E2E_TMP/bad.json" \
        "$bad/blank.img" "$bad/notes.txt" "$bad/cut.imd" "$bad/cut.img.gz" "$bad/cut.qm" \
        "$bad/overflow.td0" "$bad/blank.imd" "$bad/fat32.img" "$E2E_TMP/disk360.imd" \
        2> "$E2E_TMP/bad.err" || status=$?
    e2e_expect_eq "$status" 1 "exit status with unreadable disks (QM4_NO_LANDLOCK=$no_landlock)"
    expect_reason "$bad/blank.img" "a raw image that holds no FAT file system"
    expect_reason "$bad/notes.txt" "not a diskette image in any known format"
    expect_reason "$bad/cut.imd" "ImageDisk"
    expect_reason "$bad/cut.img.gz" "gzip"
    expect_reason "$bad/cut.qm" "a CopyQM image too damaged to decode"
    expect_reason "$bad/overflow.td0" "a Teledisk (TD0) image too damaged to decode"
    expect_reason "$bad/blank.imd" "an ImageDisk (IMD) image that holds no FAT file system"
    expect_reason "$bad/fat32.img" "FAT32 is not a diskette file system"
    [ "$(grep -c "; skipped$" "$E2E_TMP/bad.err")" = 8 ] || e2e_fail "not eight disks skipped: $(cat "$E2E_TMP/bad.err")"
    tail -n 1 "$E2E_TMP/bad.err" | grep -q "^quillmark: 1 disk read, 0 labels printed, 8 disks skipped, [0-9]* catalog entr" \
        || e2e_fail "the closing line: $(tail -n 1 "$E2E_TMP/bad.err")"
    [ "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$E2E_TMP/bad.json")" = 1 ] \
        || e2e_fail "the readable disk is not the one disk in the catalog"
done

# libdsk parses the whole file while it opens it, so the decoding process is confined before
# that: libdsk's first opening of the image (for writing, as it tries first) comes after the
# system-call filter (and under Landlock after Landlock's restriction), and is refused.
command -v strace > /dev/null || e2e_fail "strace is not installed"
for no_landlock in "" 1; do
    trace="$E2E_TMP/decode$no_landlock.trace"
    # LeakSanitizer, in a sanitizer build, does not run under a tracer.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        QM4_NO_LANDLOCK=$no_landlock strace -f -qq -o "$trace" \
        -e trace=openat,seccomp,landlock_restrict_self \
        "$program" --batch --no-print --catalog "$E2E_TMP/traced.json" "$E2E_TMP/disk360.tele" \
        2> /dev/null || e2e_fail "the traced batch failed"
    python3 - "$trace" "$E2E_TMP/disk360.tele" "$no_landlock" <<'PY' || e2e_fail "libdsk opened the image unconfined (QM4_NO_LANDLOCK=$no_landlock): $(cat "$trace")"
import re, sys
trace, image, no_landlock = sys.argv[1], sys.argv[2], sys.argv[3]
confined = {}  # pid: what it had installed so far
for line in open(trace):
    pid = line.split()[0]
    steps = confined.setdefault(pid, set())
    if "landlock_restrict_self(" in line and line.rstrip().endswith("= 0"):
        steps.add("landlock")
    elif "seccomp(SECCOMP_SET_MODE_FILTER, 0," in line and line.rstrip().endswith("= 0"):
        steps.add("filter")
    elif re.search(r'openat\(AT_FDCWD, "%s", O_RDWR\)' % re.escape(image), line):
        wanted = {"filter"} if no_landlock else {"landlock", "filter"}
        sys.exit(0 if wanted <= steps and "EACCES" in line else 1)
sys.exit(1)  # libdsk never opened the image
PY
done

# The menus: drive A as the IMD image reads as the raw image does, and the Drive menu says what
# drive A is; a file in no known format gives the disk-not-found prompt.
read_screen() {  # image; prints rows 10 to 16 of the status screen after Read
    export QM4_A=$1
    e2e_start "$program"
    e2e_wait_for "Read disk in drive A" 3
    e2e_send r
    e2e_wait_for "# Files: 6"
    e2e_screen | sed -n '10,16p'
    e2e_send q
    e2e_wait_exit > /dev/null
    e2e_tmux kill-server 2> /dev/null
}
raw_screen=$(read_screen "$E2E_TMP/disk1440.img" | sed 's/ *$//')
imd_screen=$(read_screen "$E2E_TMP/disk1440.imd" | sed 's/ *$//')
e2e_expect_eq "$imd_screen" "$raw_screen" "status screen after reading the IMD image"
echo "$imd_screen" | grep -q "DISK1440" || e2e_fail "no volume name on the status screen"

export QM4_A="$E2E_TMP/disk1440.imd"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send d
e2e_wait_for "Drive A: $E2E_TMP/disk1440.imd (QM4_A)"
e2e_send Escape
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_wait_exit > /dev/null
e2e_tmux kill-server 2> /dev/null

export QM4_A="$bad/notes.txt"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Disk not found in drive A! -- [C]ontinue [A]bort"
e2e_send a
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after the disk-not-found prompt"
e2e_tmux kill-server 2> /dev/null

# A file that crashes the decoder gives the same prompt, and the terminal stays in the program's
# mode: a key arrives without Enter.
export QM4_A="$bad/cut.qm"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Disk not found in drive A! -- [C]ontinue [A]bort"
stty -F "$(e2e_tmux display -p -t e2e '#{pane_tty}')" -a | grep -q -- -icanon \
    || e2e_fail "the terminal left the program's mode when the decoder crashed"
e2e_send a
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after a crash of the decoder"
echo "ok"
