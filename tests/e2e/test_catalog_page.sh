#!/bin/bash
# The page of the collection opened from the file system in headless Chromium: a card for every
# disk of the catalog with the picture of its label, and the search box finding the files by name
# through the page's own script (the pattern given in the page's address as the box's text, or
# typed); texts from outside shown as text, and nothing read from outside the page's folder.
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

# Texts no disk gives but a catalog may hold (written by another program): markup, the end of a
# script, a line separator, quotes and a control character, in a file comment and a source.
python3 - "$E2E_TMP/disks.db" <<'PY' || e2e_fail "the catalog could not be changed"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
hostile = "</script><img src=x onerror=\"document.title='hacked'\">\u2028&'\x01"
db.execute("UPDATE entry SET comment = ? WHERE name = 'SAVE.DAT'", (hostile,))
db.execute("UPDATE disk SET source = ? WHERE volume_label = 'TOOLS'", ("/x/" + hostile + ".img",))
db.commit()
PY
"$program" --catalog-html page || e2e_fail "--catalog-html made again failed"
[ -z "$(find page -name '.*')" ] || e2e_fail "temporaries left: $(find page -name '.*')"

cp disks.db empty.db
python3 -c 'import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); db.execute("PRAGMA foreign_keys = ON"); db.execute("DELETE FROM disk"); db.commit()' empty.db
QM4_CATALOG="$E2E_TMP/empty.db" "$program" --catalog-html empty || e2e_fail "the page of no disk failed"

python3 - "$E2E_TMP" "$(dirname "$0")" <<'PY' || e2e_fail "the page in chromium"
import html.parser, os, re, sqlite3, sys, xml.etree.ElementTree as xml
tmp = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import page_browser

class Page(html.parser.HTMLParser):
    def __init__(self, text):
        super().__init__()
        self.cards, self.card, self.summary, self.nothing, self._in = [], None, "", None, None
        self.feed(text)
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "article":
            self.card = {"hidden": "hidden" in a, "rows": {}, "img": None, "title": "", "lazy": None}
            self.cards.append(self.card)
            self._in = None
        elif tag == "h2":
            self._in = "title"
        elif tag == "img" and self.card is not None:
            self.card["img"] = a["src"]
            self.card["lazy"] = a.get("loading")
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

def shown(p):
    return {c["title"]: sorted(n for n, visible in c["rows"].items() if visible)
            for c in p.cards if not c["hidden"]}

db = sqlite3.connect(os.path.join(tmp, "disks.db"))
labels = [row[0] for row in db.execute("SELECT volume_label FROM disk ORDER BY read_at DESC, id DESC")]
url = "file://" + os.path.join(tmp, "page", "index.html")
with page_browser.Browser() as browser:
    page = page_browser.Page(browser, url)
    page.wait_for(f"{page_browser.CARDS} === {len(labels)}", "a card for every disk")
    everything = Page(page.html())
    assert [c["title"] for c in everything.cards] == labels, ([c["title"] for c in everything.cards], labels)
    assert not any(c["hidden"] for c in everything.cards)
    assert everything.summary == "" and everything.nothing is False
    for card in everything.cards:
        assert card["img"] and card["img"].startswith("labels/") and card["lazy"] == "lazy", card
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
    # The pictures differ from disk to disk: each is that disk's own label set; the browser shows
    # them (an SVG it could not read would have no width).
    assert len({c["img"] for c in everything.cards}) == len(everything.cards)
    page.value("document.querySelectorAll('img').forEach(i => i.loading = 'eager')")
    page.wait_for("Array.from(document.images).every(i => i.complete && i.naturalWidth > 200)",
                  "the pictures drawn by the browser")
    # Texts from outside are text: in the card as the catalog holds them, never markup.
    hostile = db.execute("SELECT comment FROM entry WHERE name = 'SAVE.DAT'").fetchone()[0]
    assert page.value("document.querySelector('tr[data-name=\"SAVE.DAT\"]').cells[5].textContent") == hostile
    source = db.execute("SELECT source FROM disk WHERE volume_label = 'TOOLS'").fetchone()[0]
    assert page.value("document.querySelector('#disk-%d .facts').firstChild.textContent" %
                      db.execute("SELECT id FROM disk WHERE volume_label = 'TOOLS'").fetchone()[0]) == source
    assert page.value("document.querySelectorAll('img[src=x]').length") == 0
    assert page.value("document.title") == "Diskette collection"
    # A part of a name typed into the box finds its file, whatever its case.
    page.search("ame.Ex", typed=True)
    assert page.found() == (1, 1), page.found()
    assert shown(Page(page.html())) == {"GAMES": ["GAME.EXE"]}
    requested = page.requested()
    assert page.errors() == [], page.errors()
    page.close()

    def searched(query):
        p = page_browser.Page(browser, url + query)
        counts = p.found()
        result = Page(p.html())
        requested.extend(p.requested())
        assert p.errors() == [], p.errors()
        p.close()
        return counts, result

    (files, disks), exe = searched("?find=*.EXE")
    assert shown(exe) == {"GAMES": ["GAME.EXE"], "TOOLS": ["PKZIP.EXE"]}, shown(exe)
    assert exe.summary == "2 files on 2 disks" and (files, disks) == (2, 2), exe.summary
    _, read = searched("?find=read")
    assert shown(read) == {"GAMES": ["README.TXT"], "TOOLS": ["README.DOC"]}, shown(read)
    _, none = searched("?find=NOSUCH")
    assert shown(none) == {} and none.nothing is True and none.summary == "0 files on 0 disks"

    # A catalog without disks: its page says how disks come into it.
    empty = page_browser.Page(browser, "file://" + os.path.join(tmp, "empty", "index.html"))
    empty.wait_for("document.querySelector('#more span').textContent !== ''", "the empty list's words")
    assert empty.value("document.querySelector('#more span').textContent") == \
        "The catalog holds no disk yet: every Read adds its disk."
    assert empty.value(page_browser.CARDS) == 0 and empty.errors() == []

# Nothing but the page's own files, none from outside its folder.
folder = "file://" + os.path.join(tmp, "page") + "/"
outside = [u for u in requested if not u.startswith(folder) or "/../" in u]
assert not outside, outside
assert any(u.startswith(folder + "data/names-") for u in requested), requested
print("page ok:", len(everything.cards), "cards;", len(set(requested)), "files read")
PY
grep -q "https\?://" page/index.html page/data/*.js && e2e_fail "the page names something outside"
grep -o '<script src="[^"]*"' page/index.html | grep -v '^<script src="data/disks-[0-9]*\.js"$' &&
    e2e_fail "the page's scripts are not its own data files"
grep -q "Not printed yet: as it would print with QUILLMRK.CFG" page/data/disks-*.js \
    || e2e_fail "the disk never printed has no picture of how it would print"
grep -q '"label":"A\\u0026B"' page/data/disks-*.js || e2e_fail "a label is not escaped in the data"
python3 - page/data/*.js <<'PY' || e2e_fail "a text in the data could end a script or a string"
import sys
for name in sys.argv[1:]:
    text = open(name, encoding="utf-8").read()
    assert "</script" not in text.lower() and "\u2028" not in text and "\u2029" not in text, name
    assert not any(ord(c) < 0x20 and c != "\n" for c in text), name
PY
echo PASS
