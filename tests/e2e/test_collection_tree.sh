#!/bin/bash
# The whole tree in the collection catalog, as a user runs the commands: images made by mkfs.fat
# and mtools with three folder levels and long names of 1, 13, 14 and 26 characters, a long name
# whose checksum is wrong, a deleted long-name slot, a folder whose chain loops and a file whose
# cluster is out of range; each read by --batch --checksums and its rows set beside
# `mdir -/ -a`; --find by long names and paths; --duplicates over three disks sharing two files;
# --verify of a disk unchanged, with one byte changed, with a file deleted and one added, and of
# a disk the catalog does not know; an ImageDisk file whose records say "data unavailable" and
# "data error"; --export's new columns; a catalog of the schema before, opened again.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
helper="$(cd "$(dirname "$0")" && pwd)/tree_images.py"
command -v dsktrans > /dev/null || e2e_fail "dsktrans (libdsk-utils) is not installed"
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n4\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

put() {  # image, path on the disk, bytes, seed
    head -c "$3" /dev/urandom > "files/$4"
    [ -n "${5:-}" ] && head -c "$3" "files/$5" > "files/$4"
    touch -d "1996-0$(( ${#2} % 9 + 1 ))-1$(( ${#2} % 9 )) 1$(( ${#2} % 9 )):2$(( ${#2} % 9 )):00" "files/$4"
    mcopy -m -i "$1" "files/$4" "::$2" || e2e_fail "mcopy $2"
}
make_tree() {  # image, serial, label
    mkfs.fat -C -i "$2" -n "$3" "$1" 1440 > /dev/null
    mmd -i "$1" ::GAMES ::GAMES/DOOM ::GAMES/DOOM/MAPS ::Docs
    put "$1" "/a" 10 a
    put "$1" "/Thirteen char" 700 t13
    put "$1" "/Fourteen chars" 1500 t14
    put "$1" "/Twenty-six characters long" 3000 t26
    put "$1" "/GAMES/SETUP.EXE" 5000 setup
    put "$1" "/GAMES/DOOM/DOOM.WAD" 12000 wad
    put "$1" "/GAMES/DOOM/MAPS/E1M1.MAP" 2048 map
    put "$1" "/Docs/Quarterly report 1996.doc" 4100 report
}
make_tree tree.img 1A2B3C4D TREE
e2e_expect_eq "$(mdir -/ -a -i tree.img :: | grep -c 'Twenty-six characters long')" 1 \
    "mtools wrote the long name"

# Long names broken as DOS ignores them: a checksum that is not the short name's, a deleted slot.
cp tree.img lfnsum.img && mlabel -i lfnsum.img -N 11112222 ::LFNSUM
cp tree.img lfndel.img && mlabel -i lfndel.img -N 33334444 ::LFNDEL
python3 "$helper" patch lfnsum.img checksum "FOURTE~1   " || e2e_fail "patch"
python3 "$helper" patch lfndel.img deleted "TWENTY~1   " || e2e_fail "patch"
mdir -i lfnsum.img :: | grep -q "Fourteen chars" && e2e_fail "mdir still shows the broken long name"

"$program" --batch --no-print --checksums tree.img lfnsum.img lfndel.img 2> batch.err \
    || e2e_fail "batch failed: $(cat batch.err)"
grep -q "3 disks read" batch.err || e2e_fail "closing line: $(cat batch.err)"
for disk in tree:TREE lfnsum:LFNSUM lfndel:LFNDEL; do
    python3 "$helper" compare "${disk%%:*}.img" disks.db "${disk##*:}" || e2e_fail "rows of $disk"
