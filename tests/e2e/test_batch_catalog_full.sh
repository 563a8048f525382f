#!/bin/bash
# The labels come first on a full disk: with QM4_CATALOG on a full file system (a small tmpfs of
# the test's own, mounted as root; 77 where it cannot be), a new catalog that cannot be made and
# a catalog that cannot grow are each said once, and batch prints every disk as a run without a
# catalog does, writes --catalog and ends with status 1.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files" "$E2E_TMP/full"
cd "$E2E_TMP" || exit 1
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a file system needs root"; exit 77; }
mount -t tmpfs -o size=256k tmpfs "$E2E_TMP/full" 2> /dev/null || { echo "SKIP: no tmpfs can be mounted here"; exit 77; }
trap 'umount "$E2E_TMP/full" 2> /dev/null; e2e_cleanup' EXIT
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
for n in 1 2 3; do
    mkfs.fat -C -i "0000000$n" -n "DISK$n" "disk$n.img" 720 > /dev/null
    echo "file $n" > "files/FILE$n.TXT"
    mcopy -i "disk$n.img" "files/FILE$n.TXT" ::/
done
"$program" --batch --output plain.prn --catalog plain.csv disk?.img || e2e_fail "batch without a catalog"
QM4_CATALOG="$E2E_TMP/full/kept.db" "$program" --batch --no-print disk1.img || e2e_fail "making kept.db"
dd if=/dev/zero of=full/filler bs=4k 2> /dev/null
[ "$(df --output=avail full | tail -1 | tr -d ' ')" = 0 ] || e2e_fail "the tmpfs is not full"

for catalog in new kept; do
    QM4_CATALOG="$E2E_TMP/full/$catalog.db" "$program" --batch --output "$catalog.prn" \
        --catalog "$catalog.csv" disk?.img 2> "$catalog.err"
    e2e_expect_eq "$?" 1 "exit status with the $catalog catalog on a full disk"
    e2e_expect_eq "$(grep -c '^quillmark: catalog not kept' "$catalog.err")" 1 "messages: $(cat "$catalog.err")"
    e2e_expect_eq "$(grep -c '^quillmark: ' "$catalog.err")" 2 "messages: $(cat "$catalog.err")"  # and the closing line
    grep -q "^quillmark: catalog not kept.*full/$catalog.db" "$catalog.err" \
        || e2e_fail "$catalog: $(cat "$catalog.err")"
    cmp plain.prn "$catalog.prn" || e2e_fail "$catalog: the labels differ from a run without a catalog"
    cmp plain.csv "$catalog.csv" || e2e_fail "$catalog: --catalog differs from a run without a catalog"
done
grep -q "full/new.db: the disk is full" new.err || e2e_fail "the reason: $(cat new.err)"
rm full/filler
e2e_expect_eq "$(e2e_sqlite full/kept.db 'SELECT group_concat(volume_label) FROM disk')" "DISK1" \
    "the catalog that could not grow"
echo PASS
