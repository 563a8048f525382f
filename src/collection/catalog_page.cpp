/*
 * Builds the page as one string, from the head with its style sheet to the script at the end of
 * the body. catalogPage writes the frame and has appendCard add one article per disk; each file's
 * row carries its name in a data-name attribute. In the browser the script reads those attributes
 * and hides rows and cards, so the page needs no data besides its own markup. Ids, class names and
 * data-name are shared by the markup, the style sheet and the script, and have to be changed in
 * all of them together.
 */
#include "collection/catalog_page.h"

namespace qm {

namespace {

// The script hides rows, cards and the "nothing" line through the hidden attribute. That works
// because no rule here sets display on them: a display rule for article.disk, for instance, would
// override the attribute and leave filtered cards on the page.
const char* const kStyle = R"css(
:root { color-scheme: light; --ink: #1d2430; --muted: #5b6472; --line: #d9dde3; --card: #ffffff;
        --page: #eef1f4; --accent: #2f5d8a; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.4 system-ui, sans-serif; color: var(--ink); background: var(--page); }
header { position: sticky; top: 0; z-index: 1; padding: 12px 20px; background: var(--accent);
         color: #fff; display: flex; flex-wrap: wrap; gap: 8px 20px; align-items: baseline; }
header h1 { margin: 0; font-size: 20px; }
header p { margin: 0; opacity: .85; }
header label { font-weight: 600; }
#search { width: 22em; max-width: 100%; padding: 5px 8px; font: inherit; border: 0; border-radius: 4px; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(430px, 1fr)); gap: 16px;
       padding: 16px 20px; align-items: start; }
article.disk { background: var(--card); border: 1px solid var(--line); border-radius: 6px; padding: 12px 14px; }
article.disk h2 { margin: 0 0 2px; font: 600 18px/1.3 ui-monospace, monospace; }
.serial { font-weight: normal; color: var(--muted); font-size: 14px; margin-left: 8px; }
.facts { margin: 0 0 8px; color: var(--muted); font-size: 13px; overflow-wrap: anywhere; }
figure { margin: 0 0 8px; }
figure img { display: block; max-width: 100%; height: auto; border: 1px solid var(--line); background: #fff; }
figcaption, .nolabel { color: var(--muted); font-size: 13px; }
ul.comments { margin: 0 0 8px; padding-left: 18px; font-family: ui-monospace, monospace; white-space: pre-wrap; }
table.files { width: 100%; border-collapse: collapse; font: 13px/1.35 ui-monospace, monospace; }
table.files th { text-align: left; color: var(--muted); font-weight: 600; border-bottom: 1px solid var(--line); }
table.files td, table.files th { padding: 1px 6px 1px 0; vertical-align: top; }
table.files td.size { text-align: right; padding-right: 12px; }
tr.excluded td { color: var(--muted); text-decoration: line-through; }
tr.pastrows td { color: var(--muted); font-style: italic; }
#nothing { padding: 0 20px; font-size: 16px; }
)css";

// The search box's filter: DOS wildcards over whole names as quillmark --find takes them, or a
// part of a name when there is no wildcard.
const char* const kScript = R"js(
(function () {
  "use strict";
  var box = document.getElementById("search");
  var summary = document.getElementById("summary");
  var nothing = document.getElementById("nothing");
  var cards = Array.prototype.slice.call(document.querySelectorAll("article.disk"));
  function wildcard(pattern) {
    var source = "";
    for (var i = 0; i < pattern.length; i++) {
      var c = pattern.charAt(i);
      source += c === "*" ? ".*" : c === "?" ? "." : c.replace(/[.+^${}()|[\]\\\/-]/g, "\\$&");
    }
    return new RegExp("^" + source + "$", "i");
  }
  function matcher(text) {
    text = text.trim();
    if (text === "") return null;
    if (!/[*?]/.test(text)) {
      var part = text.toUpperCase();
      return function (name) { return name.toUpperCase().indexOf(part) >= 0; };
    }
    var whole = wildcard(text);
    var bare = /\.\*$/.test(text) ? wildcard(text.slice(0, -2)) : null;
    return function (name) {
      return whole.test(name) || (bare !== null && name.indexOf(".") < 0 && bare.test(name));
    };
  }
  function filter() {
    var matches = matcher(box.value), files = 0, disks = 0;
    cards.forEach(function (card) {
      var shown = 0;
      Array.prototype.forEach.call(card.querySelectorAll("tr[data-name]"), function (row) {
        var hit = matches === null || matches(row.getAttribute("data-name"));
        row.hidden = !hit;
        if (hit) shown++;
      });
      card.hidden = matches !== null && shown === 0;
      if (!card.hidden) { disks++; files += shown; }
    });
    summary.textContent = matches === null ? "" :
        files + (files === 1 ? " file on " : " files on ") + disks + (disks === 1 ? " disk" : " disks");
    nothing.hidden = matches === null || files > 0;
  }
  box.addEventListener("input", filter);
  var query = new URLSearchParams(window.location.search).get("find");
  if (query !== null) box.value = query;
  filter();
})();
)js";

// Commas go in from the right, so that the places still to come do not shift: 1457664 has seven
// digits, gets a comma at 4 and then at 1, and becomes 1,457,664. The loop stops before 0, so 512
// gets none. The sign is put on last; counted as a digit it would turn -100 into -,100.
std::string withThousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return n < 0 ? "-" + digits : digits;
}

// Only exactly 1 takes the singular: 0 gives "0 entries".
std::string plural(long long n, const char* one, const char* many) {
    return withThousands(n) + " " + (n == 1 ? one : many);
}

// Appends to html rather than returning a string, so the page grows in place. The card must have
// been read with its entries: the table comes from disk.entries, while the count in the facts line
// comes from entryCount.
void appendCard(std::string& html, const PageCard& card) {
    const StoredDisk& stored = card.disk;
    const CollectionDisk& disk = stored.disk;
    const std::string label = disk.volumeName.empty() ? "(no label)" : disk.volumeName;
    // The row id of the disk makes the article's id unique on the page, and lets an address ending
    // in #disk-7 jump to disk 7.
    html += "<article class=\"disk\" id=\"disk-" + std::to_string(stored.id) + "\">\n<h2>" +
            htmlEscaped(label);
    // Tests whether there is a serial number, not its value: a stored 0 is shown as 0000-0000.
    html += "<span class=\"serial\">" +
            (disk.volumeSerial ? volumeSerialText(*disk.volumeSerial)
                               : std::string("no serial number")) +
            "</span></h2>\n";
    html += "<p class=\"facts\">" + htmlEscaped(disk.source) + "<br>read " + disk.readDate + " · " +
            plural(stored.entryCount, "entry", "entries") + " · " + withThousands(disk.freeBytes) +
            " of " + withThousands(disk.totalBytes) + " bytes free";
    if (stored.lastPrint) html += " · printed " + stored.lastPrint->printDate;
    html += "</p>\n";
    // Three outcomes: a picture, with the note as its caption if there is one; the note alone in a
    // paragraph, to say something in the picture's place; or, with both empty, nothing.
    if (!card.labelImage.empty()) {
        html += "<figure><img src=\"" + htmlEscaped(card.labelImage) + "\" alt=\"The label of " +
                htmlEscaped(label) + " as it prints\">";
        if (!card.labelNote.empty())
            html += "<figcaption>" + htmlEscaped(card.labelNote) + "</figcaption>";
        html += "</figure>\n";
    } else if (!card.labelNote.empty()) {
        html += "<p class=\"nolabel\">" + htmlEscaped(card.labelNote) + "</p>\n";
    }
    if (stored.lastPrint) {
        std::string lines;
        // Blank comment lines are dropped, and the list is written only if a line is left, since
        // an empty ul would still take up its margin.
        for (const std::string& line : stored.lastPrint->diskComments)
            if (!line.empty()) lines += "<li>" + htmlEscaped(line) + "</li>";
        if (!lines.empty()) html += "<ul class=\"comments\">" + lines + "</ul>\n";
    }
    html +=
        "<table class=\"files\"><thead><tr><th>Name</th><th>Size</th><th>Date</th>"
        "<th>Time</th><th>Attributes</th><th>Comment</th></tr></thead><tbody>\n";
    for (const CollectionEntry& e : disk.entries) {
        // The tag stays open here so that a class and title can follow. The header row has no
        // data-name, which keeps the script from counting or hiding it.
        html += "<tr data-name=\"" + htmlEscaped(e.name) + "\"";
        // An entry with both marks is shown as excluded, because this test comes first.
        if (e.excluded) {
            html += " class=\"excluded\" title=\"left off the last labels\"";
        } else if (e.pastRows) {
            html += " class=\"pastrows\" title=\"past the catalog's rows: on no label\"";
        }
        // The leading > closes the row's start tag, so further attributes have to be added before
        // this point.
        html += "><td>" + htmlEscaped(e.name) + "</td><td class=\"size\">" +
                htmlEscaped(e.sizeText) + "</td><td>" + htmlEscaped(e.date) + "</td><td>" +
                htmlEscaped(e.time) + "</td><td>" + htmlEscaped(e.attributes) + "</td><td>" +
                htmlEscaped(e.comment) + "</td></tr>\n";
    }
    html += "</tbody></table>\n</article>\n";
}

}  // namespace

