/*
 * Drives the configuration form from a script of keys and checks the file it saves, the settings
 * it leaves, the screens it showed and the buzzes it gave. A fixture joins fake keys, clock,
 * speaker, display and DOS into one program; a test puts a file into the fake DOS or fills the
 * settings, types the whole script, then lets the editor run through it. Scripts answer the form
 * in its own order: drive, format, size, volume prompt, port, ten printer codes and the save name,
 * 16 answers when nothing is refused. A refused answer is asked again, so it adds keys without
 * moving on.
 */
#include "config/config_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "config/config_file.h"
#include "config_test_support.h"

namespace qm {
namespace {

using test::kEpson9File;

// Keeps every screen the program showed before waiting for a key.
class SnapshotDisplay : public Display {
public:
    // Stores a copy, because the console goes on drawing on its screen and the tests look back at
    // earlier states.
    void present(const Screen& screen) override { shots.push_back(screen); }
    std::vector<Screen> shots;
};

// The members are built in the order they are declared, and later ones hold on to earlier ones:
// the keys take the clock, the console takes the four devices, the program takes the console and
// the DOS, and settings refers into the program. Keep that order when adding a member.
struct EditorFixture {
    FakeClock clock;
    ScriptedKeys keys{&clock};
    RecordingSpeaker speaker;
    SnapshotDisplay display;
    Console console{display, keys, clock, speaker};
    test::FakeDos dos;
    Program program{console, dos};
    ProgramSettings& settings = program.settings;

