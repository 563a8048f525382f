#!/bin/bash
# Writes to the collection catalog are transactions: a batch of 200 disks killed with SIGKILL in
# the middle leaves a database that opens, passes PRAGMA integrity_check and holds every disk
# committed before the kill, each whole, and the disks of an earlier run as they were; two batch
# runs into one database at once both finish and lose no disk.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files" "$E2E_TMP/early" "$E2E_TMP/stack" "$E2E_TMP/more"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

# One 360 KB diskette of 100 files and a label, copied with a serial number of its own each.
mkfs.fat -C -n STACK template.img 360 > /dev/null
for i in $(seq -w 1 100); do printf '%s' "$i" > "files/F$i.TXT"; done
mcopy -i template.img files/*.TXT ::/
python3 - <<'PY'
import struct
image = bytearray(open("template.img", "rb").read())
def copy(path, serial):
    image[39:43] = struct.pack("<I", serial)
    open(path, "wb").write(image)
for n in range(20):
    copy("early/e%03d.img" % n, 0x10000 + n)
for n in range(200):
    copy("stack/s%03d.img" % n, 0x20000 + n)
for n in range(40):
    copy("more/m%03d.img" % n, 0x30000 + n)
PY

# The state before: 20 disks, committed.
export QM4_CATALOG="$E2E_TMP/disks.db"
"$program" --batch --no-print early/*.img || e2e_fail "the first batch failed"

disk_count() {
    python3 -c 'import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True, timeout=10)
print(db.execute("SELECT count(*) FROM disk").fetchone()[0])' "$QM4_CATALOG"
}

# Killed three times in the middle of the 200: first while it adds disks, then twice while it
# reads the same disks again and replaces their rows. A driver of the test's own watches the
# catalog and kills the run once it holds enough.
for round in 1 2 3; do
    python3 - "$program" "$QM4_CATALOG" "$round" <<'PY' || e2e_fail "round $round"
import glob, os, signal, sqlite3, subprocess, sys, time
program, path, round_ = sys.argv[1], sys.argv[2], int(sys.argv[3])
wanted = {1: 20 + 60, 2: 30, 3: 20}[round_]
# Round 1 counts the disks there are; the others the disks of the stack read round_ times.
query = ("SELECT count(*) FROM disk" if round_ == 1 else
         "SELECT count(*) FROM disk WHERE source LIKE '%%/s%%' AND times_read >= %d" % round_)
run = subprocess.Popen([program, "--batch", "--no-print"] + sorted(glob.glob("stack/*.img")),
                       stderr=subprocess.DEVNULL)
db = sqlite3.connect("file:" + path + "?mode=ro", uri=True, timeout=10)
seen = 0
while run.poll() is None:
    try:
        seen = db.execute(query).fetchone()[0]
    except sqlite3.OperationalError:
        continue
    if seen >= wanted:
        run.send_signal(signal.SIGKILL)
        break
    time.sleep(0.0005)
status = run.wait()
assert status == -signal.SIGKILL, "the batch ended by itself (status %d) at %d disks" % (status, seen)
db.close()

db = sqlite3.connect(path)
assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
rows = db.execute("SELECT source, times_read, count(entry.name) FROM disk LEFT JOIN entry ON "
                  "entry.disk_id = disk.id GROUP BY disk.id ORDER BY disk.id").fetchall()
sources = [os.path.basename(source) for source, _, _ in rows]
assert sources[:20] == ["e%03d.img" % n for n in range(20)], sources[:20]
assert all(times == 1 for _, times, _ in rows[:20]), rows[:20]
stack = sources[20:]
assert stack == ["s%03d.img" % n for n in range(len(stack))], stack   # in order, none twice
incomplete = [(s, n) for s, _, n in rows if n != 101]   # 100 files and the label
assert not incomplete, incomplete
now = db.execute(query).fetchone()[0]
assert now >= seen, (now, seen)
print("round %d: killed with %d disks seen, %d of the stack in the catalog" % (round_, seen, len(stack)))
PY
done
"$program" --list-disks > /dev/null || e2e_fail "the catalog cannot be listed after the kills"
"$program" --batch --no-print stack/*.img || e2e_fail "a batch after the kills failed"
e2e_expect_eq "$(disk_count)" 220 "disks after a whole run"

# Two runs at once, over the same 40 disks, and a third over 200 others.
export QM4_CATALOG="$E2E_TMP/shared.db"
"$program" --batch --no-print more/*.img 2> first.err &
first=$!
"$program" --batch --no-print more/*.img 2> second.err &
second=$!
"$program" --batch --no-print stack/*.img 2> third.err &
third=$!
wait "$first" || e2e_fail "the first of three runs at once failed: $(cat first.err)"
wait "$second" || e2e_fail "the second of three runs at once failed: $(cat second.err)"
wait "$third" || e2e_fail "the third of three runs at once failed: $(cat third.err)"
python3 - "$QM4_CATALOG" <<'PY' || e2e_fail "the catalog of the runs at once"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
assert db.execute("SELECT count(*) FROM disk").fetchone()[0] == 240
assert db.execute("SELECT count(DISTINCT volume_serial) FROM disk").fetchone()[0] == 240
assert db.execute("SELECT count(*) FROM entry").fetchone()[0] == 240 * 101
twice = db.execute("SELECT count(*) FROM disk WHERE times_read = 2").fetchone()[0]
assert twice == 40, twice
PY
echo PASS