// One pass over the source, so the & of an entity just written is not escaped again: a<b becomes
// a&lt;b. Both kinds of quote are replaced, so the result fits an attribute quoted either way. The
// five characters are ASCII, and the bytes of a UTF-8 character pass through unchanged.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string catalogPage(const std::vector<PageCard>& cards, const PageHeading& heading) {
    long long files = 0;
    // Adds up the stored counts, so the heading agrees with the figures on the cards.
    for (const PageCard& card : cards) files += card.disk.entryCount;
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"quillmark --catalog-html\">\n"
        "<title>Diskette collection</title>\n<style>";
    // The style sheet goes in as it stands, because entities are not decoded inside a style
    // element; it must therefore never contain its own closing tag. The same holds for the script
    // below.
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<header>\n<h1>Diskette collection</h1>\n<p>" +
            plural(static_cast<long long>(cards.size()), "disk", "disks") + ", " +
            plural(files, "entry", "entries") + " · " + htmlEscaped(heading.catalogPath) +
            " · made " + heading.madeAt + "</p>\n";
    // The script looks up search and summary by these ids as it starts and uses them without a
    // check, so renaming one here alone would stop the filter.
    html +=
        "<label for=\"search\">Find a file</label>\n<input id=\"search\" type=\"search\" "
        "placeholder=\"*.EXE, READ?E.*, or part of a name\" autocomplete=\"off\" "
        "spellcheck=\"false\">\n<p id=\"summary\" aria-live=\"polite\"></p>\n</header>\n"
        "<main id=\"disks\">\n";
    // The cards appear in the order of the vector; neither this code nor the script sorts them.
    for (const PageCard& card : cards) appendCard(html, card);
    // This line starts hidden, so a browser without scripting shows the whole collection and no
    // false message.
    html += "</main>\n<p id=\"nothing\" hidden>No file of the collection matches.</p>\n<script>";
    // Has to follow the cards and the "nothing" line: it runs as soon as it is parsed and collects
    // them once. A pattern ending in .* also finds names without a dot, as in DOS: READ?E.*
    // becomes one expression for the whole name and a second for READ?E, and the second matches
    // README. Without a wildcard the text may stand anywhere in the name.
    html += kScript;
    html += "</script>\n</body>\n</html>\n";
    return html;
}

}  // namespace qm
