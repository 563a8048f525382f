#!/bin/bash
# The page's search against quillmark --find over the same catalog, on a table of patterns: every
# file the page shows (all its result pages) is one --find lists, and none is missing. Names hold
# the letters of code page 437 in either case (É é, Σ σ, Ç ç), letters whose case the table does
# not know (Θ, δ), glyphs of control codes and box drawing, names without extension and the
# characters of regular expressions. A part of a name without wildcards is --find '*PART*' (less
# the names without extension that '*PART.*' finds too).
. "$(dirname "$0")/e2e_lib.sh"
program=$1
skip() { echo "SKIPPED: $*"; exit 77; }
command -v chromium > /dev/null || command -v chromium-browser > /dev/null ||
    skip "chromium is not installed"
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4" "$E2E_TMP/disks"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

# Images of 720 KB whose root directories hold these 8.3 names byte for byte (code page 437),
# each an empty file; 17 disks, so that some results take two pages of cards.
python3 - "$E2E_TMP/disks" <<'PY' || e2e_fail "the images could not be made"
import os, struct, subprocess, sys
names = [(base.ljust(8, b" ") + ext.ljust(3, b" ")) for base, ext in (
    (b"README", b"TXT"), (b"README", b""), (b"READ_ME", b"TXT"), (b"\x90T\x90", b"TXT"),
    (b"\x82t\x82", b"txt"), (b"\xe4IGMA", b"DAT"), (b"\xe5igma", b"dat"), (b"\xe9ETA", b"DAT"),
    (b"\xebelta", b"dat"), (b"\x80A\x87A", b"TXT"), (b"QZ", b"EXE"), (b"AQZB", b"COM"),
    (b"XYZ", b"EXE"), (b"A", b"B"), (b"AB", b"C"), (b"ABC", b""), (b"[A]", b"TXT"),
    (b"A+B(1)", b"$$$"), (b"^X{2}", b"~~~"), (b"\x01SMILE", b"TXT"), (b"\xc9\xcd\xbb", b"TXT"),
    (b"LONGNAME", b"EXT"), (b"X", b"Y"), (b"GAME", b"EXE"), (b"SETUP", b"EXE"),
    (b"INSTALL", b"EXE"), (b"README", b"DOC"), (b"X.Y", b"Z"), (b"\x90", b"\x90"),
    (b"\x82", b"\x82"), (b"A|B", b"TXT"), (b"A\\B", b"TXT"))]
assert all(len(n) == 11 for n in names)
for disk in range(17):
    image = os.path.join(sys.argv[1], f"d{disk:02}.img")
    subprocess.run(["mkfs.fat", "-C", "-i", f"{0x5A000000 + disk:08X}", "-n", f"DISK{disk:02}",
                    image, "720"], check=True, stdout=subprocess.DEVNULL)
    with open(image, "r+b") as f:
        boot = f.read(512)
        sector, _, reserved, fats, _, _, _, fat_sectors = struct.unpack_from("<HBHBHHBH", boot, 11)
        root = (reserved + fats * fat_sectors) * sector
        f.seek(root + 32)  # after the volume label's entry
        for k in range(5):
            name = names[(disk * 5 + k * 3) % len(names)]
            f.write(name + bytes([0x20]) + bytes(10) + struct.pack("<HHHI", 0x6000, 0x2E21, 0, 0))
PY
# Two disks of trees, made by mtools: folders three levels deep, long names.
export MTOOLS_SKIP_CHECK=1
for disk in 17 18; do
    image=disks/d$disk.img
    mkfs.fat -C -i 5A0000$disk -n "TREE$disk" "$image" 720 > /dev/null
    mmd -i "$image" ::GAMES ::GAMES/DOOM ::GAMES/DOOM/MAPS "::Old Stuff"
    for file in "GAMES/SETUP.EXE" "GAMES/DOOM/DOOM.WAD" "GAMES/DOOM/MAPS/E1M$disk.MAP" \
        "Old Stuff/Quarterly report 1996.doc" "Readme first.txt" "GAMES/DOOM/read me.txt"; do
        echo "$file" > one && mcopy -i "$image" one "::$file" || e2e_fail "mcopy $file"
    done
done
"$program" --batch --no-print disks/*.img 2> batch.err || e2e_fail "batch failed: $(cat batch.err)"
"$program" --catalog-html page 2> page.err || e2e_fail "--catalog-html failed: $(cat page.err)"

python3 - "$program" "$E2E_TMP" "$(dirname "$0")" <<'PY' || e2e_fail "the page's search and --find"
import os, subprocess, sys
program, tmp = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
import page_browser

def find(pattern):
    run = subprocess.run([program, "--find", pattern], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    # NAME SIZE DATE LABEL SERIAL SOURCE [FOLDER] [(LONG NAME)]: the names, the sources and the
    # folders hold no blank, nor the sources.
    # A list: a disk's folders may hold two files of one name.
    return [(next(w for w in line.split() if w.startswith(tmp)), line.split()[0])
            for line in run.stdout.splitlines()]

patterns = [
    "*.EXE", "*.exe", "README.*", "readme.*", "README", "*.*", "*", "*.", "?", "?.?", "????????.???",
    "?????.*", "É*", "é*", "ÉTÉ.TXT", "été.*", "*É*", "É.É", "Σ*", "σ*", "Θ*", "θ*", "δ*", "Δ*",
    "ç*", "ÇAÇA.TXT", "*A.B", "A.*", "[A]*", "[A].TXT", "A+B(1).$$$", "*$$$", "^X{2}.~~~", "*QZ*",
    "*qz*", "*.T?T", "☺*", "╔*", "*╗.TXT", "*X?Z*", "X*Y", "X.Y", "*.?", "**", "*?*", "A?B",
    "A|B.*", "A\\B.TXT", "*\\*", "*Y.Z",
    # Long names and paths.
    "quarterly*", "*REPORT*", "readme*", "read me.*", "\\GAMES\\*.EXE", "\\games\\", "doom\\*",
    "/games/doom/maps/*", "\\*", "\\*\\*\\*", "MAPS\\E1M1?.*", "\\Old Stuff\\*", "*\\*.WAD",
    "GAMES\\DOOM", "\\OLDSTU~1\\*", "Stuff\\Q*", "E1M17",
    # Parts of names, as --find '*PART*'.
    "read", "QZ", "é", "Σ", "igma", ".", "$", "[", "\\", "(1)", "ab", "me.t",
]
url = "file://" + os.path.join(tmp, "page", "index.html")
checked = 0
with page_browser.Browser() as browser:
    page = page_browser.Page(browser, url)
    for pattern in patterns:
        wildcards = any(c in pattern for c in "*?")
        listed = find(pattern if wildcards else "*" + pattern + "*")
        if not wildcards and pattern.endswith("."):
            # '*PART.*' also finds the names without extension that hold PART, as DOS does.
            assert pattern.isascii()
            listed = [(s, n) for s, n in listed if pattern.lower() in n.lower()]
        expected = set(listed)
        page.search(pattern)
        files, disks = page.found()
        cards = page.all_cards()
        shown = {(source, name) for _, source, names in cards for name in names}
        assert shown == expected, (pattern, sorted(shown - expected), sorted(expected - shown))
        assert (files, disks) == (len(listed), len({s for s, _ in expected})), pattern
        assert all(names for _, _, names in cards), pattern  # no card without a file shown
        checked += len(expected) > 0
    assert page.errors() == [], page.errors()
assert checked > len(patterns) * 3 // 4, checked  # most patterns find something
print("the page finds what --find finds for", len(patterns), "patterns")
PY
echo PASS
