#!/bin/bash
# A catalog on a read-only file system (a tmpfs remounted read-only: not even root may write
# there): --find, --comment, --list-disks and --export list what they list on the same catalog
# where it can be written, say nothing of it, and leave the file as it was. Needs root for the
# mount; 77 where it cannot be made.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files" "$E2E_TMP/ro"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n4\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a file system needs root"; exit 77; }
mount -t tmpfs -o size=4m tmpfs "$E2E_TMP/ro" 2> /dev/null || { echo "SKIP: no tmpfs can be mounted here"; exit 77; }
trap 'umount "$E2E_TMP/ro" 2> /dev/null; e2e_cleanup' EXIT

for n in 1 2; do
    mkfs.fat -C -i "1A2B000$n" -n "DISK$n" "disk$n.img" 1440 > /dev/null
    echo "text $n" > "files/README.TXT"
    mcopy -i "disk$n.img" files/README.TXT "::/NOTE$n.TXT"
done
QM4_CATALOG="$E2E_TMP/disks.db" "$program" --batch --no-print disk1.img disk2.img \
    || e2e_fail "the batch that makes the catalog"
cp disks.db ro/disks.db
# The same catalog as a Quillmark of the schema before the index of names kept it: read there
# through the B-tree indexes of names, and not changed.
cp disks.db ro/older.db
python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).executescript(sys.argv[2])' \
    ro/older.db "DROP TABLE entry_name; DROP TRIGGER entry_name_delete;
    DROP TRIGGER entry_name_update; CREATE INDEX entry_by_name ON entry (name);
    PRAGMA user_version = $(($(e2e_sqlite disks.db 'PRAGMA user_version') - 1))" \
    || e2e_fail "the catalog of the older schema"
mount -o remount,ro "$E2E_TMP/ro" || e2e_fail "the tmpfs cannot be made read-only"
before=$(sha256sum < ro/disks.db)
older=$(sha256sum < ro/older.db)

check() {  # a command's arguments: the same output, status and nothing said on both catalogs
    local writable read_only
    writable=$(QM4_CATALOG="$E2E_TMP/disks.db" "$program" "$@" 2>&1; echo "status $?")
    read_only=$(QM4_CATALOG="$E2E_TMP/ro/disks.db" "$program" "$@" 2>&1; echo "status $?")
    e2e_expect_eq "$read_only" "$writable" "quillmark $* on the read-only catalog"
    read_only=$(QM4_CATALOG="$E2E_TMP/ro/older.db" "$program" "$@" 2>&1; echo "status $?")
    e2e_expect_eq "$read_only" "$writable" "quillmark $* on the read-only catalog of before"
}
check --find '*.TXT'
check --find 'NOTE1.TXT'
check --find 'note?.*'
check --comment text
check --list-disks
check --export csv
check --export json
QM4_CATALOG="$E2E_TMP/ro/disks.db" "$program" --find 'NOTE?.TXT' | grep -q "NOTE2.TXT .*DISK2" \
    || e2e_fail "--find on the read-only catalog: $(QM4_CATALOG="$E2E_TMP/ro/disks.db" "$program" --find 'NOTE?.TXT' 2>&1)"
e2e_expect_eq "$(sha256sum < ro/disks.db)" "$before" "the read-only catalog's bytes"
e2e_expect_eq "$(sha256sum < ro/older.db)" "$older" "the read-only catalog of before's bytes"
e2e_expect_eq "$(ls ro | tr '\n' ' ')" "disks.db older.db " "the read-only folder"
echo PASS
