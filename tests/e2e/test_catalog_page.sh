#!/bin/bash
# The page of the collection opened from the file system in headless Chromium: a card for every
# disk of the catalog with the picture of its label, and the search box filtering the files by
# name through the page's own script (the pattern given in the page's address as the box's text).
. "$(dirname "$0")/e2e_lib.sh"
program=$1
render_dir=$(dirname "$2")
skip() { echo "SKIPPED: $*"; exit 77; }
browser=$(command -v chromium || command -v chromium-browser) || skip "chromium is not installed"
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
export PATH="$render_dir:$PATH"  # quillmark-render, as an installation has it on PATH
mkdir -p "$QM4" "$E2E_TMP/disks" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n1\r\n3\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
make_disk() {  # image, serial number, label, files...
    local image=$1 serial=$2 label=$3
    shift 3
    mkfs.fat -C -i "$serial" -n "$label" "$image" 720 > /dev/null
    for name in "$@"; do
        printf '%s' "$name" > "files/$name"
        mcopy -i "$image" "files/$name" ::/
    done
}
make_disk disks/games.img 1A2B3C4D GAMES GAME.EXE README.TXT SAVE.DAT
make_disk disks/tools.img 5E6F7A8B TOOLS PKZIP.EXE README.DOC
make_disk disks/letters.img 11112222 "A&B" LETTER.DOC BUDGET.WK1
make_disk spare.img 33334444 SPARE EMPTY.TXT
"$program" --batch --output labels.prn disks/*.img || e2e_fail "batch failed"
"$program" --batch --no-print --catalog spare.csv spare.img || e2e_fail "batch of the spare failed"
"$program" --catalog-html page || e2e_fail "--catalog-html failed"
# From the build tree with no renderer on PATH: the one beside the program draws the labels.
PATH=/nonexistent "$program" --catalog-html page-of-the-build-tree ||
    e2e_fail "--catalog-html without quillmark-render on PATH failed"
e2e_expect_eq "$(ls page-of-the-build-tree/labels | grep -c '\.svg$')" "$(ls page/labels | grep -c '\.svg$')" \
    "label pictures drawn by the renderer beside the program"
[ "$(ls page/labels | grep -c '\.svg$')" -gt 0 ] || e2e_fail "no label pictures"

chromium_dom() {  # the document after its script ran, for the page's address with query $1
    local profile
    profile=$(mktemp -d "$E2E_TMP/profile.XXXXXX")
    local flags=(--headless --disable-gpu --disable-quic --no-first-run
                 --disable-background-networking --disable-component-update --disable-sync
                 "--user-data-dir=$profile")
    [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
    timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$E2E_TMP/page/index.html$1" \
        2> "$profile.log" || e2e_fail "chromium failed: $(tail -5 "$profile.log")"
}
chromium_dom "" > all.html
chromium_dom "?find=*.EXE" > exe.html
chromium_dom "?find=read" > read.html
chromium_dom "?find=NOSUCH" > none.html

python3 - "$E2E_TMP" <<'PY' || e2e_fail "the page in chromium"
import html.parser, os, re, sqlite3, sys, xml.etree.ElementTree as xml
tmp = sys.argv[1]

class Page(html.parser.HTMLParser):
    def __init__(self, text):
        super().__init__()
        self.cards, self.card, self.summary, self.nothing, self._in = [], None, "", None, None
        self.feed(text)
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "article":
            self.card = {"hidden": "hidden" in a, "rows": {}, "img": None, "title": ""}
            self.cards.append(self.card)
            self._in = None
        elif tag == "h2":
            self._in = "title"
        elif tag == "img" and self.card is not None:
            self.card["img"] = a["src"]
        elif tag == "tr" and "data-name" in a:
            self.card["rows"][a["data-name"]] = "hidden" not in a
        elif tag == "p" and a.get("id") == "summary":
            self._in = "summary"
        elif tag == "p" and a.get("id") == "nothing":
            self.nothing = "hidden" not in a
        elif tag == "span":
            self._in = None
    def handle_endtag(self, tag):
        if tag in ("h2", "p"):
            self._in = None
    def handle_data(self, data):
        if self._in == "title":
            self.card["title"] += data
        elif self._in == "summary":
            self.summary += data

def page(name):
    return Page(open(os.path.join(tmp, name), encoding="utf-8").read())

def shown(p):
    return {c["title"]: sorted(n for n, visible in c["rows"].items() if visible)
            for c in p.cards if not c["hidden"]}

db = sqlite3.connect(os.path.join(tmp, "disks.db"))
labels = [row[0] for row in db.execute("SELECT volume_label FROM disk ORDER BY read_at DESC, id DESC")]
everything = page("all.html")
assert [c["title"] for c in everything.cards] == labels, ([c["title"] for c in everything.cards], labels)
assert not any(c["hidden"] for c in everything.cards)
assert everything.summary == "" and everything.nothing is False
for card in everything.cards:
    assert card["img"] and card["img"].startswith("labels/"), card
    # The renderer's SVG strip: a whole XML document of the label's size with its text.
    svg = xml.parse(os.path.join(tmp, "page", card["img"])).getroot()
    width, height = (float(re.fullmatch(r"([0-9.]+)pt", svg.get(a)).group(1)) for a in ("width", "height"))
    assert width > 200 and height > 100, (card["img"], width, height)
    label = card["title"] if card["title"] != "(no label)" else "EMPTY.TXT"
    text = "".join(t.text or "" for t in svg.iter("{http://www.w3.org/2000/svg}text"))
    assert label in text, (card["img"], label, text[:200])
    stored = {n for (n,) in db.execute("SELECT name FROM entry JOIN disk ON disk.id = disk_id "
                                       "WHERE volume_label = ?", (card["title"],))}
    assert set(card["rows"]) == stored, (card["title"], card["rows"], stored)
# The pictures differ from disk to disk: each is that disk's own label set.
assert len({c["img"] for c in everything.cards}) == len(everything.cards)

exe = page("exe.html")
assert shown(exe) == {"GAMES": ["GAME.EXE"], "TOOLS": ["PKZIP.EXE"]}, shown(exe)
assert exe.summary == "2 files on 2 disks", exe.summary
read = page("read.html")
assert shown(read) == {"GAMES": ["README.TXT"], "TOOLS": ["README.DOC"]}, shown(read)
none = page("none.html")
assert shown(none) == {} and none.nothing is True and none.summary == "0 files on 0 disks"
print("page ok:", len(everything.cards), "cards")
PY
grep -q "<script src\|<link\|https\?://" page/index.html && e2e_fail "the page loads something from outside"
grep -q "Not printed yet: as it would print with QUILLMRK.CFG" page/index.html \
    || e2e_fail "the disk never printed has no picture of how it would print"
grep -q "<h2>A&amp;B<span" page/index.html || e2e_fail "a label is not escaped in the page"
echo PASS
