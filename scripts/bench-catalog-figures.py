#!/usr/bin/env python3
"""The collection catalog at scale, each figure beside its peer in the same run, over the data
set bench-catalog-disks.py made in DIR: the catalog is filled by quillmark --batch in steps
(100, 1,000, 10,000, 100,000 disks, up to the set's size), and at each step the cost of adding
a disk is taken on a copy; at 10,000 disks (or the set's size when smaller), and at the full
size above it, the catalog page is made (from scratch, then again with nothing changed) and
opened in headless Chromium; at the full size the catalog file is weighed against a
plain SQLite table and plocate's database of the same names, --find is timed against plocate,
sqlite3 and grep, and a batch is timed with the catalog and without. The table at the end gives
ratios, so that a faster or slower machine does not change the verdict.

Usage: bench-catalog-figures.py DIR QUILLMARK [--runs N] [--page-timeout SECONDS] [--no-page]
"""
import argparse
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp_session  # noqa: E402

STEPS = (100, 1000, 10000, 100000, 1000000)
PAGE_DISKS = 10000
PATTERNS = ["*.EXE", "*QZ*", "README.TXT"]
# The same matches in the peers' own terms: plocate over IMAGE/NAME paths (a pattern with a
# wildcard is matched whole), SQL over the plain table, grep over the same list.
PLOCATE = {"*.EXE": ["-b", "*.EXE"], "*QZ*": ["-b", "*QZ*"], "README.TXT": ["*/README.TXT"]}
SQL = {"*.EXE": "name LIKE '%.EXE'", "*QZ*": "name LIKE '%QZ%'",
       "README.TXT": "name = 'README.TXT'"}
GREP = {"*.EXE": r"\.EXE$", "*QZ*": "QZ[^/]*$", "README.TXT": r"/README\.TXT$"}
SECTIONS = ["batch", "cost", "size", "find", "page"]  # the order of the goals
CHUNK = 2000  # images per batch run while the catalog is filled: a command line's worth
started = time.monotonic()


def say(text):
    print(f"[{time.monotonic() - started:6.0f} s] {text}", flush=True)


def thousands(n):
    return f"{n:,}"


def seconds(s):
    return f"{s * 1000:.0f} ms" if s < 1 else f"{s:.1f} s" if s < 100 else f"{s:.0f} s"


def megabytes(n):
    return f"{n / 1e6:.0f} MB" if n >= 1e7 else f"{n / 1e6:.1f} MB"


class Run:
    def __init__(self, wall, cpu, written, status):
        self.wall, self.cpu, self.written, self.status = wall, cpu, written, status