done
e2e_expect_eq "$(python3 -c "
import sqlite3; db = sqlite3.connect('disks.db')
print(db.execute(\"SELECT count(*), sum(length(sha256) = 32) FROM entry JOIN disk ON disk.id = disk_id WHERE volume_label = 'TREE' AND size_text NOT IN ('<DIR>', '<VOL>')\").fetchone())")" \
    "(8, 8)" "every file of TREE has its fingerprint"
e2e_expect_eq "$(python3 -c "
import hashlib, sqlite3; db = sqlite3.connect('disks.db')
print(db.execute(\"SELECT hex(sha256) FROM entry WHERE path = '\\\\GAMES\\\\DOOM\\\\DOOM.WAD' LIMIT 1\").fetchone()[0].lower())")" \
    "$(sha256sum < files/wad | cut -d' ' -f1)" "DOOM.WAD's fingerprint is sha256sum's"

# --find: long names and paths, in the listing with the folder and the long name.
find_names() { "$program" --find "$1" | awk '{print $1}' | sort | tr '\n' ' '; }
e2e_expect_eq "$(find_names 'quarterly*')" "QUARTE~1.DOC QUARTE~1.DOC QUARTE~1.DOC " "quarterly*"
e2e_expect_eq "$(find_names '*characters*')" "TWENTY~1 TWENTY~1 " "long name on two disks"
e2e_expect_eq "$(find_names 'fourteen*')" "FOURTE~1 FOURTE~1 " "a long name with a wrong checksum is not found"
e2e_expect_eq "$(find_names '\GAMES\*.EXE')" "SETUP.EXE SETUP.EXE SETUP.EXE " '\GAMES\*.EXE'
e2e_expect_eq "$(find_names '/games/doom/maps/*')" "E1M1.MAP E1M1.MAP E1M1.MAP " "slashes"
e2e_expect_eq "$(find_names 'DOOM\*.WAD')" "DOOM.WAD DOOM.WAD DOOM.WAD " "a path at any depth"
e2e_expect_eq "$(find_names '\*.WAD')" "" "a path from the root"
e2e_expect_eq "$(find_names '\Docs\*report*')" "QUARTE~1.DOC QUARTE~1.DOC QUARTE~1.DOC " \
    "a path in long names"
line=$("$program" --find 'doom.wad' | head -1)
case "$line" in
*"TREE"*"\\GAMES\\DOOM"*) ;;
*) case "$line" in *"\\GAMES\\DOOM"*) ;; *) e2e_fail "the listing shows no folder: $line" ;; esac ;;
esac
"$program" --find 'quarterly*' | grep -q '(Quarterly report 1996.doc)' \
    || e2e_fail "the listing shows no long name"

# --duplicates: three disks of other contents sharing two files.
mkdup() {  # image, serial, label, files...
    mkfs.fat -C -i "$2" -n "$3" "$1" 1440 > /dev/null
    local image=$1
    shift 3
    for f in "$@"; do mcopy -m -i "$image" "files/$f" "::$f"; done
}
head -c 9000 /dev/urandom > files/SHARED.BIN
head -c 3000 /dev/urandom > files/ALSO.TXT
head -c 3000 /dev/urandom > files/ALONE1.TXT
head -c 3000 /dev/urandom > files/ALONE2.TXT
mkdup dup1.img 0000AAAA DUP1 SHARED.BIN ALSO.TXT ALONE1.TXT
mkdup dup2.img 0000BBBB DUP2 SHARED.BIN ALONE2.TXT
mkdup dup3.img 0000CCCC DUP3 ALSO.TXT
mmd -i dup3.img ::OLD && mcopy -i dup3.img files/SHARED.BIN ::OLD/COPY.BIN
rm -f dups.db
QM4_CATALOG=dups.db "$program" --batch --no-print --checksums dup1.img dup2.img dup3.img 2> /dev/null \
    || e2e_fail "batch of the three disks failed"
QM4_CATALOG=dups.db "$program" --duplicates > dups.txt || e2e_fail "--duplicates found nothing"
head -1 dups.txt | grep -q "Compared by SHA-256 fingerprint over the 3 disks" \
    || e2e_fail "--duplicates does not say how it compared: $(head -1 dups.txt)"
e2e_expect_eq "$(grep 'bytes  on' dups.txt | cut -c1-25)" "9000 bytes  on 3 disks  S
3000 bytes  on 2 disks  S" "the duplicates, largest first"
e2e_expect_eq "$(grep -c "SHA-256 $(sha256sum < files/SHARED.BIN | cut -d' ' -f1)" dups.txt)" 1 \
    "the shared file's fingerprint"
