/*
 * Puts the whole index.html together as one string, with the styles and the script inline and the
 * disks' data left to files under data/. catalogPage writes the parts in the order a browser meets
 * them: the heading with its counts, the search box and an empty place for the cards, then the
 * JSON from pageData, the script, the first data files and last the call that starts the page. The
 * heading's texts go through htmlEscaped, while the styles and the script go in as they stand.
 */
#include "collection/catalog_page.h"

#include <algorithm>

#include "base/text.h"
#include "collection/page_script.h"

namespace qm {

namespace {

// content-visibility lets the browser skip the layout of cards that are off the screen.
// contain-intrinsic-size gives such a card a height of 1200px until it has been drawn once, so
// that the scroll bar stays roughly right in a long list.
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
article.disk { background: var(--card); border: 1px solid var(--line); border-radius: 6px; padding: 12px 14px;
               content-visibility: auto; contain-intrinsic-size: auto 1200px; }
article.disk h2 { margin: 0 0 2px; font: 600 18px/1.3 ui-monospace, monospace; }
.serial { font-weight: normal; color: var(--muted); font-size: 14px; margin-left: 8px; }
.facts { margin: 0 0 8px; color: var(--muted); font-size: 13px; overflow-wrap: anywhere; }
figure { margin: 0 0 8px; }
figure img { display: block; width: 100%; max-width: 480px; height: auto; border: 1px solid var(--line); background: #fff; }
figcaption, .nolabel { color: var(--muted); font-size: 13px; }
ul.comments { margin: 0 0 8px; padding-left: 18px; font-family: ui-monospace, monospace; white-space: pre-wrap; }
table.files { width: 100%; border-collapse: collapse; font: 13px/1.35 ui-monospace, monospace; }
table.files th { text-align: left; color: var(--muted); font-weight: 600; border-bottom: 1px solid var(--line); }
table.files td, table.files th { padding: 1px 6px 1px 0; vertical-align: top; }
table.files td.size { text-align: right; padding-right: 12px; }
tr.excluded td { color: var(--muted); text-decoration: line-through; }
tr.pastrows td { color: var(--muted); font-style: italic; }
tr.duplicate td:first-child::after { content: " \2261"; color: var(--muted); }
span.long { margin-left: 1em; color: var(--muted); }
div.tree { font: 13px/1.35 ui-monospace, monospace; }
details.folder { margin: 2px 0 2px 1.2em; }
details.folder > summary { cursor: pointer; }
#nothing, #more, .noscript { padding: 0 20px 16px; font-size: 16px; }
#more button { font: inherit; }
)css";

// The commas go in from the right, so that a place still to come is not moved by one already set:
// 1234567 becomes 1234,567 at place 4 and then 1,234,567 at place 1. The sign is put back last;
// counted among the digits, it would turn -123 into -,123.
std::string withThousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return n < 0 ? "-" + digits : digits;
}

// Exactly 1 takes the singular, so an empty collection reads "0 disks".
std::string plural(long long n, const char* one, const char* many) {
    return withThousands(n) + " " + (n == 1 ? one : many);
}

// The list's order, the chunks of the index and the case table, for the script.
std::string pageData(const PageIndex& index) {
    std::string data =
        "{\"pageSize\":" + std::to_string(kCardsPerPage) +
        ",\"disksPerChunk\":" + std::to_string(index.chunking.disksPerChunk) +
        ",\"disksPerNameChunk\":" + std::to_string(index.chunking.disksPerNameChunk) +
        ",\"order\":[";
    for (std::size_t k = 0; k < index.order.size(); ++k) {
        // The comma comes before every id but the first, so an empty collection gives [] and no
        // comma trails, which JSON would refuse.
        if (k) data += ',';
        data += std::to_string(index.order[k]);
    }
    data += "],\"nameChunks\":[";
    for (std::size_t k = 0; k < index.nameChunks.size(); ++k) {
        if (k) data += ',';
        data += std::to_string(index.nameChunks[k]);
    }
    // One string with the capital and its small letter in turn, so a letter's partner is its
    // neighbour within the pair.
    std::string letters;
    for (const CaseLetterPair& pair : kCp437CaseLetters) {
        letters += cp437ToUtf8(pair.capital);
        letters += cp437ToUtf8(pair.small);
    }
    return data + "],\"caseLetters\":" + jsonString(letters) + "}";
}

}  // namespace

// A single pass over the input, so the & of an escape just written is not escaped again: a<b
// becomes a&lt;b. The bytes of a UTF-8 letter beyond ASCII match no case and go through unchanged.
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

std::string catalogPage(const PageIndex& index, const PageHeading& heading) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"quillmark --catalog-html\">\n"
        "<title>Diskette collection</title>\n<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<header>\n<h1>Diskette collection</h1>\n<p>" +
            plural(static_cast<long long>(index.order.size()), "disk", "disks") + ", " +
            plural(index.entries, "entry", "entries") + " · " + htmlEscaped(heading.catalogPath) +
            " · made " + htmlEscaped(heading.madeAt) + "</p>\n";
    html +=
        "<label for=\"search\">Find a file</label>\n<input id=\"search\" type=\"search\" "
        "placeholder=\"*.EXE, READ?E.*, or part of a name\" autocomplete=\"off\" "
        "spellcheck=\"false\">\n<p id=\"summary\" aria-live=\"polite\"></p>\n</header>\n"
        "<main id=\"disks\"></main>\n"
        "<p id=\"nothing\" hidden>No file of the collection matches.</p>\n"
        "<div id=\"more\"><span></span> <button type=\"button\" hidden>Show more</button></div>\n"
        "<noscript><p class=\"noscript\">The cards of the disks and the search are made by the "
        "page's own script: allow JavaScript for this page to see them.</p></noscript>\n";
    // A browser does not run a script element of this type but keeps its text. It stands before
    // the page's script, so it is already in the document when that script runs.
    html += "<script type=\"application/json\" id=\"catalog-data\">" + pageData(index) +
            "</script>\n<script>";
    // Entities are not decoded inside a script element, so the script is not escaped; it must not
    // contain a closing script tag itself.
    html += kCatalogPageScript;
    html += "</script>\n";
    // The chunks of the first page of cards, read as the page opens.
    std::vector<std::int64_t> first;
    for (std::size_t k = 0; k < index.order.size() && k < kCardsPerPage; ++k) {
        const std::int64_t chunk = index.chunking.chunkOf(index.order[k]);
        // Disks next to each other in the list may share a chunk; each chunk is named once, at its
        // first use. With at most kCardsPerPage disks a linear search is enough.
        if (std::find(first.begin(), first.end(), chunk) == first.end()) first.push_back(chunk);
    }
    // Without async or defer the browser loads and runs these files in turn before it goes on, so
    // the start call below finds them done. The relative path keeps the page working wherever its
    // folder is put.
    for (std::int64_t chunk : first)
        html += "<script src=\"data/" + diskChunkName(chunk) + "\" charset=\"utf-8\"></script>\n";
    html += "<script>quillmarkPage.start();</script>\n</body>\n</html>\n";
    return html;
}

}  // namespace qm
