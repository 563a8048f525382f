/*
 * Covers the configuration file from finding its directory to reporting that it is missing. The
 * directory comes from an environment entry and the name is brought into one form; together they
 * make the path that loading and saving use on an in-memory file system. Parsing fills the
 * settings field by field, and many tests compare the result as a one-line summary. Parsing cases
 * start from a record full of unlikely values, so that a field the load left alone can be told
 * from one it set. Errors are checked by their number, along with what the record or file holds
 * afterwards.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "config_test_support.h"

namespace qm {
namespace {

using test::ConfigFixture;
using test::kEpson9File;
using test::summary;

// Tests cut this text by position: the first two codes take 5 characters each with their line
// ends, and the last takes 8. A change to these codes must keep those lengths or adjust the substr
// calls.
const std::string kTenCodes =
    "014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n"
    "027051018\r\n027064\r\n";
const std::string kEpsonCodes =
    "codes=014|020|015027108001|018|027069|027070|027083001|027084|027051018|027064";

// A record as it stands before a load, so that kept fields show.
ProgramSettings oldSettings() {
    // Format, size and port are each held as text and as a number, and the summary shows both, as
    // in format=4/4. The code 999 occurs in none of the test files, so seeing it means the code
    // was not read.
    ProgramSettings s;
    s.promptForVolume = "N";
    s.drive = "B";
    s.scanPath = "B:\\*.*";
    s.labelFormatText = "4";
    s.labelFormat = 4;
    s.labelSizeText = "3";
    s.labelSize = 3;
    s.printerPortText = "2";
    s.printerPort = 2;
    for (int i = 0; i < PrinterCodes::count; ++i) s.printerCodes[i].digits = "999";
    return s;
}

TEST(ReadProgramDirectory, TakesTheFirstQm4EntryAsAHostPath) {
    struct Case {
        std::vector<const char*> environment;
        std::string directory;
    };
    // The value is a slash and 130 letters, 131 characters in all. It is cut to 120, a slash and
    // 119 letters, before the closing slash is added.
    const std::string longValue(130, 'x');
    // The string needs a name of its own because the case below keeps only the pointer from
    // c_str(), which is valid as long as the string lives.
    const std::string longEntry = "QM4=/" + longValue;
    // The entry name matches in either case but must be exactly QM4 followed by "=", and the first
    // match wins. Blanks around the value are dropped, and a closing slash is added only where
    // there is none. An empty value must stay empty: with a slash added it would mean the root
    // directory.
    const Case cases[] = {
        {{"PATH=/usr/bin", "QM4=/tmp/labels"}, "/tmp/labels/"},
        {{"QM4=  /tmp/labels \t"}, "/tmp/labels/"},
        {{"QM4=/tmp/labels/"}, "/tmp/labels/"},
        {{"qm4=/Tmp/Labels"}, "/Tmp/Labels/"},
        {{"Qm4=relative/dir"}, "relative/dir/"},
        {{"HOME=/root", "QM4=/first", "QM4=/second"}, "/first/"},
        {{"HOME=/root"}, ""},
        {{}, ""},
        {{"QM4="}, ""},
        {{"QM4=   "}, ""},
        {{"QM40=/x", "QM4"}, ""},
        {{"XQM4=/x"}, ""},
        {{longEntry.c_str()}, "/" + longValue.substr(0, 119) + "/"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> environment = c.environment;
        // The environment is a list of pointers that ends at a null one, so the copy gets its
        // terminator here.
        environment.push_back(nullptr);
        ProgramSettings s;
        // The old value shows whether the directory is cleared when no entry is found.
        s.programDirectory = "/stale/";
        readProgramDirectory(s, environment.data());
        EXPECT_EQ(s.programDirectory, c.directory)
            << (c.environment.empty() ? "(empty)" : c.environment.back());
    }
    ProgramSettings s;
    // A null environment counts as one without entries.
    readProgramDirectory(s, nullptr);
    EXPECT_EQ(s.programDirectory, "");
}

TEST(NormalizeConfigFileName, NameBeforeTheFirstDotInCapitalsWithCfg) {
    // The name is cut at its first dot, so "my.cfg.old" gives MY.CFG and not MY.CFG.CFG. "  new
    // .txt" leaves "  new ", whose blanks go on both sides. A name already in the final form comes
    // out unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"mine", "MINE.CFG"},         {"MINE.TXT", "MINE.CFG"},   {"my.cfg.old", "MY.CFG"},
        {"drivea", "DRIVEA.CFG"},     {"QUILLMRK.CFG", "QUILLMRK.CFG"}, {"new.txt", "NEW.CFG"},
        {"  new .txt", "NEW.CFG"},    {"Epson9", "EPSON9.CFG"},
    };
    for (const auto& [name, normalized] : cases) {
        ProgramSettings s;
        s.configFileName = name;
        normalizeConfigFileName(s);
        EXPECT_EQ(s.configFileName, normalized) << name;
    }
}

// The first field decides the layout. A version of 2.5 or 4.0 is followed by prompt, drive,
// format, size, port and ten codes, 16 fields in all; 2.0 has no size and so 15. Anything else is
// itself the drive of the oldest layout, with 13 fields and the prompt set to Y.
TEST(ParseConfiguration, ReadsTheThreeLayoutsAndTheFieldSyntax) {
    struct Case {
        const char* what;
        std::string content;
        std::string expected;
    };
    // Where a layout has no size, the summary reads size=3/1: the text stays as it was and the
    // number becomes 1. The scan path follows the drive that was read. A comma separates fields
    // just as a line end does, except inside quotes, and text between a closing quote and the next
    // separator is dropped. Values outside the ranges of the form are loaded without complaint.
    // The substr calls skip the codes that a case spells out itself: 5 characters for one, 10 for
    // two.
    const Case cases[] = {
        {"current layout", "4.0\r\nN\r\nB\r\n4\r\n3\r\n2\r\n" + kTenCodes,
         "prompt=N drive=B scan=B:\\*.* format=4/4 size=3/3 port=2/2 " + kEpsonCodes},
        {"no version field", "A\r\n2\r\n1\r\n" + kTenCodes,
         "prompt=Y drive=A scan=A:\\*.* format=2/2 size=3/1 port=1/1 " + kEpsonCodes},
        {"version 2.0 has no size", "2.0\r\nN\r\nA\r\n3\r\n2\r\n" + kTenCodes,
         "prompt=N drive=A scan=A:\\*.* format=3/3 size=3/1 port=2/2 " + kEpsonCodes},
        {"version 2.5 has a size", "2.5\r\nY\r\nA\r\n1\r\n4\r\n1\r\n" + kTenCodes,
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=4/4 port=1/1 " + kEpsonCodes},
        {"quoted fields keep blanks and commas",
         "\"4.0\"\r\n\" Y \"\r\n\"A\" ignored\r\n1\r\n1\r\n1\r\n\"027,069\"\r\n" +
             kTenCodes.substr(5),
         "prompt= Y  drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
         "codes=027,069|020|015027108001|018|027069|027070|027083001|027084|027051018|027064"},
        {"an unclosed quote ends at its line end",
         "4.0\r\n\"Y\r\nA\r\n1\r\n1\r\n1\r\n" + kTenCodes,
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes},
        {"commas inside a line", "4.0,Y,A\r\n1,1,1\r\n014,020\r\n" + kTenCodes.substr(10),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes},
        {"LF-only line ends", "4.0\nY\nA\n1\n2\n1\n014\n020\n015027108001\n018\n027069\n"
                              "027070\n027083001\n027084\n027051018\n027064\n",
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=2/2 port=1/1 " + kEpsonCodes},
        {"CR-only line ends and no final line end",
         "4.0\rY\rA\r1\r2\r1\r014\r020\r015027108001\r018\r027069\r027070\r027083001\r027084\r"
         "027051018\r027064",
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=2/2 port=1/1 " + kEpsonCodes},
        {"blanks around fields", "  4.0  \r\n\tY \r\n A\r\n1   \r\n1\r\n 1 \r\n" + kTenCodes,
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes},
        {"empty code lines", "4.0\r\nY\r\nA\r\n1\r\n1\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 codes=|||||||||"},
        {"Ctrl+Z ends the file", kEpson9File + "\x1A" "garbage",
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes},
        {"hand-edited values load as they are",
         "4.0\r\nx\r\nC\r\n7\r\n0\r\n3\r\n" + kTenCodes,
         "prompt=x drive=C scan=C:\\*.* format=7/7 size=0/0 port=3/3 " + kEpsonCodes},
        {"lines past the last field are not read", kEpson9File + "more\r\nlines\r\n",
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes},
    };
    for (const Case& c : cases) {
        // Each case starts again from the old record, so nothing read by an earlier case can pass
        // for a result of this one.
        ProgramSettings s = oldSettings();
        EXPECT_NO_THROW(parseConfiguration(c.content, s)) << c.what;
        EXPECT_EQ(summary(s), c.expected) << c.what;
    }
}

TEST(ParseConfiguration, CodesGetTheirBytesOnLoad) {
    ProgramSettings s = oldSettings();
    // The first code is empty, the ninth is 027069 and the tenth has a group above 255; these are
    // the ones checked below, along with the condensed code.
    parseConfiguration("4.0\r\nY\r\nA\r\n1\r\n1\r\n1\r\n\r\n020\r\n015027108001\r\n018\r\n027069\r\n"
                       "027070\r\n027083001\r\n027084\r\n027069\r\n027300\r\n",
                       s);
    EXPECT_EQ(s.printerCodes.expand.bytes, "");
    EXPECT_EQ(s.printerCodes.condensed.bytes, std::string("\x0F\x1B\x6C\x01", 4));
    // 027 is 0x1B and 069 is 0x45.
    EXPECT_EQ(s.printerCodes.lineSet.bytes, "\x1B\x45");
    EXPECT_EQ(s.printerCodes.reset.digits, "027300");
    // 300 does not fit in a byte, so the whole code yields no bytes, not even the valid 27 before
    // it. The digits are kept as they were read.
    EXPECT_EQ(s.printerCodes.reset.bytes, "");
}

TEST(ParseConfiguration, AFileThatEndsEarlyRaises62AndKeepsWhatWasRead) {
    struct Case {
        const char* what;
        std::string content;
        std::string expected;
    };
    // Fields are stored as they are read and are not rolled back. An empty file changes nothing. A
    // lone line end gives one empty field, taken as the drive of the oldest layout, hence the
    // prompt Y and the scan path without a letter. Cutting 8 characters removes exactly the last
    // code with its line end, so only that code still shows 999.
    const Case cases[] = {
        {"empty file", "",
         "prompt=N drive=B scan=B:\\*.* format=4/4 size=3/3 port=2/2 "
         "codes=999|999|999|999|999|999|999|999|999|999"},
        {"an empty line is an empty first field", "\r\n",
         "prompt=Y drive= scan=:\\*.* format=4/4 size=3/3 port=2/2 "
         "codes=999|999|999|999|999|999|999|999|999|999"},
        {"version, prompt and drive", "4.0\r\nY\r\nA\r\n",
         "prompt=Y drive=A scan=A:\\*.* format=4/4 size=3/3 port=2/2 "
         "codes=999|999|999|999|999|999|999|999|999|999"},
        {"current layout without its last code", kEpson9File.substr(0, kEpson9File.size() - 8),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
         "codes=014|020|015027108001|018|027069|027070|027083001|027084|027051018|999"},
        {"old layout with 12 of its 13 fields",
         "A\r\n2\r\n1\r\n" + kTenCodes.substr(0, kTenCodes.size() - 8),
         "prompt=Y drive=A scan=A:\\*.* format=2/2 size=3/1 port=1/1 "
         "codes=014|020|015027108001|018|027069|027070|027083001|027084|027051018|999"},
    };
    for (const Case& c : cases) {
        ProgramSettings s = oldSettings();
        try {
            parseConfiguration(c.content, s);
            // Reached only if nothing was thrown. The catch block, unlike EXPECT_THROW, can look
            // at the error number.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DosError& e) {
            EXPECT_EQ(e.number, 62) << c.what;
        }
        // Compared after the error, to pin down which fields had been filled by then.
        EXPECT_EQ(summary(s), c.expected) << c.what;
    }
}

TEST(LoadConfiguration, ReadsTheFileInTheProgramDirectory) {
    ConfigFixture f;
    // The file name is joined directly to the directory, which therefore has to end in a slash.
    f.settings.programDirectory = "/home/ann/labels/";
    f.settings.configFileName = "EPSON9.CFG";
    f.dos.files["/home/ann/labels/EPSON9.CFG"] = kEpson9File;
    loadConfiguration(f.program.dos, f.program.settings);
    EXPECT_EQ(summary(f.settings),
              "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes);

    // The same record now names a file that does not exist, which raises 53 and not the 62 of a
    // short file.
    f.settings.configFileName = "GONE.CFG";
    try {
        loadConfiguration(f.program.dos, f.program.settings);
        ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number, 53);
    }
}

TEST(SaveConfiguration, WritesSixteenCrLfLinesAndLoadsBackTheSame) {
    ConfigFixture f;
    f.settings.programDirectory = "/cfg/";
    f.settings.configFileName = "MINE.CFG";
    // The second and the fourth pair of codes differ from the usual set, and two codes are empty.
    // Empty codes must be written as empty lines, or the codes after them would move up on the
    // next load.
    parseConfiguration("4.0\r\nN\r\nB\r\n4\r\n3\r\n2\r\n\r\n020\r\n015027108001\r\n018\r\n027069\r\n"
                       "027070\r\n027083001\r\n\r\n027051015\r\n027064\r\n",
                       f.settings);
    saveConfiguration(f.program.dos, f.program.settings);
    const std::string expected =
        "4.0\r\nN\r\nB\r\n4\r\n3\r\n2\r\n\r\n020\r\n015027108001\r\n018\r\n027069\r\n"
        "027070\r\n027083001\r\n\r\n027051015\r\n027064\r\n";
    EXPECT_EQ(f.dos.files["/cfg/MINE.CFG"], expected);

    // A second fixture gets only the file, so its settings can come from nowhere but the load.
    ConfigFixture g;
    g.settings.programDirectory = "/cfg/";
    g.settings.configFileName = "MINE.CFG";
    g.dos.files = f.dos.files;
    loadConfiguration(g.program.dos, g.program.settings);
    EXPECT_EQ(summary(g.settings), summary(f.settings));
    for (int i = 0; i < PrinterCodes::count; ++i) {
        // The summary shows only the digits of the codes, so the bytes made from them are compared
        // separately.
        EXPECT_EQ(g.settings.printerCodes[i].bytes, f.settings.printerCodes[i].bytes) << i;
    }
}

TEST(SaveConfiguration, AnOldFileIsSavedInTheCurrentLayout) {
    ConfigFixture f;
    f.dos.files["QUILLMRK.CFG"] = "2.0\r\nN\r\nB\r\n3\r\n2\r\n" + kTenCodes;
    // Version 2.0 has no size field, so this text survives the load and becomes the fifth line of
    // the saved file.
    f.settings.labelSizeText = "2";
    loadConfiguration(f.program.dos, f.program.settings);
    saveConfiguration(f.program.dos, f.program.settings);
    EXPECT_EQ(f.dos.files["QUILLMRK.CFG"],
              "4.0\r\nN\r\nB\r\n3\r\n2\r\n2\r\n" + kTenCodes);
}

TEST(SaveConfiguration, AFailedSaveRaisesItsNumberAndKeepsTheOldFile) {
    ConfigFixture f;
    f.settings.programDirectory = "/cfg/";
    f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
    f.dos.failingPaths["/cfg/QUILLMRK.CFG"] = 70;
    // The record is given other values than the file has, so a save that touched the file before
    // failing would be noticed.
    parseConfiguration("A\r\n2\r\n1\r\n" + kTenCodes, f.settings);
    try {
        saveConfiguration(f.program.dos, f.program.settings);
        ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number, 70);
    }
    EXPECT_EQ(f.dos.files["/cfg/QUILLMRK.CFG"], kEpson9File);
}

TEST(LoadOrReportConfiguration, MissingFileShowsTheMessageAndWaitsForAKey) {
    ConfigFixture f;
    f.settings = oldSettings();
    f.settings.programDirectory = "/home/ann/lab/";
    const std::string before = summary(f.settings);
    // The 300 delays the key, which gives the marquee time to move before the wait ends. The next
    // test pushes its key without a delay and sees the message in its first position.
    f.tc.keys.push("x", 300);
    loadOrReportConfiguration(f.program.console, f.program.dos, f.program.settings);

    EXPECT_FALSE(f.settings.configLoaded);
    // A missing file must leave all summarized settings as they were.
    EXPECT_EQ(summary(f.settings), before);
    EXPECT_EQ(f.tc.buzzes(), 1);
    EXPECT_TRUE(f.tc.keys.empty());
    // The marquee has rotated while it waited; row 21 shows the window with some rotation of it.
    const std::string rows = test::screenText(f.tc.console.screen, 17, 19, 5, 74);
    EXPECT_EQ(rows,
              "┌────────────────────────────────────────────────────────────────────┐\n"
              "│ /home/ann/lab/QUILLMRK.CFG does not exist! Refer to documentation. │\n"
              "└────────────────────────────────────────────────────────────────────┘\n");
    for (int column = 5; column <= 74; ++column) {
        EXPECT_EQ(f.tc.attr(17, column), 0x4E) << column;
        EXPECT_EQ(f.tc.attr(18, column), 0x4E) << column;
    }
    EXPECT_EQ(test::screenText(f.tc.console.screen, 20, 20, 25, 55),
              "┌─────────────────────────────┐\n");
    const std::string marquee = f.tc.text(21, 28, 52);
    const std::string message = " Any key to continue...  ";
    // Each rotation of a text is a substring of the text written twice, so the check does not
    // depend on how far the marquee has moved. Columns 28 to 52 hold exactly its 25 characters.
    EXPECT_NE((message + message).find(marquee), std::string::npos) << marquee;
    EXPECT_EQ(f.tc.attr(21, 28), 0x1E);
    EXPECT_EQ(f.tc.ch(21, 25), 0xB3);
    EXPECT_EQ(f.tc.ch(21, 55), 0xB3);
}

TEST(LoadOrReportConfiguration, FirstMarqueeDisplayAndALongPath) {
    ConfigFixture f;
    // The path has 44 + 12 = 56 characters and the rest of the message 40, but the frame has room
    // for 68. That leaves 28 for the path: three dots and its last 25 characters.
    f.settings.programDirectory = "/srv/shared/diskette-archive/label-settings/";
    f.tc.keys.push("x");
    loadOrReportConfiguration(f.program.console, f.program.dos, f.program.settings);
    EXPECT_EQ(f.tc.text(21, 28, 52), " Any key to continue...  ");
    // Too long for the window: the path loses its beginning, the message stays inside the frame.
    EXPECT_EQ(f.tc.text(18, 5, 74),
              "\xB3...bel-settings/QUILLMRK.CFG does not exist! Refer to documentation.\xB3");
}

TEST(LoadOrReportConfiguration, ExistingFileLoadsSilently) {
    ConfigFixture f;
    // Set to false first, so that the true below must come from the call.
    f.settings.configLoaded = false;
    f.dos.files["QUILLMRK.CFG"] = kEpson9File;
    // A copy of the whole screen, compared cell by cell afterwards to show that a successful load
    // draws nothing.
    const Screen before = f.tc.console.screen;
    loadOrReportConfiguration(f.program.console, f.program.dos, f.program.settings);
    EXPECT_TRUE(f.settings.configLoaded);
    EXPECT_EQ(f.settings.drive, "A");
    EXPECT_EQ(f.settings.printerCodes.reset.bytes, "\x1B\x40");
    EXPECT_EQ(f.tc.buzzes(), 0);
    EXPECT_TRUE(f.tc.console.screen.cells == before.cells);
}

TEST(LoadOrReportConfiguration, AShortFileRaises62AfterTheCheck) {
    ConfigFixture f;
    f.dos.files["QUILLMRK.CFG"] = "4.0\r\nY\r\n";
    try {
        loadOrReportConfiguration(f.program.console, f.program.dos, f.program.settings);
        ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
        EXPECT_EQ(e.number, 62);
    }
    // The flag records that the file was found, so it stays true although reading it failed. The
    // prompt had been read by then and is kept as well.
    EXPECT_TRUE(f.settings.configLoaded);
    EXPECT_EQ(f.settings.promptForVolume, "Y");
}

}  // namespace
}  // namespace qm
