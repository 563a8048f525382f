#!/bin/bash
# A catalog on a read-only file system (a tmpfs remounted read-only: not even root may write
# there): --find, --comment, --list-disks and --export list what they list on the same catalog
# where it can be written, say nothing of it, and leave the file as it was; so too catalogs of
# schemas 4 and 5 there, which cannot be brought up to date. Needs root for the mount; 77 where it
# cannot be made.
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
# The same catalog as the Quillmarks of schemas 5 and 4 kept it: step 6 undone (the table entry
# with the texts of the view, the index of names' triggers on it), and for schema 4 step 5 too
# (the B-tree index of names back). Both are read as they are, and not changed.
cp disks.db ro/disks5.db
python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).executescript(sys.argv[2])' \
    ro/disks5.db "
CREATE TABLE entry_v4 (disk_id INTEGER NOT NULL REFERENCES disk (id) ON DELETE CASCADE,
    position INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, size_text TEXT NOT NULL,
    size_bytes INTEGER NOT NULL, date TEXT NOT NULL, time TEXT NOT NULL, attributes TEXT NOT NULL,
    comment TEXT NOT NULL DEFAULT '', excluded INTEGER NOT NULL DEFAULT 0,
    past_rows INTEGER NOT NULL DEFAULT 0, path TEXT NOT NULL DEFAULT '',
    long_name TEXT NOT NULL DEFAULT '' COLLATE NOCASE, long_path TEXT NOT NULL DEFAULT '',
    folder INTEGER, sha256 BLOB, unreadable_from INTEGER, PRIMARY KEY (disk_id, position))
    WITHOUT ROWID;
INSERT INTO entry_v4 SELECT disk_id, position, name, size_text, size_bytes, date, time,
    attributes, comment, excluded, past_rows, path, long_name, long_path, folder, sha256,
    unreadable_from FROM entry;
DROP VIEW entry; DROP TABLE entry_stored; ALTER TABLE entry_v4 RENAME TO entry;
CREATE INDEX entry_by_long_name ON entry (long_name) WHERE long_name <> '';
CREATE INDEX entry_by_sha256 ON entry (sha256) WHERE sha256 IS NOT NULL;
CREATE TRIGGER entry_name_delete AFTER DELETE ON entry BEGIN
    INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete',
        old.disk_id * 4294967296 + old.position,
        hex(lower(old.name)) || ' ' || hex(lower(old.long_name)));
END;
CREATE TRIGGER entry_name_update AFTER UPDATE OF disk_id, position, name, long_name ON entry
BEGIN
    INSERT INTO entry_name (entry_name, rowid, names) VALUES ('delete',
        old.disk_id * 4294967296 + old.position,
        hex(lower(old.name)) || ' ' || hex(lower(old.long_name)));
    INSERT INTO entry_name (rowid, names) VALUES (new.disk_id * 4294967296 + new.position,
        hex(lower(new.name)) || ' ' || hex(lower(new.long_name)));
END;
PRAGMA user_version = 5;" || e2e_fail "the catalog of schema 5"
cp ro/disks5.db ro/disks4.db
python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).executescript(sys.argv[2])' \
    ro/disks4.db "DROP TABLE entry_name; DROP TRIGGER entry_name_delete;
    DROP TRIGGER entry_name_update; CREATE INDEX entry_by_name ON entry (name);
    PRAGMA user_version = 4" || e2e_fail "the catalog of schema 4"
mount -o remount,ro "$E2E_TMP/ro" || e2e_fail "the tmpfs cannot be made read-only"
before=$(sha256sum < ro/disks.db)
before5=$(sha256sum < ro/disks5.db)
before4=$(sha256sum < ro/disks4.db)

check() {  # a command's arguments: the same output, status and nothing said on both catalogs
    local writable read_only
    writable=$(QM4_CATALOG="$E2E_TMP/disks.db" "$program" "$@" 2>&1; echo "status $?")
    read_only=$(QM4_CATALOG="$E2E_TMP/ro/disks.db" "$program" "$@" 2>&1; echo "status $?")
    e2e_expect_eq "$read_only" "$writable" "quillmark $* on the read-only catalog"
    for older in 5 4; do
        read_only=$(QM4_CATALOG="$E2E_TMP/ro/disks$older.db" "$program" "$@" 2>&1; echo "status $?")
        e2e_expect_eq "$read_only" "$writable" "quillmark $* on the read-only catalog of schema $older"
    done
}
check --find '*.TXT'
check --find 'NOTE1.TXT'
check --find 'note?.*'
check --comment text
check --list-disks
check --export csv
check --export json
check --find '\*.TXT'
check --duplicates
QM4_CATALOG="$E2E_TMP/ro/disks.db" "$program" --find 'NOTE?.TXT' | grep -q "NOTE2.TXT .*DISK2" \
    || e2e_fail "--find on the read-only catalog: $(QM4_CATALOG="$E2E_TMP/ro/disks.db" "$program" --find 'NOTE?.TXT' 2>&1)"
e2e_expect_eq "$(sha256sum < ro/disks.db)" "$before" "the read-only catalog's bytes"
e2e_expect_eq "$(sha256sum < ro/disks5.db)" "$before5" "the read-only catalog of schema 5"
e2e_expect_eq "$(sha256sum < ro/disks4.db)" "$before4" "the read-only catalog of schema 4"
e2e_expect_eq "$(ls ro | tr '\n' ' ')" "disks.db disks4.db disks5.db " "the read-only folder"
echo PASS
