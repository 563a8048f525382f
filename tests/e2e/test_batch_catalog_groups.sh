#!/bin/bash
# Batch mode commits the collection catalog in groups (100 disks or 250 ms, whichever comes
# first). A printing batch of 2,000 images killed with SIGKILL three times, each time further on:
# after each kill the catalog passes PRAGMA integrity_check, holds each disk whole, once and in
# the order of the images, and has lost one group at most of the disks whose labels had gone out;
# a run again completes it with every image's disk once. --each over images that come slowly
# commits each disk while it waits for the next one, long before a group of 100 is full.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/set"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
# 1.44 MB images of about 100 names each, each with a serial number of its own (sparse files).
python3 "$repo/scripts/bench-catalog-disks.py" "$E2E_TMP/set" --set stack:2000 --verify 3 \
    > /dev/null || e2e_fail "making the images"

export QM4_CATALOG="$E2E_TMP/stack.db"
python3 - "$program" "$E2E_TMP/set" <<'PY' || e2e_fail "the batch killed three times"
import os, signal, sqlite3, subprocess, sys, time
program, folder = sys.argv[1], sys.argv[2]
catalog = os.environ["QM4_CATALOG"]
with open(os.path.join(folder, "stack.images")) as f:
    images = [os.path.join(folder, line) for line in f.read().split()]
entries = [1] * len(images)  # the label, then a name a row of the set's list
with open(os.path.join(folder, "stack.rows")) as f:
    for line in f:
        entries[int(line.split("\t", 1)[0])] += 1
GROUP = 100


class LabelsOut:
    """The disks whose labels have started to go out to path: each label set starts with
    Files:. The file is read on from where the last count left it."""
    def __init__(self, path):
        self.path, self.read, self.count, self.tail = path, 0, 0, b""

    def __call__(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.read)
                more = f.read()
        except FileNotFoundError:
            return 0
        self.read += len(more)
        text = self.tail + more
        self.count += text.count(b"Files:")
        # The start of a Files: cut at the end is counted with the rest of it next time.
        self.tail = text[-5:]
        return self.count


def catalog_state():
    """The disks of the catalog by id, each checked whole and in the order of the images."""
    db = sqlite3.connect(catalog)
    assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
    disks = db.execute("SELECT d.source, d.read_order, d.volume_serial, count(e.name) FROM disk AS d "
                       "LEFT JOIN entry AS e ON e.disk_id = d.id GROUP BY d.id ORDER BY d.id").fetchall()
    db.close()
    sources = [source for source, _, _, _ in disks]
    assert sources == images[:len(sources)], "not the images in order, each once"
    half = [(s, n, entries[i]) for i, (s, _, _, n) in enumerate(disks) if n != entries[i]]
    assert not half, "disks not whole: %s" % half[:3]
    return disks


written = 0  # the highest read_order of the runs before
for round_, kill_at in enumerate((537, 1171, 1713), 1):
    out = "round%d.prn" % round_
    labels_out = LabelsOut(out)
    run = subprocess.Popen([program, "--batch", "--output", out] + images,
                           stderr=subprocess.DEVNULL)
    while labels_out() < kill_at:
        assert run.poll() is None, "round %d ended by itself (status %d)" % (round_, run.returncode)
        time.sleep(0.002)
    run.send_signal(signal.SIGKILL)
    assert run.wait() == -signal.SIGKILL
    printed = labels_out()
    disks = catalog_state()
    # This run's disks: the images from the first on, those known before read again.
    ours = sorted((order, source) for source, order, _, _ in disks if order > written)
    assert [source for _, source in ours] == images[:len(ours)], "round %d wrote out of order" % round_
    lost = printed - len(ours)
    # The open group, and the disk whose labels were going out.
    assert 0 <= lost <= GROUP + 1, "round %d: %d disks printed, %d kept" % (round_, printed, len(ours))
    written = max(order for _, order, _, _ in disks)
    print("round %d: killed with %d label sets out, %d disks kept by the run, %d lost, %d in the "
          "catalog" % (round_, printed, len(ours), lost, len(disks)))

# A run again over the same images: every image's disk once, whole.
assert subprocess.run([program, "--batch", "--no-print"] + images).returncode == 0
disks = catalog_state()
assert len(disks) == len(images), len(disks)
assert len({serial for _, _, serial, _ in disks}) == len(images)
PY

# --each over one drive whose image is replaced slowly: each disk is committed while the run
# waits for the next, the input kept open and no Enter typed.
export QM4_CATALOG="$E2E_TMP/each.db"
cp set/disks/stack/0000/0000000.img drive.img
mkfifo answers
"$program" --batch --each "$E2E_TMP/drive.img" --no-print < answers 2> each.err &
each=$!
exec 3> answers
disks_in_each() {
    python3 -c 'import sqlite3, sys
try:
    db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True, timeout=10)
    print(db.execute("SELECT count(*) FROM disk").fetchone()[0])
except sqlite3.Error:
    print(0)' "$QM4_CATALOG"
}
for n in 1 2 3 4; do
    deadline=$((SECONDS + 10))
    until [ "$(disks_in_each)" = "$n" ]; do
        [ "$SECONDS" -le "$deadline" ] || e2e_fail "disk $n not in the catalog while the run waits: $(cat each.err)"
        kill -0 "$each" 2> /dev/null || e2e_fail "the run ended: $(cat each.err)"
        sleep 0.05
    done
    kill -0 "$each" 2> /dev/null || e2e_fail "the run ended before the next diskette: $(cat each.err)"
    [ "$n" = 4 ] && break
    cp "set/disks/stack/0000/000000$n.img" next.img
    mv next.img drive.img
done
exec 3>&-  # the end of the input: the run finishes
wait "$each" || e2e_fail "the --each run failed: $(cat each.err)"
e2e_expect_eq "$(disks_in_each)" 4 "disks of the --each run"
grep -q "^quillmark: 4 disks read" each.err || e2e_fail "the closing line: $(cat each.err)"
echo PASS