grep -q '^  \\OLD\\COPY.BIN  DUP3' dups.txt || e2e_fail "the copy in a folder: $(cat dups.txt)"
grep -q "ALONE" dups.txt && e2e_fail "a file on one disk listed as a duplicate"
# A file twice on one disk and once on another: its copies and its disks counted apart.
mkdup twice1.img 0000DDDD TWICE1 ALONE1.TXT
mmd -i twice1.img ::BAK && mcopy -i twice1.img files/ALONE1.TXT ::BAK/ALONE1.TXT
mkdup twice2.img 0000EEEE TWICE2 ALONE1.TXT
rm -f twice.db
QM4_CATALOG=twice.db "$program" --batch --no-print --checksums twice1.img twice2.img 2> /dev/null \
    || e2e_fail "batch of the two disks failed"
QM4_CATALOG=twice.db "$program" --duplicates > twice.txt || e2e_fail "--duplicates found nothing"
e2e_expect_eq "$(grep 'bytes  ' twice.txt | cut -c1-31)" "3000 bytes  3 copies on 2 disks" \
    "a file twice on one disk"
# Without fingerprints: by name, size, date and time, and said so.
rm -f plain.db
QM4_CATALOG=plain.db "$program" --batch --no-print dup1.img dup2.img dup3.img 2> /dev/null
QM4_CATALOG=plain.db "$program" --duplicates > plain.txt
head -1 plain.txt | grep -q "Compared by name, size, date and time" || e2e_fail "$(head -1 plain.txt)"
grep -q "^SHARED.BIN" plain.txt || e2e_fail "by name: $(cat plain.txt)"
grep -q "COPY.BIN" plain.txt && e2e_fail "another name is no duplicate by name"

# --verify: unchanged, one byte changed, a file deleted and one added, and a disk not known.
"$program" --verify tree.img > verify.txt
e2e_expect_eq "$?" 0 "--verify of the unchanged disk"
grep -q "TREE 1A2B-3C4D, recorded .*: the same" verify.txt || e2e_fail "$(cat verify.txt)"
before=$(python3 -c "import sqlite3; print(sqlite3.connect('disks.db').execute('SELECT read_at, times_read FROM disk').fetchall())")
cp tree.img changed.img
cluster=$(mshowfat -i changed.img ::/GAMES/DOOM/DOOM.WAD | sed 's/.*<\([0-9]*\).*/\1/')
offset=$(( (33 + cluster - 2) * 512 + 100 ))
printf '\x00' | cmp -s - <(dd if=changed.img bs=1 skip=$offset count=1 2> /dev/null) \
    && byte='\x01' || byte='\x00'
printf "$byte" | dd of=changed.img bs=1 seek=$offset conv=notrunc 2> /dev/null
"$program" --verify changed.img > verify.txt
e2e_expect_eq "$?" 1 "--verify of the disk with one byte changed"
e2e_expect_eq "$(tail -n +2 verify.txt | sed 's/  */ /g')" " contents differ \\GAMES\\DOOM\\DOOM.WAD" \
    "what --verify lists of one byte changed"
cp tree.img moved.img
mdel -i moved.img "::/GAMES/SETUP.EXE" && mcopy -i moved.img files/ALSO.TXT ::/GAMES/NEW.TXT
"$program" --verify moved.img > verify.txt
e2e_expect_eq "$?" 1 "--verify of the disk with a file deleted and one added"
e2e_expect_eq "$(tail -n +2 verify.txt | sed 's/  */ /g')" " added \\GAMES\\NEW.TXT
 gone \\GAMES\\SETUP.EXE" "what --verify lists of a file deleted and one added"
"$program" --verify dup1.img > verify.txt
e2e_expect_eq "$?" 3 "--verify of a disk the catalog does not know"
grep -q "is not in the catalog" verify.txt || e2e_fail "$(cat verify.txt)"
e2e_expect_eq "$(python3 -c "import sqlite3; print(sqlite3.connect('disks.db').execute('SELECT read_at, times_read FROM disk').fetchall())")" \
    "$before" "--verify changes nothing in the catalog"