    EditorFixture() { settings.programDirectory = "/cfg/"; }
    // A buzz is counted as three tones, so 6 recorded tones make 2 buzzes.
    int buzzes() const { return static_cast<int>(speaker.tones.size()) / 3; }
    // All keys are queued before the editor starts. Keys left at the end mean that the script and
    // the form fell out of step, so the check on them guards the meaning of every other check in
    // the test.
    void run(const std::string& script) {
        keys.type(script);
        editConfiguration(program.console, program.dos, program.settings);
        EXPECT_TRUE(keys.empty()) << keys.pending() << " keys left";
    }
    // Parses into fresh settings, so that the summary speaks for the saved file and not for what
    // the editor still holds in memory. at() throws when no file was saved under the path.
    std::string savedSummary(const std::string& path) {
        ProgramSettings s;
        parseConfiguration(dos.files.at(path), s);
        return test::summary(s);
    }
    // Looks through all the screens, because a message on the bottom row is gone again by the time
    // the editor returns.
    bool sawOnRow(int row, const std::string& text) const {
        for (const Screen& s : display.shots) {
            if (s.rowText(row).find(text) != std::string::npos) return true;
        }
        return false;
    }
};

const std::string kEnter = "\r";
const std::string kEsc = "\x1B";
// Enter alone accepts what a field shows, so keep(16) walks through the whole form, save name
// included.
std::string keep(int fields) { return std::string(fields, '\r'); }
// Esc empties the field first, so the text replaces the old value instead of adding to it;
// retype("") therefore enters an empty value.
std::string retype(const std::string& text) { return kEsc + text + kEnter; }
// Backspaces clear the save name's suggestion.
std::string saveAs(const std::string& text, int suggestionLength = 8) {
    // The count must match the suggestion in the field: 8 for QUILLMRK, but after a failed save
    // the failed name is suggested, so "nowhere" takes 7 and "other" 5.
    return std::string(static_cast<std::size_t>(suggestionLength), '\b') + text + kEnter;
}

const std::string kLengthMessage = "Invalid code-Must be 3 digits each-See Documentation... ";
const std::string kNumbersMessage = "Printer codes must be NUMBERS only... ";
const std::string kRangeMessage = "Printer codes must be 000 to 255... ";
const std::string kBanner = "---- Quillmark v4.0  Diskette Labels  (c) 2026 ----";
// The ten codes in the form's order. Each is written in groups of three digits, one number a
// group: 015027108001 stands for 15, 27, 108 and 1.
const std::string kEpsonCodes =
    "codes=014|020|015027108001|018|027069|027070|027083001|027084|027051018|027064";

TEST(EditConfiguration, FieldInputs) {
    struct Case {
        const char* what;
        std::string script;  // fields 1-5, the ten codes, the save name
        std::string saved;
        int buzzes;
        std::string message;  // shown on row 25 at a refusal
    };
    // The first five fields refuse silently and simply wait again. A refused code buzzes and shows
    // a message, and the "k" in the script is the key that message waits for. "01:" is there
    // because the colon is the character right after 9, where a digit check that reaches one too
    // far would let it pass; 256 is likewise the first number beyond the range. Changing the drive
    // also changes the scan pattern, as from A:\*.* to B:\*.*.
    const Case cases[] = {
        {"Enter everywhere keeps the file", keep(16),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes, 0, ""},
        {"lower-case b at the drive", retype("b") + keep(15),
         "prompt=Y drive=B scan=B:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes, 0, ""},
        {"c at the drive is refused silently", retype("c") + retype("B") + keep(15),
         "prompt=Y drive=B scan=B:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes, 0, ""},
        {"lower-case n at the volume prompt", keep(3) + retype("n") + keep(12),
         "prompt=N drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 " + kEpsonCodes, 0, ""},
        {"format 0 and 5 refused", keep(1) + retype("0") + retype("5") + retype("4") + keep(14),
         "prompt=Y drive=A scan=A:\\*.* format=4/4 size=1/1 port=1/1 " + kEpsonCodes, 0, ""},
        {"size 5 and port 3 refused",
         keep(2) + retype("5") + retype("3") + keep(1) + retype("3") + retype("2") + keep(11),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=3/3 port=2/2 " + kEpsonCodes, 0, ""},
        {"two-digit code refused with the length message",
         keep(5) + retype("01") + "k" + retype("014014") + keep(10),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
         "codes=014014|020|015027108001|018|027069|027070|027083001|027084|027051018|027064",
         1, kLengthMessage},
        {"lettered and colon codes refused with the NUMBERS message",
         keep(6) + retype("0A1") + "k" + retype("01:") + "k" + retype("021") + keep(9),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
         "codes=014|021|015027108001|018|027069|027070|027083001|027084|027051018|027064",
         2, kNumbersMessage},
        {"a group above 255 refused", keep(14) + retype("027256") + "k" + retype("027255") + keep(1),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
         "codes=014|020|015027108001|018|027069|027070|027083001|027084|027051018|027255",
         1, kRangeMessage},
        {"an empty code accepted", keep(14) + retype("") + keep(1),
         "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
         "codes=014|020|015027108001|018|027069|027070|027083001|027084|027051018|",
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
        f.run(c.script);
        EXPECT_EQ(f.settings.configFileName, "QUILLMRK.CFG");
        EXPECT_EQ(f.savedSummary("/cfg/QUILLMRK.CFG"), c.saved);
        EXPECT_EQ(f.buzzes(), c.buzzes);
        if (!c.message.empty()) {
            EXPECT_TRUE(f.sawOnRow(25, c.message));
            // The bottom row is put back after the message.
            EXPECT_EQ(f.console.screen.rowText(25, 15, 65), kBanner);
            // Column 1 lies left of the banner, so this shows that the shaded background came back
            // as well as the text.
            EXPECT_EQ(f.console.screen.at(25, 1).ch, 0xB0);
        }
    }
}

TEST(EditConfiguration, HelpWindowStaysUpThroughEveryFormatAttempt) {
    EditorFixture f;
    f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
    f.run(keep(1) + retype("0") + retype("5") + retype("2") + keep(14));
    const std::string formatHelp =
        "1) Name/Size/Date    2) Name/Size    3) Name Only    4) Name/Comment";
    const std::string sizeHelp = "1) 3 1/2 x 15/16   2) 4 x 1 7/16   3) 2 3/4 x 2 3/4   4) 2 x 2 3/4";
    int formatWaits = 0;
    for (const Screen& s : f.display.shots) {
        // The cursor tells which field a screen was waiting at. The format and the port share row
        // 4, the port beginning at column 62, so the column limit is needed; 34 is where the
        // cursor stands once the one-character format at 33 is filled.
        const bool atFormat = s.cursorRow == 4 && s.cursorColumn <= 34;
        const bool atSize = s.cursorRow == 5 && s.cursorColumn <= 32;
        if (atFormat) {
            ++formatWaits;
            EXPECT_NE(s.rowText(21).find(formatHelp), std::string::npos);
            EXPECT_EQ(s.at(20, 2).ch, 0xD5);  // frame style 2, yellow on red
            EXPECT_EQ(s.at(20, 2).attr, 0x4E);
            // The help text is 68 characters long. Centred on column 40 it begins half that length
            // to the left, at 40 - 34 = 6.
            EXPECT_EQ(s.at(21, 40 - 34).attr, 0x4F);  // white on red help text
        } else if (atSize) {
            EXPECT_NE(s.rowText(21).find(sizeHelp), std::string::npos);
        } else if (s.cursorRow == 3 || (s.cursorRow >= 7 && s.cursorRow <= 16)) {
            // The fields on row 3 and the ten codes on rows 7 to 16 have no help, so there the
            // window must be gone and the background whole across all 80 columns.
            EXPECT_EQ(s.rowText(21), std::string(80, '\xB0'));
        }
    }
    // Three attempts of three keys each (Esc, the digit, Enter).
    EXPECT_EQ(formatWaits, 9);
}

TEST(EditConfiguration, SaveNameRules) {
    {
        EditorFixture f;
        // An old file starts with drive, format and port and has no version, volume prompt or
        // size. In the current layout these first lines take 5 + 5 * 3 = 20 characters, so
        // substr(20) begins at the first code.
        f.dos.files["/cfg/QUILLMRK.CFG"] = "A\r\n2\r\n1\r\n" + kEpson9File.substr(20);
        f.settings.labelSizeText = "";
        // The size is emptied above and the old file brings none, so it has to be typed. The
        // blanks given as save name keep the suggested one.
        f.run(keep(2) + retype("3") + keep(12) + saveAs("   "));
        EXPECT_EQ(f.settings.configFileName, "QUILLMRK.CFG");
        // An old file is written back in the current layout.
        EXPECT_EQ(f.dos.files["/cfg/QUILLMRK.CFG"],
                  "4.0\r\nY\r\nA\r\n2\r\n3\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n"
                  "027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n");
    }
    {
        EditorFixture f;
        f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
        f.run(retype("B") + keep(14) + saveAs("new.txt"));
        // The typed name is put in capitals and its extension gives way to .CFG; the file the
        // values were loaded from stays as it was.
        EXPECT_EQ(f.settings.configFileName, "NEW.CFG");
        EXPECT_EQ(f.dos.files["/cfg/QUILLMRK.CFG"], kEpson9File);
        EXPECT_EQ(f.dos.files["/cfg/NEW.CFG"],
                  "4.0\r\nY\r\nB\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n"
                  "027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n");
        // The save window and its prefilled suggestion.
        const Screen& atSave = *std::find_if(f.display.shots.begin(), f.display.shots.end(),
                                             [](const Screen& s) { return s.cursorRow == 20; });
        EXPECT_EQ(test::screenText(atSave, 19, 21, 15, 65),
                  "╒═════════════════════════════════════════════════╕\n"
                  "│    Save as Configuration Filename: ►QUILLMRK◄   │\n"
                  "╘═════════════════════════════════════════════════╛\n");
        EXPECT_EQ(atSave.at(20, 20).attr, 0x1E);
        EXPECT_EQ(atSave.at(19, 15).attr, 0x1F);
    }
}

TEST(EditConfiguration, ConfigModeWithoutAFileStartsEmptyAndInsistsOnFieldsOneToFive) {
    EditorFixture f;
    f.settings.programDirectory = "";
    // Each of the first five fields gets a bare Enter, which is refused while the field is empty,
    // and then a value. The ten codes may stay empty, and the last Enter takes the suggested save
    // name.
    f.run(kEnter + "a\r" + kEnter + "2\r" + kEnter + "4\r" + kEnter + "n\r" + kEnter + "2\r" +
          keep(10) + kEnter);
    // The file has the volume prompt before the drive, while the form asks for it fourth; hence N
    // comes first here although "n" was typed after "4".
    EXPECT_EQ(f.dos.files.at("QUILLMRK.CFG"),
              "4.0\r\nN\r\nA\r\n2\r\n4\r\n2\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(f.buzzes(), 0);

    // The first wait at each field shows it empty.
    struct Place {
        int row, fieldStart, width;
    };
    // Row, first column and width of the five short fields and of the first, sixth and last code.
    const Place places[] = {{3, 26, 1}, {4, 33, 1}, {5, 31, 1}, {3, 67, 1}, {4, 62, 1},
                            {7, 36, 24}, {12, 36, 24}, {16, 36, 24}};
    for (const Place& p : places) {
        bool seen = false;
        for (const Screen& s : f.display.shots) {
            if (s.cursorRow != p.row || s.cursorColumn < p.fieldStart ||
                s.cursorColumn > p.fieldStart + p.width)
                continue;
            // Characters 0x10 and 0x11 are the arrows on either side of a field, so the text
            // compared is two columns wider than the field: columns 25 to 27 for the drive at 26.
            EXPECT_EQ(s.rowText(p.row, p.fieldStart - 1, p.fieldStart + p.width),
                      "\x10" + std::string(p.width, ' ') + "\x11")
                << "row " << p.row;
            EXPECT_EQ(s.cursorColumn, p.fieldStart);
            seen = true;
            // Only the first screen at a field counts; later ones already show what was typed.
            break;
        }
        EXPECT_TRUE(seen) << "row " << p.row;
    }
}

TEST(EditConfiguration, FormSnapshot) {
    EditorFixture f;
    f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
    f.run(keep(3) + retype("n") + retype("2") + keep(11));
    // The typed n stays on the screen as typed; the record holds it in capitals.
    EXPECT_EQ(test::screenText(f.console.screen, 1, 18, 9, 71),
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░\n"
              "░╒══ Configuration ══════════════════════════════════════════╕░\n"
              " │ DRIVE (A/B): ►A◄             PROMPT FOR VOLUME (Y/N): ►n◄ │░\n"
              " │ LABEL FORMAT (1-4): ►1◄      PRINTER PORT (1-2): ►2◄      │░\n"
              " │ LABEL SIZE (1-4): ►1◄                                     │░\n"
              " ╞═══════════════════════════════════════════════════════════╡░\n"
              " │                EXPAND: ►014                     ◄         │░\n"
              " │            EXPAND OFF: ►020                     ◄         │░\n"
              " │             CONDENSED: ►015027108001            ◄         │░\n"
              " │         CONDENSED OFF: ►018                     ◄         │░\n"
              " │                  BOLD: ►027069                  ◄         │░\n"
              " │              BOLD OFF: ►027070                  ◄         │░\n"
              " │             SUBSCRIPT: ►027083001               ◄         │░\n"
              " │         SUBSCRIPT OFF: ►027084                  ◄         │░\n"
              " │              LINE SET: ►027051018               ◄         │░\n"
              " │                 RESET: ►027064                  ◄         │░\n"
              " ╘═══════════════════════════════════════════════════════════╛░\n"
              "                                                            ░░░\n");
    EXPECT_EQ(f.settings.promptForVolume, "N");
    for (int column = 10; column <= 70; ++column) EXPECT_EQ(f.console.screen.at(2, column).attr, 0x1E);
    EXPECT_EQ(f.console.screen.at(1, 1).attr, 0x0F);
    EXPECT_EQ(f.console.screen.rowText(25, 15, 65), kBanner);
    EXPECT_EQ(f.console.screen.at(25, 15).attr, 0x07);
}

TEST(EditConfiguration, HandEditedValuesAreCutToTheirFields) {
    EditorFixture f;
    f.dos.files["/cfg/QUILLMRK.CFG"] =
        "4.0\r\nyes\r\nab\r\n12\r\n1\r\n1\r\n014014014014014014014014014\r\n" +
        kEpson9File.substr(kEpson9File.find("020"));
    // Enter accepts only as much as the field holds: "yes" becomes Y, "ab" A and "12" 1. The first
    // code has nine groups, 27 digits, and its field 24 places, so eight whole groups remain.
    f.run(keep(16));
    EXPECT_EQ(f.savedSummary("/cfg/QUILLMRK.CFG"),
              "prompt=Y drive=A scan=A:\\*.* format=1/1 size=1/1 port=1/1 "
              "codes=014014014014014014014014|020|015027108001|018|027069|027070|027083001|"
              "027084|027051018|027064");
}

TEST(EditConfiguration, LoadAndSaveErrorsReachTheCaller) {
    {
        EditorFixture f;
        // The file ends after the drive, so loading fails before the form waits for its first key.
        // That is why no keys are typed and the editor is called directly.
        f.dos.files["/cfg/QUILLMRK.CFG"] = "4.0\r\nY\r\nA\r\n";
        try {
            editConfiguration(f.program.console, f.program.dos, f.program.settings);
            ADD_FAILURE() << "no error";
        } catch (const DosError& e) {
            EXPECT_EQ(e.number, 62);
        }
    }
}

TEST(EditConfiguration, AFailedSaveSaysWhyAndAsksAgain) {
    // Refused: a directory where the file should go, then no permission; saved third time.
    EditorFixture f;
    f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
    // The number is the DOS error that saving to this path raises; the message puts it in words.
    f.dos.failingPaths["/cfg/NOWHERE.CFG"] = 75;
    f.dos.failingPaths["/cfg/OTHER.CFG"] = 70;
    f.run(retype("B") + keep(14) + saveAs("nowhere") + " " + saveAs("other", 7) + " " +
          saveAs("third", 5));
    EXPECT_TRUE(f.sawOnRow(25, "Not saved: /cfg/NOWHERE.CFG (path or file access error)... "));
    EXPECT_TRUE(f.sawOnRow(25, "Not saved: /cfg/OTHER.CFG (permission denied)... "));
    EXPECT_EQ(f.settings.configFileName, "THIRD.CFG");
    // The 16 characters reach just past the drive: the B typed before the two failed saves must
    // still be there in the third.
    EXPECT_EQ(f.savedSummary("/cfg/THIRD.CFG").substr(0, 16), "prompt=Y drive=B");
    EXPECT_EQ(f.dos.files["/cfg/QUILLMRK.CFG"], kEpson9File);
    EXPECT_EQ(f.buzzes(), 2);
}

TEST(EditConfiguration, EscClearsTheSaveNameAndOnlyAfterAFailedSaveAnEmptyNameLeaves) {
    const std::string kFirstRow = "Save as Configuration Filename:";
    const std::string kAgainRow = "Save as (empty: leave unsaved):";
    struct Case {
        const char* what;
        std::string atName;
        bool saved;
        std::string file;  // written, or "" when nothing is
    };
    // An empty or blank name means the suggestion at the first question but leaving unsaved after
    // a failure. There a bare Enter is not empty, since the failed name is still in the field: the
    // last case fails twice under FULL before Esc clears it.
    const Case cases[] = {
        {"Esc, a name, Enter saves under that name", kEsc + "new" + kEnter, true, "/cfg/NEW.CFG"},
        {"Esc and Enter keep the suggestion", kEsc + kEnter, true, "/cfg/QUILLMRK.CFG"},
        {"blanks keep the suggestion", kEsc + "  " + kEnter, true, "/cfg/QUILLMRK.CFG"},
        {"after a failure, Esc and Enter leave", saveAs("full") + " " + kEsc + kEnter, false, ""},
        {"after a failure, blanks leave", saveAs("full") + " " + kEsc + " " + kEnter, false, ""},
        {"after a failure, Esc then a name saves",
         saveAs("full") + " " + kEsc + "other" + kEnter, true, "/cfg/OTHER.CFG"},
        {"after a failure, Enter tries the same name again", saveAs("full") + " " + kEnter + " " +
         kEsc + kEnter, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        // With the values put straight into the settings, the fake DOS starts without files, so a
        // file found at the end was written by this run.
        parseConfiguration(kEpson9File, f.settings);  // no file to prefill from
        f.dos.failingPaths["/cfg/FULL.CFG"] = 61;
        f.settings.configFileName = "QUILLMRK.CFG";
        f.keys.type(retype("B") + keep(14) + c.atName);
        // Called directly, not through run, because the result is checked too: true for saved,
        // false for left unsaved.
        EXPECT_EQ(editConfiguration(f.program.console, f.program.dos, f.program.settings),
                  c.saved);
        EXPECT_TRUE(f.keys.empty()) << f.keys.pending() << " keys left";
        EXPECT_TRUE(f.sawOnRow(20, kFirstRow));
        EXPECT_EQ(f.sawOnRow(20, kAgainRow), c.atName.find("full") != std::string::npos);
        if (c.file.empty()) {
            EXPECT_TRUE(f.dos.files.empty());
            // The name that failed must not stay behind as the current configuration file.
            EXPECT_EQ(f.settings.configFileName, "QUILLMRK.CFG");
        } else {
            EXPECT_EQ(f.dos.files.size(), 1u);
            EXPECT_EQ(f.savedSummary(c.file).substr(0, 16), "prompt=Y drive=B");
            EXPECT_EQ("/cfg/" + f.settings.configFileName, c.file);
        }
    }
}

TEST(EditConfiguration, TheSaveNameTakesNoCharacterADosNameCannotHold) {
    EditorFixture f;
    f.dos.files["/cfg/QUILLMRK.CFG"] = kEpson9File;
    // Each of these buzzes and is left out; ".txt" alone has no name and is asked again.
    f.run(keep(15) + saveAs(".txt") + " " + saveAs("a/b\\c:*?\"<>|+,;=[]d", 0));
    EXPECT_EQ(f.settings.configFileName, "ABCD.CFG");
    EXPECT_EQ(f.dos.files.count("/cfg/ABCD.CFG"), 1u);
    EXPECT_TRUE(f.sawOnRow(25, "A configuration file needs a name before its dot... "));
    // One buzz is for ".txt"; the other 15 are for the characters between a and d other than b and
    // c, one buzz each.
    EXPECT_EQ(f.buzzes(), 1 + 15);
}

}  // namespace
}  // namespace qm
