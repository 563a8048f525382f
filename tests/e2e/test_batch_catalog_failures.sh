#!/bin/bash
# The labels come first: with QM4_CATALOG naming a catalog that fails (a file-size limit as it is
# made, another program holding its write lock through the whole run), batch says so once, prints
# every disk as a run without a catalog does and writes --catalog; the status is 1. A busy
# catalog costs one wait, not one per disk.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
for n in 1 2 3; do
    mkfs.fat -C -i "0000000$n" -n "DISK$n" "disk$n.img" 720 > /dev/null
    echo "file $n" > "files/FILE$n.TXT"
    mcopy -i "disk$n.img" "files/FILE$n.TXT" ::/
done
"$program" --batch --output plain.prn --catalog plain.csv disk?.img || e2e_fail "batch without a catalog"

expect_labels_without_catalog() {  # name of the run, reason the message must hold
    local run=$1
    e2e_expect_eq "$(grep -c '^quillmark: catalog not kept' "$run.err")" 1 "messages of $run: $(cat "$run.err")"
    e2e_expect_eq "$(grep -c '^quillmark: ' "$run.err")" 2 "messages of $run: $(cat "$run.err")"  # and the closing line
    grep -q "^quillmark: catalog not kept.*$2" "$run.err" || e2e_fail "$run: $(cat "$run.err")"
    cmp plain.prn "$run.prn" || e2e_fail "$run: the labels differ from a run without a catalog"
    cmp plain.csv "$run.csv" || e2e_fail "$run: --catalog differs from a run without a catalog"
}

# A file-size limit as the catalog is made (the labels and --catalog are far smaller).
(ulimit -f 16; QM4_CATALOG="$E2E_TMP/limited.db" "$program" --batch --output limited.prn \
    --catalog limited.csv disk?.img 2> limited.err)
e2e_expect_eq "$?" 1 "exit status under a file-size limit"
expect_labels_without_catalog limited "limited.db"

# Another program holds the write lock for the whole run: one wait, one message, every label.
QM4_CATALOG="$E2E_TMP/busy.db" "$program" --batch --no-print disk1.img || e2e_fail "making busy.db"
python3 - "$E2E_TMP/busy.db" "$E2E_TMP/locked" "$E2E_TMP/release" <<'PY' &
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
db.execute("UPDATE disk SET source = source")
open(sys.argv[2], "w").close()
while not os.path.exists(sys.argv[3]):
    time.sleep(0.05)
db.execute("ROLLBACK")
PY
holder=$!
for _ in $(seq 100); do [ -e locked ] && break; sleep 0.05; done
[ -e locked ] || e2e_fail "the other program did not take the lock"
QM4_CATALOG="$E2E_TMP/busy.db" "$program" --batch --output busy.prn --catalog busy.csv \
    disk?.img 2> busy.err
status=$?
touch release
wait "$holder"
e2e_expect_eq "$status" 1 "exit status with a busy catalog"
expect_labels_without_catalog busy "busy: another program has been writing to it"
e2e_expect_eq "$(e2e_sqlite busy.db 'SELECT group_concat(volume_label || ":" || times_read) FROM disk')" \
    "DISK1:1" "the busy catalog after the run"
echo PASS