# Without fingerprints the record is compared as far as it goes, and says so.
QM4_CATALOG=plain.db "$program" --verify dup1.img > verify.txt
e2e_expect_eq "$?" 4 "--verify of a disk recorded without fingerprints"
grep -q "recorded without fingerprints" verify.txt || e2e_fail "$(cat verify.txt)"
# A batch of them ends with a summary and the worst outcome.
"$program" --batch --verify tree.img changed.img dup2.img > verify.txt 2> /dev/null
e2e_expect_eq "$?" 1 "--batch --verify of three disks"
e2e_expect_eq "$(tail -1 verify.txt)" \
    "3 disks verified: 1 the same, 1 changed, 1 not in the catalog" "the summary"

# An ImageDisk file of the disk whose records say "data unavailable" (0) and "data error" (5):
# the batch says which files do not read, and --verify that they no longer read.
dsktrans -otype imd tree.img archive.imd > /dev/null 2>&1 || e2e_fail "dsktrans"
wad=$(mshowfat -i tree.img ::/GAMES/DOOM/DOOM.WAD | sed 's/.*<\([0-9]*\).*/\1/')
map=$(mshowfat -i tree.img ::/GAMES/DOOM/MAPS/E1M1.MAP | sed 's/.*<\([0-9]*\).*/\1/')
python3 "$helper" imd archive.imd "$((33 + wad - 2 + 3)),$((33 + map - 2))" "0,5" || e2e_fail "imd"
"$program" --batch --no-print --checksums archive.imd 2> imd.err || e2e_fail "$(cat imd.err)"
grep -q "archive.imd: 2 files unreadable" imd.err || e2e_fail "batch's line: $(cat imd.err)"
grep -q 'DOOM.WAD: unreadable from byte 1536' imd.err || e2e_fail "offset: $(cat imd.err)"
grep -q 'E1M1.MAP: unreadable from byte 0' imd.err || e2e_fail "offset: $(cat imd.err)"
grep -q "1 disk damaged" imd.err || e2e_fail "closing line: $(cat imd.err)"
# The interactive Read with QM4_CHECKSUMS=1 says so on the status screen.
rm -f read.db
QM4_CATALOG=read.db QM4_CHECKSUMS=1 QM4_A="$E2E_TMP/archive.imd" e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Disk damaged: 2 files unreadable" 24
e2e_send q
e2e_wait_exit > /dev/null
e2e_tmux kill-session -t e2e
e2e_expect_eq "$(python3 -c "import sqlite3; print(sqlite3.connect('read.db').execute('SELECT tree, unreadable_files FROM disk').fetchall())")" \
    "[(2, 2)]" "the interactive Read's record"
"$program" --batch --no-print --checksums tree.img 2> /dev/null
"$program" --verify archive.imd > verify.txt
e2e_expect_eq "$?" 1 "--verify of the archive with bad sectors"
e2e_expect_eq "$(tail -n +2 verify.txt | sed 's/  */ /g')" \
    " no longer reads \\GAMES\\DOOM\\MAPS\\E1M1.MAP (unreadable from byte 0)
 no longer reads \\GAMES\\DOOM\\DOOM.WAD (unreadable from byte 1536)" "what --verify lists"