class Bench:
    def __init__(self, args):
        self.dir = os.path.abspath(args.dir)
        self.quillmark = os.path.abspath(args.quillmark)
        self.runs = args.runs
        self.work = os.path.join(self.dir, "work")
        os.makedirs(self.work, exist_ok=True)
        with open(os.path.join(self.dir, "dataset.json")) as f:
            self.dataset = json.load(f)
        self.catalog = os.path.join(self.work, "catalog.db")
        for stale in (self.catalog, self.catalog + "-wal", self.catalog + "-shm"):
            if os.path.exists(stale):
                os.remove(stale)
        qm4 = os.path.join(self.dir, "qm4")
        self.env = dict(os.environ, QM4=qm4, MTOOLS_SKIP_CHECK="1")
        self.env.pop("QM4_CATALOG", None)
        render = os.path.join(os.path.dirname(self.quillmark), "src", "render")
        if os.path.exists(os.path.join(render, "quillmark-render")):  # as a build tree has it
            self.env["PATH"] = render + os.pathsep + self.env["PATH"]
        self.rows = []      # the goal table: figure, Quillmark, peer, ratio, goal, met
        self.searches = []  # the matches of each search by each tool
        self.differences = []  # searches whose files are not the plain match's

    def images(self, name):
        with open(os.path.join(self.dir, name + ".images")) as f:
            return f.read().split()

    def timed(self, command, env=None, stdout=None, ok=(0,), stdin=None):
        """Runs command in DIR; its wall time, CPU time (with its children's) and bytes written."""
        log = os.path.join(self.work, "stderr.log")
        with open(log, "w") as err, open(stdout or os.devnull, "w") as out, \
                open(stdin or os.devnull) as source:
            start = time.perf_counter()
            process = subprocess.Popen(command, cwd=self.dir, env=env or self.env, stdout=out,
                                       stderr=err, stdin=source)
            _, status, usage = os.wait4(process.pid, 0)
            wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode not in ok:
            with open(log, errors="replace") as f:
                tail = f.read()[-2000:]
            sys.exit(f"bench-catalog-figures: {' '.join(command[:4])} ... ended with "
                     f"{process.returncode}:\n{tail}")
        return Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_oublock * 512,
                   process.returncode)

    def median(self, command, env=None, stdout=None, ok=(0,), runs=None):
        """The median wall and CPU time of several runs after one that warms the caches."""
        self.timed(command, env, stdout, ok)
        done = [self.timed(command, env, stdout, ok) for _ in range(runs or self.runs)]
        return Run(statistics.median(r.wall for r in done), statistics.median(r.cpu for r in done),
                   0, done[-1].status)

    def with_catalog(self, path):
        return dict(self.env, QM4_CATALOG=path)

    def copy_catalog(self, to):
        """A copy of the catalog, on the disk before it is timed: its first commit then syncs
        what it writes, not the whole copy."""
        for suffix in ("", "-wal"):
            if os.path.exists(self.catalog + suffix):
                shutil.copyfile(self.catalog + suffix, to + suffix)
                fd = os.open(to + suffix, os.O_RDONLY)
                os.fsync(fd)
                os.close(fd)
        return to

    def drop(self, path):
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)

    def catalog_bytes(self):
        return sum(os.path.getsize(self.catalog + s) for s in ("", "-wal")
                   if os.path.exists(self.catalog + s))

    def row(self, section, figure, ours, peer, ratio, goal, met):
        """A line of the goal table, in the order of SECTIONS; met is None where no goal is set
        at this size."""
        self.rows.append((SECTIONS.index(section), len(self.rows), (
            figure, ours, peer, ratio, goal, "-" if met is None else "yes" if met else "no")))

    # Filling the catalog, and the cost of a disk at each size.

    def fill(self, images):
        if not images:
            return Run(0, 0, 0, 0)
        wall = cpu = 0.0
        for at in range(0, len(images), CHUNK):
            run = self.timed([self.quillmark, "--batch", "--no-print"] + images[at:at + CHUNK],
                             self.with_catalog(self.catalog))
            wall, cpu = wall + run.wall, cpu + run.cpu
        return Run(wall, cpu, 0, 0)

    def cost_of_a_disk(self, probe):
        """ms per disk of a batch of the probe images into a copy of the catalog (median of 3)."""
        costs = []
        for _ in range(3):
            copy = self.copy_catalog(os.path.join(self.work, "probe.db"))
            run = self.timed([self.quillmark, "--batch", "--no-print"] + probe,
                             self.with_catalog(copy))
            self.drop(copy)
            costs.append(run.wall / len(probe))
        return statistics.median(costs)

    def fill_in_steps(self, take_page):
        base, probe = self.images("base"), self.images("probe")
        steps = sorted({s for s in STEPS if s < len(base)} | {len(base)})
        costs, done = {}, 0
        for step in steps:
            run = self.fill(base[done:step])
            say(f"catalog filled to {thousands(step)} disks: {thousands(step - done)} disks in "
                f"{seconds(run.wall)} ({run.wall / max(1, step - done) * 1000:.2f} ms a disk)")
            done = step
            costs[step] = self.cost_of_a_disk(probe)
            say(f"adding a disk at {thousands(step)} disks: {costs[step] * 1000:.2f} ms "
                f"({len(probe)} disks into a copy)")
            # The page at 10,000 disks, where its goals are set, and at the full size above it.
            if take_page and (step == min(PAGE_DISKS, len(base)) or
                              step == len(base) > PAGE_DISKS):
                self.page_figures(step)
        first, last = steps[0], steps[-1]
        figures = " / ".join(f"{costs[s] * 1000:.2f}" for s in steps)
        ratio = costs[last] / costs[first]
        sizes = " / ".join(thousands(s) for s in steps)
        self.row("cost", f"cost of adding a disk at {sizes} disks",
                 figures + " ms", f"at {thousands(first)}: {costs[first] * 1000:.2f} ms",
                 f"{ratio:.2f}x ({thousands(last)} vs {thousands(first)})",
                 "at most 1.3x (100,000 vs 100)", ratio <= 1.3 if last >= 100000 else None)
        return last

    # The catalog file against the plain table and plocate's database.

    def sizes(self, disks, peers):
        ours = self.catalog_bytes()
        self.say_parts()
        base_list = os.path.join(self.dir, "base.list")
        if "sqlite3" in peers:
            plain = os.path.join(self.work, "plain.db")
            self.drop(plain)
            script = ("CREATE TABLE file(disk INTEGER, name TEXT, size INTEGER, date INTEGER, "
                      "time INTEGER);\n.mode tabs\n.import base.rows file\n"
                      "CREATE INDEX file_name ON file(name);\n")
            with open(os.path.join(self.work, "plain.sql"), "w") as f:
                f.write(script)
            run = self.timed(["sqlite3", "-batch", plain],
                             stdin=os.path.join(self.work, "plain.sql"))
            size = os.path.getsize(plain)
            say(f"plain table of the same names made by sqlite3 in {seconds(run.wall)}: "
                f"{megabytes(size)}")
            self.row("size", f"catalog file, {thousands(disks)} disks", megabytes(ours),
                     f"plain SQLite table, name indexed: {megabytes(size)}",
                     f"{ours / size:.2f}x", "at most 1.2x", ours / size <= 1.2)
        if "plocate" in peers:
            db = os.path.join(self.work, "plocate.db")
            run = self.timed(["plocate-build", "-p", "-l", "no", base_list, db])
            size = os.path.getsize(db)
            say(f"plocate database of the same paths made in {seconds(run.wall)}: "
                f"{megabytes(size)}")
            self.row("size", f"catalog file, {thousands(disks)} disks", megabytes(ours),
                     f"plocate's database: {megabytes(size)}", f"{ours / size:.2f}x", "-", None)

    # Where the catalog's bytes go: each table and index, largest first (SQLite's dbstat, where
    # the library has it).
    def say_parts(self):
        try:
            with sqlite3.connect(f"file:{self.catalog}?mode=ro", uri=True) as db:
                parts = db.execute("SELECT name, sum(pgsize), sum(ncell) FROM dbstat "
                                   "GROUP BY name ORDER BY 2 DESC").fetchall()
        except sqlite3.Error as e:
            say(f"catalog parts not measured: {e}")
            return
        say("catalog file by part: " + ", ".join(
            f"{name} {megabytes(size)} ({thousands(cells)} cells)"
            for name, size, cells in parts if size))

    # --find against plocate, sqlite3 and grep.

    def found(self, tool, path):
        """The lines of a search's listing, and the files in it as (image, name)."""
        with open(path, errors="replace") as f:
            lines = f.read().splitlines()
        if tool == "quillmark --find":  # NAME size date LABEL SERIAL IMAGE (a whole path)
            files = {(os.path.relpath(line.split()[-1], self.dir), line.split()[0])
                     for line in lines}
        elif tool == "sqlite3, plain table":  # disk|name|size|date|time
            files = {(self.base[int(line.split("|")[0])], line.split("|")[1]) for line in lines}
        else:  # IMAGE/NAME or IMAGE/FOLDER/NAME (a name is on one disk once)
            files = {(image + ".img", path.rsplit("/", 1)[-1]) for image, _, path in
                     (line.partition(".img/") for line in lines)}
        return len(lines), files

    def searches_at(self, disks, peers):
        out = os.path.join(self.work, "found.txt")
        env_c = dict(self.env, LC_ALL="C")
        self.base = self.images("base")
        for pattern in PATTERNS:
            commands = {"quillmark --find": ([self.quillmark, "--find", pattern],
                                             self.with_catalog(self.catalog), (0, 1))}
            if "plocate" in peers:
                commands["plocate -i"] = (["plocate", "-d", os.path.join(self.work, "plocate.db"),
                                           "-i"] + PLOCATE[pattern], None, (0, 1))
            if "sqlite3" in peers:
                query = f"SELECT disk, name, size, date, time FROM file WHERE {SQL[pattern]}"
                commands["sqlite3, plain table"] = (
                    ["sqlite3", "-batch", os.path.join(self.work, "plain.db"), query], None, (0,))
            commands["grep -i, flat list"] = (["grep", "-i", GREP[pattern], "base.list"], env_c,
                                              (0, 1))
            tools, files = {}, {}
            for tool, (command, env, ok) in commands.items():
                run = self.median(command, env, out, ok)
                count, files[tool] = self.found(tool, out)
                tools[tool] = (run, count)
            say(f"--find '{pattern}' at {thousands(disks)} disks: " + "; ".join(
                f"{name} {seconds(r.wall)} wall, {seconds(r.cpu)} CPU, {thousands(n)} found"
                for name, (r, n) in tools.items()))
            plain = files["grep -i, flat list"]  # the plain match over the same names
            for tool, theirs in files.items():
                if theirs != plain:
                    self.differences.append(
                        f"{pattern}: {tool} leaves out {len(plain - theirs)} of grep's files "
                        f"(such as {sorted(plain - theirs)[:2]}) and lists {len(theirs - plain)} "
                        f"others (such as {sorted(theirs - plain)[:2]})")
            ours = tools["quillmark --find"][0]
            self.searches.append((pattern, tools))
            for peer, what in (("plocate -i", "wall"), ("sqlite3, plain table", "wall"),
                               ("grep -i, flat list", "CPU")):
                if peer not in tools:
                    continue
                theirs = tools[peer][0]
                a, b = (ours.wall, theirs.wall) if what == "wall" else (ours.cpu, theirs.cpu)
                goal, met = (("below 1x (ahead)", a < b) if what == "wall"
                             else ("at most 2x", a <= 2 * b))
                self.row("find", f"--find '{pattern}' at {thousands(disks)} disks, {what} time",
                         seconds(a), f"{peer}: {seconds(b)}", f"{a / b:.2f}x", goal, met)

    # A batch with the catalog and without.

    def batch_figures(self, disks):
        images = self.images("batch")
        count = thousands(len(images))
        pairs = (("--no-print", ["--no-print"],
                  ["--no-print", "--catalog", os.path.join(self.work, "batch.csv")],
                  "without the catalog (--catalog FILE.csv)"),
                 ("printed to /dev/null", ["--output", "/dev/null"], ["--output", "/dev/null"],
                  "without QM4_CATALOG"))
        for what, with_options, without_options, peer in pairs:
            without = self.timed([self.quillmark, "--batch"] + without_options + images)
            copy = self.copy_catalog(os.path.join(self.work, "batch.db"))
            ours = self.timed([self.quillmark, "--batch"] + with_options + images,
                              self.with_catalog(copy))
            self.drop(copy)
            say(f"batch of {count} images, {what}: {seconds(ours.wall)} into the catalog of "
                f"{thousands(disks)} disks, {seconds(without.wall)} without")
            self.row("batch", f"batch of {count} images into a catalog of {thousands(disks)} "
                     f"disks, {what}", seconds(ours.wall), f"{peer}: {seconds(without.wall)}",
                     f"{ours.wall / without.wall:.1f}x", "at most 2x",
                     ours.wall <= 2 * without.wall)

    # The catalog page: made from scratch and again, its first paint, a search in it.

    def page_figures(self, disks, timeout=None):
        timeout = timeout or self.page_timeout
        page = os.path.join(self.work, "page")
        shutil.rmtree(page, ignore_errors=True)
        run = self.timed([self.quillmark, "--catalog-html", page], self.with_catalog(self.catalog))
        index = os.path.join(page, "index.html")
        total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(page) for f in fs)
        made = (f"{seconds(run.wall)} ({seconds(run.cpu)} CPU, {megabytes(run.written)} written; "
                f"index.html {megabytes(os.path.getsize(index))}, all {megabytes(total)})")
        say(f"--catalog-html of {thousands(disks)} disks: {made}")
        self.row("page", f"--catalog-html of {thousands(disks)} disks, made from scratch", made,
                 "-", "-", "under 10 s", run.wall < 10 if disks >= PAGE_DISKS else None)
        again = self.timed([self.quillmark, "--catalog-html", page],
                           self.with_catalog(self.catalog))
        made = f"{seconds(again.wall)} ({seconds(again.cpu)} CPU, {megabytes(again.written)} written)"
        say(f"--catalog-html of {thousands(disks)} disks made again, nothing changed: {made}")
        self.row("page", f"--catalog-html of {thousands(disks)} disks, made again with nothing "
                 "changed", made, "-", "-", "-", None)
        if self.browser_missing:
            say("first paint and search in the page not taken: " + self.browser_missing)
            self.row("page", f"first paint, {thousands(disks)} disks", "not taken: " +
                     self.browser_missing, "-", "-", "under 2 s", None)
        else:
            self.browser_figures(disks, "file://" + index, timeout)
        shutil.rmtree(page, ignore_errors=True)

    def browser_figures(self, disks, url, timeout):
        goal_counts = disks >= PAGE_DISKS
        loads, searches, note = [], [], ""
        for _ in range(3):
            with cdp_session.Browser() as browser:
                load = open_page(browser, url, timeout)
                loads.append(load)
                if load["parsed"] is None:  # once is enough to know it
                    note = f"the page was not parsed within {timeout} s"
                    break
                result = search_in_page(load["tab"], "*.EXE", timeout)
                if "error" in result:
                    note = result["error"]
                    break
                searches.append(result)

        def middle(key):
            values = [x[key] for x in loads if x[key] is not None]
            return statistics.median(values) if len(values) == len(loads) else None

        paint, parsed, loaded = middle("paint"), middle("parsed"), middle("loaded")
        card = middle("card")
        text = (f"first contentful paint {seconds(paint)}" if paint is not None
                else f"no first paint within {timeout} s")
        text += (f", first card {seconds(card)}" if card is not None
                 else f", no card within {timeout} s")
        text += (f", parsed {seconds(parsed)}" if parsed is not None
                 else f", not parsed within {timeout} s")
        if parsed is not None:
            text += f", loaded {seconds(loaded)}" if loaded is not None else ", not loaded"
        say(f"the page of {thousands(disks)} disks in headless Chromium: {text}")
        self.row("page", f"first paint in headless Chromium, {thousands(disks)} disks", text, "-",
                 "-", "under 2 s, the document parsed",
                 (paint is not None and parsed is not None and card is not None and
                  max(paint, parsed, card) < 2) if goal_counts else None)
        if searches:
            shown = statistics.median(x["shown"] for x in searches) / 1000
            handler = statistics.median(x["handler"] for x in searches) / 1000
            text = f"{seconds(shown)} to the frame showing it ({seconds(handler)} in the handler)"
            if any(x["timedOut"] for x in searches):
                text += f"; still changing the page after {timeout} s"
        else:
            text = "not taken: " + note
        say(f"search *.EXE in the page: {text}")
        self.row("page", f"search *.EXE in the page, {thousands(disks)} disks", text, "-", "-",
                 "under 100 ms", (bool(searches) and shown < 0.1) if goal_counts else None)

    def report(self):
        print()
        print(f"The collection catalog at scale ({thousands(self.dataset['sets']['base'])} disks"
              f" of about 100 names{', in folders' if self.dataset['folders'] else ''};"
              f" {self.quillmark})")
        print()
        print("| figure | Quillmark | peer | ratio | goal | met |")
        print("|---|---|---|---|---|---|")
        for _, _, row in sorted(self.rows):
            print("| " + " | ".join(row) + " |")
        if self.searches:
            print()
            print("| search | " + " | ".join(self.searches[0][1]) + " |")
            print("|---" * (len(self.searches[0][1]) + 1) + "|")
            for pattern, tools in self.searches:
                print(f"| {pattern} | " + " | ".join(
                    f"{thousands(n)} found, {seconds(r.wall)} wall, {seconds(r.cpu)} CPU"
                    for r, n in tools.values()) + " |")
            print()
            if not self.differences:
                print("Each search listed exactly the files grep finds in the flat list.")
            for difference in self.differences:
                print("DIFFERENT: " + difference)
            if self.differences and self.dataset["folders"]:
                print("(The folders' files are on the peers' lists; the catalog holds the root"
                      " directories.)")


