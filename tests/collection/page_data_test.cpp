// The page's data files: texts from outside escaped so that they stay text in a script, and the
// files read back by another JSON reader (python3's) as the disks and names they were made of.

#include "collection/page_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

TEST(PageData, JsonStringsKeepEveryTextAsText) {
    struct Case {
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"README.TXT", "\"README.TXT\""},
        {"A\"B\\C", "\"A\\\"B\\\\C\""},
        {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
        {"a&b", "\"a\\u0026b\""},
        {"tab\there\nline\r", "\"tab\\there\\nline\\u000d\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\u2028\u2029", "\"\\u2028\\u2029\""},
        {"☺É░", "\"☺É░\""},
        {"\xff" "A\xc3", "\"\xef\xbf\xbd" "A\xef\xbf\xbd\""},  // no UTF-8: U+FFFD each
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(PageData, ChunksAreOfConsecutiveIds) {
    const PageChunking chunking{100, 1000};
    EXPECT_EQ(chunking.chunkOf(0), 0);
    EXPECT_EQ(chunking.chunkOf(99), 0);
    EXPECT_EQ(chunking.chunkOf(100), 1);
    EXPECT_EQ(chunking.chunkOf(12345), 123);
    EXPECT_EQ(chunking.nameChunkOf(12345), 12);
    EXPECT_EQ(chunking.chunkOf(-1), -1);
    EXPECT_EQ(chunking.chunkOf(-100), -1);
    EXPECT_EQ(chunking.chunkOf(-101), -2);
    EXPECT_EQ(chunking.nameChunkOf(-1), -1);
    // By default the index's chunks are of whole chunks of the disks.
    EXPECT_EQ(PageChunking{}.disksPerNameChunk % PageChunking{}.disksPerChunk, 0);
    EXPECT_EQ(diskChunkName(-2), "disks--2.js");
    EXPECT_EQ(nameChunkName(7), "names-7.js");
}

// What python3 reads from a data file: the call's argument, as JSON, printed back as Python's
// repr of each field asked for.
std::string readBack(const std::string& script, const std::string& expression) {
    test::TempDir dir;
    test::writeFile(dir / "chunk.js", script);
    const std::string program =
        "import json, re, sys\n"
        "text = open(sys.argv[1], encoding='utf-8').read()\n"
        "m = re.fullmatch(r'quillmarkPage\\.(disks|names)\\((-?[0-9]+), (.*)\\);\\n', text, re.S)\n"
        "data = json.loads(m.group(3))\n"
        "print(ascii(" + expression + "), end='')\n";
    test::writeFile(dir / "read.py", program);
    FILE* pipe = ::popen(("python3 '" + (dir / "read.py") + "' '" + (dir / "chunk.js") + "'").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

PageCard hostileCard() {
    PageCard card;
    card.disk.id = 1234;
    card.disk.disk.volumeName = "</script>\u2028";
    card.disk.disk.volumeSerial = 0x1A2B3C4D;
    card.disk.disk.source = "/x/\"quoted\" & 'single'\x01.img";
    card.disk.disk.readDate = "12/21/2026";
    card.disk.disk.totalBytes = 1457664;
    card.disk.disk.freeBytes = 1024;
    card.disk.entryCount = 3;
    CollectionEntry plain{"README.TXT", "99", 99, "1-05-1990", "1:07:58pm", "_____A", "", false};
    CollectionEntry odd{"A<B>&\u2028.ÉÇ", "<DIR>", 0, "", "", "____D_", "</script>", true};
    CollectionEntry past{"Z.TXT", "1", 1, "", "", "", "", false};
    past.pastRows = true;
    card.disk.disk.entries = {plain, odd, past};
    card.labelImage = "labels/label-0123456789abcdef.svg";
    card.pictureWidth = 270;
    card.pictureHeight = 93.5;
    card.labelNote = "Not printed yet";
    return card;
}

TEST(PageData, TheDisksFileReadsBackAsTheDisks) {
    const std::vector<PageCard> cards = {hostileCard()};
    const std::string script = diskChunkScript(12, cards);
    EXPECT_EQ(script.find('<'), std::string::npos);
    EXPECT_EQ(script.find("\u2028"), std::string::npos);
    EXPECT_EQ(script.find('\x01'), std::string::npos);
    EXPECT_EQ(readBack(script, "[d['id'] for d in data]"), "[1234]");
    EXPECT_EQ(readBack(script, "data[0]['label']"), "'</script>\\u2028'");
    EXPECT_EQ(readBack(script, "data[0]['source']"), "'/x/\"quoted\" & \\'single\\'\\x01.img'");
    EXPECT_EQ(readBack(script, "(data[0]['serial'], data[0]['entries'], data[0]['free'], "
                               "data[0]['total'], data[0]['read'])"),
              "('1A2B-3C4D', 3, 1024, 1457664, '12/21/2026')");
    EXPECT_EQ(readBack(script, "(data[0]['picture'], data[0]['pictureSize'], data[0]['note'])"),
              "('labels/label-0123456789abcdef.svg', [270, 93.5], 'Not printed yet')");
    EXPECT_EQ(readBack(script, "data[0]['files']['name']"),
              "['README.TXT', 'A<B>&\\u2028.\\xc9\\xc7', 'Z.TXT']");
    EXPECT_EQ(readBack(script, "(data[0]['files']['size'], data[0]['files']['comment'], "
                               "data[0]['files']['state'])"),
              "(['99', '<DIR>', '1'], ['', '</script>', ''], ['', 'excluded', 'pastRows'])");
    EXPECT_EQ(readBack(script, "'printed' in data[0] or 'comments' in data[0]"), "False");
}

// Columns that hold nothing are left out; a print brings its date and comment lines.
TEST(PageData, EmptyColumnsAreLeftOutAndAPrintBringsItsLines) {
    PageCard card = hostileCard();
    for (CollectionEntry& e : card.disk.disk.entries) {
        e.comment.clear();
        e.excluded = e.pastRows = false;
    }
    card.disk.lastPrint = DiskPrint{"12/22/2026", "2026-12-22 10:00:00", {"one", "", "three", "", ""}};
    const std::vector<PageCard> cards = {card};
    const std::string script = diskChunkScript(12, cards);
    EXPECT_EQ(readBack(script, "sorted(data[0]['files'])"),
              "['attributes', 'date', 'name', 'size', 'time']");
    EXPECT_EQ(readBack(script, "(data[0]['printed'], data[0]['comments'])"),
              "('12/22/2026', ['one', 'three'])");
}

// The names of a chunk without case, through the case table alone (É to é, but not the Greek
// capital Δ, which has no small letter in code page 437), one a line in the disks' order.
TEST(PageData, TheNamesFileHoldsEveryNameWithoutCaseInOrder) {
    PageCard first = hostileCard();
    PageCard second = hostileCard();
    second.disk.id = 1250;
    second.disk.disk.entries = {{"ΔÉ.Σ", "1", 1, "", "", "", "", false},
                                {std::string("LINE\nFEED"), "1", 1, "", "", "", "", false},
                                {"@AZ[`az{.~", "1", 1, "", "", "", "", false}};
    PageCard empty = hostileCard();
    empty.disk.id = 1299;
    empty.disk.disk.entries.clear();
    const std::vector<PageCard> cards = {first, second, empty};
    const std::string script = nameChunkScript(12, cards);
    EXPECT_EQ(script.find('<'), std::string::npos);
    EXPECT_EQ(readBack(script, "(data['disks'], data['counts'])"), "([1234, 1250, 1299], [3, 3, 0])");
    EXPECT_EQ(readBack(script, "data['names'].split('\\n')"),
              "['', 'readme.txt', 'a<b>&\\u2028.\\xe9\\xe7', 'z.txt', '\\u0394\\xe9.\\u03c3', "
              "'line\\ufffdfeed', '@az[`az{.~', '']");
    // Each name as withoutCase, the function --find compares with, makes it.
    std::string expected = "\n";
    for (const PageCard& card : cards)
        for (const CollectionEntry& e : card.disk.disk.entries)
            if (e.name.find('\n') == std::string::npos) expected += withoutCase(e.name) + "\n";
            else expected += "line\xEF\xBF\xBD" "feed\n";
    EXPECT_NE(script.find(jsonString(expected)), std::string::npos) << script;
}

}  // namespace
}  // namespace qm
