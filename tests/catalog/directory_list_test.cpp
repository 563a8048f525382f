/*
 * Tests the text form of a catalog row and the pick list built from such rows. One shared
 * four-entry catalog feeds both: first as single lines compared character by character, then
 * through a test console whose queued keys drive the list and whose screen is read back. Keys must
 * be queued before the list is called, because the call returns after the choice is made.
 */
#include "catalog/directory_list.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "base/text.h"
#include "console/output.h"
#include "support/test_console.h"

namespace qm {
namespace {

using test::TestConsole;

// Rows count from 1, so entries[0] stays blank and entryCount is also the index of the last row.
DiskCatalog listedCatalog() {
    DiskCatalog catalog;
    catalog.entries[1] = {"A.BAT       ", " 3-04-1991", "12:30:00am", "     12", "_____A", ""};
    catalog.entries[2] = {"DATA        ", "          ", "11:59:58am", "  <VOL>", "___V__", ""};
    catalog.entries[3] = {"README.TXT  ", " 1-05-1990", " 1:07:58pm", "   1234", "_____A", ""};
    catalog.entries[4] = {"SUBDIR      ", "          ", "12:00:00pm", "  <DIR>", "____D_", ""};
    catalog.entryCount = 4;
    return catalog;
}

// The 45 characters are 12 for the name, 9 for the size, then two spaces and 10 characters each
// for date and time.
TEST(DirectoryListLine, JoinsNameSizeDateAndTimeIn45Characters) {
    DiskCatalog catalog = listedCatalog();
    EXPECT_EQ(directoryListLine(catalog.entries[3]), "README.TXT       1234   1-05-1990   1:07:58pm");
    EXPECT_EQ(directoryListLine(catalog.entries[4]), "SUBDIR          <DIR>              12:00:00pm");
    // The size column comes from the attribute letters, whatever the size text holds.
    CatalogEntry raw{"X", "", "", " 5", "___V_A", ""};
    EXPECT_EQ(directoryListLine(raw), "X               <VOL>                        ");
    raw.attributes = "____DA";
    EXPECT_EQ(directoryListLine(raw).substr(12, 9), "    <DIR>");
    raw.attributes = "_____A";
    EXPECT_EQ(directoryListLine(raw).substr(12, 9), "        5");
    // 12345678 / 1024 is 12056.3, rounded up to 12057K.
    raw.sizeText = " 12345678";  // not shortened by a Read: never cut to "1234567"
    EXPECT_EQ(directoryListLine(raw).substr(12, 9), "   12057K");
}

TEST(ShowDirectoryList, ListsTheRowsInAWindowThatShrinksToThem) {
    TestConsole t;
    // Down moves from row 1 to row 2, space marks it and Enter chooses it, hence chosen 2 and
    // marks "0100".
    t.keys.push(extendedKey(KeyCode::down));
    t.keys.push(std::string(1, key::space));
    t.keys.push(std::string(1, key::enter));
    const DiskCatalog catalog = listedCatalog();
    const PickListResult r = showDirectoryList(t.console, 9, 16, 14, 15, 4, 6, 14, catalog, "Y");
    EXPECT_EQ(r.chosen, 2);
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(r.marks, "0100");
    // The window spans columns 16 to 66 and, with four entries, rows 9 to 14.
    std::string window;
    for (int row = 9; row <= 14; ++row) window += cp437StringToUtf8(t.text(row, 16, 66)) + "\n";
    EXPECT_EQ(window,
              "╒══[FileName  -   Size   -   Date   -   Time]═══╤═╕\n"
              "│ A.BAT              12   3-04-1991  12:30:00am │ │\n"
              "│>DATA            <VOL>              11:59:58am<│↕│\n"
              "│ README.TXT       1234   1-05-1990   1:07:58pm │ │\n"
              "│ SUBDIR          <DIR>              12:00:00pm │ │\n"
              "╘═══════════════════════════════════════════════╧═╛\n");
    // Column 16 is the border and 17 the cursor mark, so 18 holds the first letter of A.BAT.
    EXPECT_EQ(t.attr(10, 18), attributeOf(14, 4));
    EXPECT_EQ(t.attr(9, 16), attributeOf(15, 4));
}

TEST(ShowDirectoryList, EmptyCatalogDrawsNothingAndKeepsTheMarks) {
    TestConsole t;
    const std::string before = t.text(9) + t.text(10);
    const PickListResult r =
        showDirectoryList(t.console, 9, 16, 14, 15, 4, 6, 14, DiskCatalog{}, "Y");
    EXPECT_EQ(r.chosen, 0);
    // The marks passed in come back unchanged.
    EXPECT_EQ(r.marks, "Y");
    EXPECT_EQ(t.text(9) + t.text(10), before);
    EXPECT_TRUE(t.keys.empty());
}

}  // namespace
}  // namespace qm