# Kept by the page from its start: when the first card came into the document, by the parser or
# by a script.
FIRST_CARD = """new MutationObserver((_, observer) => {
  if (!document.querySelector('article')) return;
  window.firstCardAt = performance.now();
  observer.disconnect();
}).observe(document, {childList: true, subtree: true});"""
TIMES = """(() => {
  if (location.href !== %s) return null;
  const times = {paint: null, parsed: null, loaded: null, card: window.firstCardAt ?? null};
  for (const e of performance.getEntriesByType('paint'))
    if (e.name === 'first-contentful-paint') times.paint = e.startTime;
  const nav = performance.getEntriesByType('navigation')[0];
  if (nav && nav.domContentLoadedEventEnd > 0) times.parsed = nav.domContentLoadedEventEnd;
  if (nav && nav.loadEventEnd > 0) times.loaded = nav.loadEventEnd;
  return times;
})()"""
LIFECYCLE = {"paint": "firstContentfulPaint", "parsed": "DOMContentLoaded", "loaded": "load"}


def open_page(browser, url, timeout):
    """Opens url in a new tab and waits up to timeout for its load: the seconds from the start
    of the navigation to its first contentful paint, to its first card (an article element) in
    the document, to the end of its parsing (its script run) and to its load, each None when it
    did not come in time. The figures are the Performance API's; a page too busy to answer gets
    the times its events were reported here."""
    tab = browser.new_tab()
    tab.send("Page.enable")
    tab.send("Page.setLifecycleEventsEnabled", {"enabled": True})
    tab.send("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_CARD})
    start = time.monotonic()
    loader = tab.send("Page.navigate", {"url": url})["loaderId"]
    seen = {}
    deadline = start + timeout
    try:
        # A page that loads fast may be painted after its load.
        while "load" not in seen or "firstContentfulPaint" not in seen:
            event = tab.wait_event("Page.lifecycleEvent", max(0.0, deadline - time.monotonic()))
            if event["params"]["loaderId"] == loader:
                seen.setdefault(event["params"]["name"], time.monotonic() - start)
    except cdp_session.Timeout:
        pass
    times = {key: seen.get(name) for key, name in LIFECYCLE.items()}
    times["card"] = None
    if seen:
        try:
            exact = tab.evaluate(TIMES % json.dumps(url), timeout=10) or {}
        except (cdp_session.Timeout, RuntimeError):
            exact = {}
        for key, name in LIFECYCLE.items():
            if name in seen and exact.get(key) is not None:
                times[key] = exact[key] / 1000
        if exact.get("card") is not None:
            times["card"] = exact["card"] / 1000
    return dict(times, tab=tab)


SEARCH = """(async (pattern, quiet, limit) => {
  const box = document.querySelector('input[type=search]') || document.querySelector('input');
  if (!box) return {error: 'the page has no search box'};
  let lastChange = 0, lastFrame = 0, changes = 0;
  const observer = new MutationObserver(() => {
    lastChange = performance.now();
    changes++;
    requestAnimationFrame(() => { lastFrame = performance.now(); });
  });
  observer.observe(document.documentElement,
                   {subtree: true, childList: true, attributes: true, characterData: true});
  const settle = performance.now();  // what the page still does by itself ends first
  while (performance.now() - Math.max(settle, lastChange, lastFrame) <= quiet) {
    if (performance.now() - settle > limit) return {error: 'the page never stops changing'};
    await new Promise(r => setTimeout(r, 20));
  }
  changes = 0;
  const start = performance.now();
  box.value = pattern;
  box.dispatchEvent(new Event('input', {bubbles: true}));
  const handled = performance.now();
  let timedOut = false;
  for (;;) {
    await new Promise(r => setTimeout(r, 20));
    const now = performance.now();
    if (now - Math.max(handled, lastChange, lastFrame) > quiet) break;
    if (now - start > limit) { timedOut = true; break; }
  }
  observer.disconnect();
  if (changes === 0) return {error: 'the search changed nothing on the page'};
  const result = {handler: handled - start, shown: Math.max(handled, lastFrame) - start,
                  timedOut: timedOut};
  box.value = '';
  box.dispatchEvent(new Event('input', {bubbles: true}));
  await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
  return result;
})(%s, 500, %d)"""


def search_in_page(tab, pattern, timeout):
    """Types the pattern into the page's search box: the time to its handler's end and to the
    frame after the last change it made to the page (ms), the box then cleared again."""
    try:
        return tab.evaluate(SEARCH % (json.dumps(pattern), timeout * 1000), timeout=timeout + 30)
    except cdp_session.Timeout:
        return {"error": f"the search did not end within {timeout + 30} s"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dir")
    parser.add_argument("quillmark")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each search")
    parser.add_argument("--page-timeout", type=int, default=60, metavar="SECONDS")
    parser.add_argument("--no-page", action="store_true", help="leave out the catalog page")
    args = parser.parse_args()
    bench = Bench(args)
    bench.page_timeout = args.page_timeout
    peers = set()
    for peer, programs in (("plocate", ("plocate", "plocate-build")), ("sqlite3", ("sqlite3",))):
        missing = [p for p in programs if not shutil.which(p)]
        if missing:
            say(f"{peer} left out: {', '.join(missing)} not installed")
        else:
            peers.add(peer)
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    bench.browser_missing = "" if browser else "chromium is not installed"
    disks = bench.fill_in_steps(not args.no_page)
    say(f"catalog of {thousands(disks)} disks: {megabytes(bench.catalog_bytes())}")
    bench.sizes(disks, peers)
    bench.searches_at(disks, peers)
    bench.batch_figures(disks)
    bench.report()
    if bench.differences and not bench.dataset["folders"]:
        sys.exit(1)


if __name__ == "__main__":
    main()