# A folder whose chain loops, a file whose cluster is out of range: the damage is recorded.
mkfs.fat -C -i 5555AAAA -n DAMAGED damaged.img 1440 > /dev/null
# The folder fills its two clusters (a sector each) to the last entry, so that its chain is
# followed past them.
mmd -i damaged.img ::LOOP
for n in $(seq 10 39); do mcopy -i damaged.img files/a "::LOOP/IN$n.TXT"; done
mcopy -i damaged.img files/ALSO.TXT ::FAR.TXT && mcopy -i damaged.img files/ALONE1.TXT ::OK.TXT
python3 "$helper" loop damaged.img "LOOP       " && python3 "$helper" out-of-range damaged.img "FAR     TXT"
"$program" --batch --no-print --checksums damaged.img 2> damaged.err || e2e_fail "$(cat damaged.err)"
grep -q "damaged.img: .*the tree damaged" damaged.err || e2e_fail "batch's line: $(cat damaged.err)"
e2e_expect_eq "$(python3 -c "
import sqlite3; db = sqlite3.connect('disks.db')
print(sorted(r[0] + ' ' + r[1] for r in db.execute(\"SELECT damage.path, kind FROM damage JOIN disk ON disk.id = disk_id WHERE volume_label = 'DAMAGED'\")))")" \
    "['\\\\FAR.TXT cluster out of range', '\\\\LOOP chain loop']" "the damage recorded"
"$program" --find 'OK.TXT' | grep -q DAMAGED || e2e_fail "the walk goes on past the damage"

# --export: the path, the long name, the fingerprint and the unreadable offset.
"$program" --export csv > export.csv
head -1 export.csv | grep -q ',path,long_name,long_path,sha256,unreadable_from' \
    || e2e_fail "export header: $(head -1 export.csv)"
grep -q '\\DOCS\\QUARTE~1.DOC,Quarterly report 1996.doc,\\Docs\\Quarterly report 1996.doc,[0-9a-f]\{64\},' export.csv \
    || e2e_fail "the report's row: $(grep QUARTE export.csv | head -1)"
"$program" --batch --no-print --checksums archive.imd 2> /dev/null
"$program" --export json | python3 -c "
import json, sys
disks = json.load(sys.stdin)
tree = [d for d in disks if d['volume'] == 'TREE'][0]
assert tree['tree'] == 'fingerprints' and tree['unreadable_files'] == 2, tree['tree']
wad = [e for e in tree['entries'] if e['path'] == '\\\\GAMES\\\\DOOM\\\\DOOM.WAD'][0]
assert wad['unreadable_from'] == 1536 and wad['sha256'] is None, wad
doc = [e for e in tree['entries'] if e['long_name'] == 'Quarterly report 1996.doc'][0]
assert len(doc['sha256']) == 64, doc
" || e2e_fail "the JSON"
# batch's --catalog stays the root directory in its columns.
"$program" --batch --no-print --catalog root.csv tree.img 2> /dev/null
e2e_expect_eq "$(head -1 root.csv | tr -d '\r')" \
    "source,volume,read_date,total_bytes,free_bytes,name,size_text,size_bytes,date,time,attributes" \
    "the --catalog file's columns"
grep -q "SETUP.EXE" root.csv && e2e_fail "the --catalog file holds a folder's file"

# The page: each disk's folders as <details> that open and close without script, long names
# beside the 8.3 names, the files on other disks too marked, and the search through paths.
if command -v chromium > /dev/null || command -v chromium-browser > /dev/null; then
    QM4_CATALOG=dups.db "$program" --catalog-html page 2> page.err || e2e_fail "$(cat page.err)"
    "$program" --catalog-html treepage 2> page.err || e2e_fail "$(cat page.err)"
    python3 - "$E2E_TMP" "$(dirname "$helper")" <<'PY' || e2e_fail "the page's tree"
import os, sys
sys.path.insert(0, sys.argv[2])
import page_browser
with page_browser.Browser() as browser:
    page = page_browser.Page(browser, "file://" + os.path.join(sys.argv[1], "page", "index.html"))
    page.wait_for("!!document.querySelector('#disk-3 details.folder')", "DUP3's folder")
    assert page.value("document.querySelector('#disk-3 details.folder > summary').textContent") == "\\OLD"
    assert page.value("document.querySelector('#disk-3 details.folder').open") is False
    assert page.value("document.querySelector('#disk-3 details.folder tr[data-name=\"COPY.BIN\"]')"
                      ".classList.contains('duplicate')")
    assert page.value("document.querySelector('#disk-1 tr[data-name=\"ALONE1.TXT\"]')"
                      ".classList.contains('duplicate')") is False
    page.value("document.querySelector('#disk-3 details.folder > summary').click()")
    assert page.value("document.querySelector('#disk-3 details.folder').open") is True
    page.search("\\OLD\\*")
    files, disks = page.found()
    assert (files, disks) == (1, 1), (files, disks)
    assert page.value("document.querySelector('#disk-3 details.folder').open") is True
    tree = page_browser.Page(browser, "file://" + os.path.join(sys.argv[1], "treepage", "index.html"))
    tree.wait_for("!!document.querySelector('span.long')", "a long name")
    assert "Twenty-six characters long" in tree.value(
        "Array.from(document.querySelectorAll('span.long'), s => s.textContent).join('|')")
    tree.search("quarterly*")
    assert tree.found()[0] >= 1
    assert page.errors() == [] and tree.errors() == [], (page.errors(), tree.errors())
PY
fi

echo PASS
