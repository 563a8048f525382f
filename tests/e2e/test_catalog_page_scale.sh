#!/bin/bash
# The page of a collection of 2,000 disks (real FAT images of about 100 files each, made by the
# benchmark's data set maker) in headless Chromium: the first screen of cards shows, newest disk
# first, with its pictures loaded as they come near; scrolling to the end of the list loads the
# next cards, in the catalog's order; a name typed into the search box finds its file on the last
# disk of the list; and a search finds as many files on as many disks as quillmark --find.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
render_dir=$(dirname "$2")
skip() { echo "SKIPPED: $*"; exit 77; }
command -v chromium > /dev/null || command -v chromium-browser > /dev/null ||
    skip "chromium is not installed"
command -v mkfs.fat > /dev/null || skip "mkfs.fat is not installed"
export MTOOLS_SKIP_CHECK=1 QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
export PATH="$render_dir:$PATH"
repo=$(cd "$(dirname "$0")/../.." && pwd)
disks=2000
mkdir -p "$QM4"
cp "$repo/data/EPSON9.CFG" "$QM4/QUILLMRK.CFG"
cd "$E2E_TMP" || exit 1
mkdir -p "$E2E_TMP/set"
python3 "$repo/scripts/bench-catalog-disks.py" "$E2E_TMP/set" --set "base:$disks" --verify 5 \
    > make.log 2>&1 || e2e_fail "the data set: $(tail -5 make.log)"
cd set || exit 1
# Read in the order of the list of images: the first is the oldest, the last disk of the page.
xargs -a base.images -n 500 "$program" --batch --no-print 2> batch.err ||
    e2e_fail "batch failed: $(tail -5 batch.err)"
"$program" --catalog-html "$E2E_TMP/page" 2> page.err || e2e_fail "--catalog-html failed: $(cat page.err)"

python3 - "$program" "$E2E_TMP" "$(dirname "$0")" "$disks" <<'PY' || e2e_fail "the page of $disks disks"
import collections, os, sqlite3, subprocess, sys
program, tmp, disks = sys.argv[1], sys.argv[2], int(sys.argv[4])
sys.path.insert(0, sys.argv[3])
import page_browser
CARDS = page_browser.CARDS

db = sqlite3.connect(os.path.join(tmp, "disks.db"))
newest_first = [row[0] for row in db.execute("SELECT id FROM disk ORDER BY read_order DESC")]
assert len(newest_first) == disks, len(newest_first)
last = newest_first[-1]
label, source = db.execute("SELECT volume_label, source FROM disk WHERE id = ?", (last,)).fetchone()
counts = collections.Counter(n for (n,) in db.execute("SELECT name FROM entry"))
mine = sorted(n for (n,) in db.execute("SELECT name FROM entry WHERE disk_id = ?", (last,))
              if counts[n] == 1)
assert mine, "no name of the last disk is its own"

def ids_shown(page):
    return page.value("Array.from(document.querySelectorAll('article.disk'), a => +a.id.slice(5))")

with page_browser.Browser() as browser:
    page = page_browser.Page(browser, "file://" + os.path.join(tmp, "page", "index.html"))
    size = page.page_size()
    # The first screen: the first page of cards, the newest disk at the top, in sight.
    # (a second page follows when the first does not reach the end of the screen's sight)
    page.wait_for(f"{CARDS} >= {size}", "the first page of cards")
    first, shown = page.value("[Array.from(document.querySelectorAll('article.disk'), "
                              "a => +a.id.slice(5)), "
                              "document.querySelector('#more span').textContent]")
    assert len(first) % size == 0 and first == newest_first[:len(first)], first
    assert page.value("document.querySelector('article.disk').getBoundingClientRect().top "
                      "< window.innerHeight")
    assert shown == f"Showing {len(first)} of {disks:,} disks; more as you scroll", shown
    # The pictures near the screen are drawn, the others wait until they come near.
    page.wait_for("document.images[0].complete && document.images[0].naturalWidth > 200",
                  "the first card's picture")
    lazy = page.value("Array.from(document.images).filter(i => i.loading === 'lazy').length")
    loaded = page.value("Array.from(document.images).filter(i => i.complete && i.naturalWidth).length")
    assert lazy == len(first) and loaded < lazy, (lazy, loaded)
    # Scrolling to the end of the list shows the next pages, in the catalog's order.
    for pages in (2, 3):
        page.value("window.scrollTo(0, document.documentElement.scrollHeight)")
        page.wait_for(f"{CARDS} >= {pages * size}", f"page {pages} of the cards after scrolling")
    assert ids_shown(page) == newest_first[:len(ids_shown(page))]
    # A name of the last disk's own, typed: its card alone, with that file shown.
    page.search(mine[0], typed=True)
    assert page.found() == (1, 1), (mine[0], page.value(page_browser.SUMMARY))
    cards = page.all_cards()
    assert cards == [[label, source, [mine[0]]]], cards
    # A search at this size finds what --find finds.
    for pattern in ("*.EXE", "README.TXT"):
        page.search(pattern)
        files, found_disks = page.found()
        run = subprocess.run([program, "--find", pattern], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        assert (files, found_disks) == (len(lines), len({l.split()[-1] for l in lines})), pattern
    page.search("")
    page.wait_for(f"{CARDS} >= {size}", "the list again after the search is cleared")
    assert ids_shown(page) == newest_first[:len(ids_shown(page))]
    assert page.errors() == [], page.errors()
print("page of", disks, "disks ok")
PY
echo PASS
