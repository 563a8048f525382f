#include "collection/page_script.h"

namespace qm {

// The page's script. It builds every card with the DOM's own calls (text goes in as text, never
// as markup), a page of cards at a time as the list scrolls into view, from the chunks of
// page_data.h it adds as script elements; the search goes through the chunks' name indexes,
// which load in the background once the first cards are shown.
const std::string_view kCatalogPageScript = R"js(
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("catalog-data").textContent);
  var PAGE = data.pageSize, PER_CHUNK = data.disksPerChunk;
  var order = data.order, chunks = data.nameChunks;
  var rank = new Map();
  order.forEach(function (id, at) { rank.set(id, at); });
  var main = document.getElementById("disks");
  var box = document.getElementById("search");
  var summary = document.getElementById("summary");
  var nothing = document.getElementById("nothing");
  var more = document.getElementById("more");
  var moreButton = more.querySelector("button");
  var moreText = more.querySelector("span");

  // The capitals of the case table and their small letters: names are compared without case
  // through this table alone, as quillmark --find compares them.
  var small = new Map();
  for (var c = 0; c + 1 < data.caseLetters.length; c += 2)
    small.set(data.caseLetters.charAt(c), data.caseLetters.charAt(c + 1));
  function withoutCase(text) {
    var out = "";
    for (var i = 0; i < text.length; i++) {
      var ch = text.charAt(i);
      out += small.has(ch) ? small.get(ch) : ch;
    }
    return out;
  }

  var disks = new Map();      // id -> disk, of the chunks loaded
  var diskChunks = new Map(); // chunk -> its loading (a promise)
  var nameChunks = new Map(); // chunk -> its name index, once loaded
  var nameLoads = new Map();  // chunk -> its loading
  var arrived = {disks: new Set(), names: new Map()};

  window.quillmarkPage = {
    disks: function (chunk, list) {
      list.forEach(function (disk) { disks.set(disk.id, disk); });
      arrived.disks.add(chunk);
    },
    names: function (chunk, index) { arrived.names.set(chunk, index); },
    start: start
  };

  function chunkOf(id) { return Math.floor(id / PER_CHUNK); }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement("script");
      script.src = src;
      script.charset = "utf-8";
      script.onload = function () { script.remove(); resolve(); };
      script.onerror = function () { script.remove(); reject(new Error("cannot read " + src)); };
      document.head.appendChild(script);
    });
  }

  function loadDisks(chunk) {
    if (arrived.disks.has(chunk)) return Promise.resolve();
    if (!diskChunks.has(chunk))
      diskChunks.set(chunk, loadScript("data/disks-" + chunk + ".js").then(function () {
        if (!arrived.disks.has(chunk)) throw new Error("data/disks-" + chunk + ".js holds no disks");
      }));
    return diskChunks.get(chunk);
  }

  // A chunk's name index, with where each name starts in its text.
  // Where each of the lines of an index's text starts (at its line feed), and where it ends.
  function linesOf(text, total) {
    var starts = new Int32Array(total + 1), at = 0;
    for (var line = 0; line <= total; line++) {
      starts[line] = at;
      at = text.indexOf("\n", at + 1);
    }
    return starts;
  }

  function loadNames(chunk) {
    if (nameChunks.has(chunk)) return Promise.resolve();
    if (!nameLoads.has(chunk))
      nameLoads.set(chunk, loadScript("data/names-" + chunk + ".js").then(function () {
        var index = arrived.names.get(chunk);
        if (!index) throw new Error("data/names-" + chunk + ".js holds no names");
        arrived.names.delete(chunk);
        var total = 0;
        index.counts.forEach(function (n) { total += n; });
        index.starts = linesOf(index.names, total);
        // The long names and the paths as indexes of their own, of the same disks and lines.
        var like = function (text) {
          return {disks: index.disks, counts: index.counts, names: text, starts: linesOf(text, total)};
        };
        if (index.longs) index.longIndex = like(index.longs);
        if (index.longPaths) index.longPathIndex = like(index.longPaths);
        index.pathIndex = like(index.paths || index.names.replace(/\n(?=[^\n])/g, "\n\\"));
        nameChunks.set(chunk, index);
      }));
    return nameLoads.get(chunk);
  }

  // Every name index, a few files at a time; progress(n) after each.
  function loadAllNames(progress) {
    var next = 0, done = 0;
    return new Promise(function (resolve, reject) {
      function one() {
        if (next >= chunks.length) return;
        var chunk = chunks[next++];
        loadNames(chunk).then(function () {
          done++;
          if (progress) progress(done);
          if (done === chunks.length) resolve(); else one();
        }, reject);
      }
      if (chunks.length === 0) resolve();
      for (var k = 0; k < 4; k++) one();
    });
  }

  function thousands(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
  function plural(n, one, many) { return thousands(n) + " " + (n === 1 ? one : many); }

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  var HEADINGS = ["Name", "Size", "Date", "Time", "Attributes", "Comment"];
  var STATES = {
    excluded: ["excluded", "left off the last labels"],
    pastRows: ["pastrows", "past the catalog's rows: on no label"]
  };
  var DIRECTORY = /D/;

  // A row of the files' table, to be cloned: six cells, the second the size.
  var rowTemplate = document.createElement("tr");
  for (var cell = 0; cell < 6; cell++) rowTemplate.appendChild(element("td", cell === 1 ? "size" : ""));

  // The card of a disk; with shown (the numbers of some of its entries, in their order), the
  // other files are hidden.
  function card(disk, shown) {
    var label = disk.label === "" ? "(no label)" : disk.label;
    var article = element("article", "disk");
    article.id = "disk-" + disk.id;
    var title = element("h2", "", label);
    title.appendChild(element("span", "serial", disk.serial || "no serial number"));
    article.appendChild(title);
    var facts = element("p", "facts", disk.source);
    facts.appendChild(document.createElement("br"));
    var line = "read " + disk.read + " \u00b7 " + plural(disk.entries, "entry", "entries") +
        " \u00b7 " + thousands(disk.free) + " of " + thousands(disk.total) + " bytes free";
    if (disk.printed) line += " \u00b7 printed " + disk.printed;
    facts.appendChild(document.createTextNode(line));
    article.appendChild(facts);
    if (disk.picture) {
      var figure = element("figure");
      var img = element("img");
      img.loading = "lazy";
      img.decoding = "async";
      img.alt = "The label of " + label + " as it prints";
      if (disk.pictureSize) {
        img.width = Math.round(disk.pictureSize[0] * 4 / 3);
        img.height = Math.round(disk.pictureSize[1] * 4 / 3);
      }
      img.src = disk.picture;
      figure.appendChild(img);
      if (disk.note) figure.appendChild(element("figcaption", "", disk.note));
      article.appendChild(figure);
    } else if (disk.note) {
      article.appendChild(element("p", "nolabel", disk.note));
    }
    if (disk.comments && disk.comments.length) {
      var list = element("ul", "comments");
      disk.comments.forEach(function (text) { list.appendChild(element("li", "", text)); });
      article.appendChild(list);
    }
    var table = element("table", "files");
    var head = table.createTHead().insertRow();
    HEADINGS.forEach(function (text) { head.appendChild(element("th", "", text)); });
    var body = table.createTBody(), files = disk.files, next = 0;
    // The folders below the root: each a <details> (it opens and closes without script) with
    // a table of its entries and the folders in it, after the root's table.
    var tree = files.folder ? element("div", "tree") : null, folders = new Map();
    for (var k = 0; k < files.name.length; k++) {
      var row = rowTemplate.cloneNode(true), cells = row.cells;
      row.setAttribute("data-name", files.name[k]);
      var state = files.state && STATES[files.state[k]];
      if (state) {
        row.className = state[0];
        row.title = state[1];
      }
      if (files.duplicate && files.duplicate[k] === 1) {
        row.classList.add("duplicate");
        row.title = (row.title ? row.title + "; " : "") + "also on another disk";
      }
      if (shown) {
        if (shown[next] === k) next++; else row.hidden = true;
      }
      cells[0].textContent = files.name[k];
      if (files.long && files.long[k]) cells[0].appendChild(element("span", "long", files.long[k]));
      cells[1].textContent = files.size[k];
      cells[2].textContent = files.date[k];
      cells[3].textContent = files.time[k];
      cells[4].textContent = files.attributes[k];
      if (files.comment) cells[5].textContent = files.comment[k];
      var parent = tree ? files.folder[k] : -1;
      (folders.has(parent) ? folders.get(parent).body : body).appendChild(row);
      if (tree && DIRECTORY.test(files.attributes[k])) {
        var details = element("details", "folder");
        var title = element("summary", "", files.path[k]);
        if (files.long && files.long[k]) title.appendChild(element("span", "long", files.long[k]));
        details.appendChild(title);
        var inner = element("table", "files");
        details.appendChild(inner);
        if (shown) details.hidden = true;
        folders.set(k, {details: details, body: inner.createTBody(), parent: parent});
        (folders.has(parent) ? folders.get(parent).details : tree).appendChild(details);
      }
    }
    article.appendChild(table);
    if (tree) {
      // A search opens the folders that hold what it found, and leaves out the others.
      if (shown) shown.forEach(function (k) {
        for (var f = files.folder[k]; folders.has(f); f = folders.get(f).parent) {
          folders.get(f).details.hidden = false;
          folders.get(f).details.open = true;
        }
      });
      article.appendChild(tree);
    }
    return article;
  }

  // The disks listed: all of them newest first, or those a search found with their files.
  var view = {ids: order, found: null, shown: 0, generation: 0, busy: false};

  function list(ids, found) {
    view = {ids: ids, found: found, shown: 0, generation: view.generation + 1, busy: false};
    main.textContent = "";
    showMore();
  }

  function updateMore(failure) {
    var left = view.ids.length - view.shown;
    moreButton.hidden = left <= 0 || Boolean(failure);
    moreButton.textContent = "Show " + Math.min(left, PAGE) + " more";
    moreText.textContent = failure ? "The page cannot show more: " + failure.message :
        order.length === 0 ? "The catalog holds no disk yet: every Read adds its disk." :
        left <= 0 ? "" : "Showing " + thousands(view.shown) + " of " +
        plural(view.ids.length, "disk", "disks") + "; more as you scroll";
  }

  function nearTheEnd() {
    return more.getBoundingClientRect().top < window.innerHeight * 2;
  }

  // The next page of cards, its chunks loaded first; on as long as the end is in sight.
  function showMore() {
    if (view.busy || view.shown >= view.ids.length) return updateMore();
    var current = view, next = view.ids.slice(view.shown, view.shown + PAGE);
    var needed = [];
    next.forEach(function (id) {
      var chunk = chunkOf(id);
      if (needed.indexOf(chunk) < 0) needed.push(chunk);
    });
    current.busy = true;
    Promise.all(needed.map(loadDisks)).then(function () {
      if (current !== view) return;
      var cards = document.createDocumentFragment();
      next.forEach(function (id) {
        if (disks.has(id)) cards.appendChild(card(disks.get(id), current.found && current.found.get(id)));
      });
      main.appendChild(cards);
      current.shown += next.length;
      current.busy = false;
      updateMore();
      if (nearTheEnd()) showMore();
    }, function (failure) {
      current.busy = false;
      if (current === view) updateMore(failure);
    });
  }

  // The search: DOS wildcards over whole names ("*" any run of characters, "?" one, a pattern
  // ending in ".*" also a name without extension), or a part of a name without them; compared
  // without case through the table.
  var SPECIAL = /[\\^$.+()[\]{}|\/]/;
  function piece(pattern) {
    var source = "";
    for (var i = 0; i < pattern.length; i++) {
      var ch = pattern.charAt(i);
      source += ch === "*" ? "[^\\n]*" : ch === "?" ? "[^\\n]" : SPECIAL.test(ch) ? "\\" + ch : ch;
    }
    return source;
  }
  // The regular expression that finds the names of the pattern in the text of an index: a line
  // feed and the name, up to the next. The most usual patterns need less: "*TAIL" only its tail
  // before a line feed, "*PART*" only its part anywhere, and no wildcard a part of a name.
  function matcher(text) {
    var folded = withoutCase(text);
    // A part of a path without wildcards is one anywhere in it, as a part of a name is.
    if (/[\\\/]/.test(folded)) return pathMatcher(/[*?]/.test(text) ? folded : "*" + folded + "*");
    if (folded.indexOf("\n") >= 0) return {part: "\n"};  // no name holds a line feed
    if (!/[*?]/.test(text)) return {part: folded};
    var pieces = folded.split("*");
    var anyExtension = folded.length >= 2 && folded.slice(-2) === ".*";
    if (!anyExtension && pieces.length === 2 && pieces[0] === "" && pieces[1] !== "")
      return {tail: new RegExp(piece(pieces[1]) + "(?=\\n)", "gu")};
    if (!anyExtension && pieces.length === 3 && pieces[0] === "" && pieces[2] === "" &&
        pieces[1] !== "")
      return {inside: new RegExp(piece(pieces[1]), "gu")};
    var source = "\\n(?:" + piece(folded);
    if (anyExtension) source += "|(?![^\\n]*\\.)" + piece(folded.slice(0, -2));
    return {whole: new RegExp(source + ")(?=\\n)", "gu")};
  }

  // A pattern of paths, as --find takes it: each name against one name of the path ("*" and "?"
  // never a backslash), from the root when it starts with a separator, else at any depth; a
  // separator at its end is every entry of the folder.
  function pathMatcher(folded) {
    folded = folded.replace(/\//g, "\\");
    var fromRoot = folded.charAt(0) === "\\";
    if (folded.slice(-1) === "\\" || folded.replace(/\\/g, "") === "") folded += "*";
    var names = folded.split("\\").filter(function (n) { return n !== ""; });
    var source = names.map(function (n) {
      var one = "";
      for (var i = 0; i < n.length; i++) {
        var ch = n.charAt(i);
        one += ch === "*" ? "[^\\n\\\\]*" : ch === "?" ? "[^\\n\\\\]" :
            SPECIAL.test(ch) ? "\\" + ch : ch;
      }
      if (n.length >= 2 && n.slice(-2) === ".*") one = "(?:" + one + "|(?![^\\n\\\\]*\\.)" +
          one.slice(0, -("\\.[^\\n\\\\]*".length)) + ")";
      return one;
    }).join("\\\\");
    return {paths: true, whole: new RegExp((fromRoot ? "\\n\\\\" : "\\\\") + source + "(?=\\n)", "gu")};
  }

  // The entries of a chunk that match, of the names and the long names, or of the paths.
  function findAll(index, match, found) {
    findIn(match.paths ? index.pathIndex : index, match, found);
    var longs = match.paths ? index.longPathIndex : index.longIndex;
    if (!longs) return;
    var more = new Map();
    findIn(longs, match, more);
    more.forEach(function (entries, id) {
      var all = new Set((found.get(id) || []).concat(entries));
      found.set(id, Array.from(all).sort(function (a, b) { return a - b; }));
    });
  }

  // The entries of a chunk of the index that match: for each disk found, the numbers of its
  // entries, in their order.
  function findIn(index, match, found) {
    var names = index.names, starts = index.starts, lines = starts.length - 1;
    var slot = 0, firstLine = 0, entries = null;
    function take(line) {
      while (line >= firstLine + index.counts[slot]) {
        firstLine += index.counts[slot++];
        entries = null;
      }
      if (!entries) {
        entries = [];
        found.set(index.disks[slot], entries);
      }
      entries.push(line - firstLine);
    }
    var line = 0;
    function lineAt(at) {  // of the lines from the last found on, the one that holds at
      var high = lines - 1;
      if (starts[line + 1] > at) return line;
      var low = line + 1;
      while (low < high) {
        var middle = (low + high + 1) >> 1;
        if (starts[middle] <= at) low = middle; else high = middle - 1;
      }
      return (line = low);
    }
    if (lines === 0) return;
    var expression = match.whole || match.tail || match.inside, hit;
    if (expression) {
      expression.lastIndex = 0;
      while ((hit = expression.exec(names)) !== null) {
        take(lineAt(hit.index));
        // One finding a name: the next from the line feed that ends it.
        if (match.inside) expression.lastIndex = starts[line + 1];
      }
    } else if (match.part.indexOf("\n") < 0) {
      for (var at = names.indexOf(match.part, 1); at >= 0;) {
        take(lineAt(at - 1));
        at = names.indexOf(match.part, starts[line + 1] + 1);
      }
    }
  }

  // Each way of finding names once over the first chunk of the index, the results left: the
  // browser compiles the functions of the search then, and the first search runs as the next.
  function warmUp() {
    if (chunks.length === 0 || searching !== 0) return;
    var index = nameChunks.get(chunks[0]);
    ["*", "*.*", "*e", "*e*", "e"].forEach(function (pattern) {
      findIn(index, matcher(pattern), new Map());
    });
  }

  var searching = 0;
  function search(text) {
    var generation = ++searching;
    text = text.trim();
    if (text === "") {
      summary.textContent = "";
      nothing.hidden = true;
      if (view.found !== null || view.generation === 0) list(order, null);
      return;
    }
    var match = matcher(text);
    var ready = chunks.every(function (chunk) { return nameChunks.has(chunk); });
    summary.textContent = ready ? "Searching" : "Searching: reading the index";
    loadAllNames(ready ? null : function (done) {
      if (generation === searching)
        summary.textContent = "Searching: reading the index, " + done + " of " + chunks.length;
    }).then(function () {
      if (generation === searching) showFound(match, generation);
    }, function (failure) {
      if (generation === searching) summary.textContent = "The search cannot go on: " + failure.message;
    });
  }

  // The disks found, in the order of the list; a long search gives way to the page now and then.
  function showFound(match, generation) {
    var found = new Map(), next = 0, started = performance.now();
    (function part() {
      for (; next < chunks.length; next++) {
        if (performance.now() - started > 50) {
          if (generation !== searching) return;
          summary.textContent = "Searching: " + next + " of " + chunks.length + " parts of the index";
          started = performance.now();
          return setTimeout(part, 0);
        }
        findAll(nameChunks.get(chunks[next]), match, found);
      }
      if (generation !== searching) return;
      var ids = Array.from(found.keys()).filter(function (id) { return rank.has(id); });
      ids.sort(function (a, b) { return rank.get(a) - rank.get(b); });
      var files = 0;
      found.forEach(function (entries) { files += entries.length; });
      summary.textContent = plural(files, "file", "files") + " on " + plural(ids.length, "disk", "disks");
      nothing.hidden = files > 0;
      list(ids, found);
    })();
  }

  function start() {
    moreButton.addEventListener("click", showMore);
    new IntersectionObserver(function (seen) {
      if (seen.some(function (e) { return e.isIntersecting; })) showMore();
    }, {rootMargin: "0px 0px 100% 0px"}).observe(more);
    box.addEventListener("input", function () { search(box.value); });
    var query = new URLSearchParams(window.location.search).get("find");
    if (query !== null) box.value = query;
    if (box.value.trim() !== "") return search(box.value);
    list(order, null);
    // The name indexes in the background, so that the first search need not wait for them.
    window.addEventListener("load", function () {
      setTimeout(function () { loadAllNames().then(warmUp, function () {}); }, 0);
    });
  }
})();
)js";

}  // namespace qm
