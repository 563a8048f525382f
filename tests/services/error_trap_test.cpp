/*
 * Checks what becomes of a DosError thrown by a step of the program: it is passed over, put to the
 * user as a question, or turned into a ProgramEnd with a report. runGuarded runs the step itself
 * and can repeat it; errorTrap gets an error whose step has already unwound and can only drop it
 * or end the program. The outcome depends on the number and on program.trap.armed, which the
 * fixture sets. Answers have to be queued in t.keys before the call that asks.
 */
#include "services/error_trap.h"

#include <gtest/gtest.h>

#include "console/output.h"
#include "support/program_fixture.h"

namespace qm {
namespace {

struct ErrorTrap : ::testing::Test, test::ProgramFixture {
    ErrorTrap() {
        program.trap.armed = true;
        program.settings.drive = "B";
    }
    // A step that fails with the given numbers in turn, then succeeds; counts its attempts.
    std::function<void()> failing(std::vector<int> numbers) {
        // numbers is captured by value because the parameter is gone when the step runs. The
        // counter goes up before the throw, so failed attempts count: with {71, 71} attempts 0 and
        // 1 throw and attempt 2 completes.
        return [this, numbers] {
            const int attempt = attempts++;
            if (attempt < static_cast<int>(numbers.size())) throw DosError(numbers[attempt]);
            completed = true;
        };
    }
    int attempts = 0;
    bool completed = false;
};

TEST_F(ErrorTrap, FileNotFoundPassesOverTheStep) {
    bool after = false;
    runGuarded(program, failing({53}));
    after = true;
    EXPECT_TRUE(after);
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(completed);
    EXPECT_EQ(program.trap.errorNumber, 0);
    EXPECT_EQ(t.buzzes(), 0);
}

TEST_F(ErrorTrap, DiskNotReadyPromptShowsTheDriveInForce) {
    t.keys.push("A");
    EXPECT_THROW(runGuarded(program, failing({71})), CommandAbandoned);
    EXPECT_EQ(t.buzzes(), 1);
    EXPECT_EQ(t.ch(11, 5), 0xD5);
    EXPECT_EQ(t.ch(13, 75), 0xBE);
    EXPECT_EQ(t.attr(11, 5), 0x4E);
    const std::string text = "Disk not found in drive B! -- [C]ontinue [A]bort [A]";
    // The text has 52 characters, so it starts at column 40 - 26 = 14 and ends at column 65.
    const int column = 40 - static_cast<int>(text.size()) / 2;  // the brackets are centred too
    EXPECT_EQ(row(12, column, column + static_cast<int>(text.size()) - 1), text);
    EXPECT_EQ(t.attr(12, column), 0x4F);
    EXPECT_EQ(program.trap.errorNumber, 0);
}

TEST_F(ErrorTrap, DiskNotReadyRetriesOnCOrCAndAbandonsOnAnythingElse) {
    t.keys.type("cCA");
    EXPECT_THROW(runGuarded(program, failing({71, 71, 71})), CommandAbandoned);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(t.buzzes(), 3);
    EXPECT_FALSE(completed);

    // The counter is also the index into the next step's numbers; left at 3, that step would
    // succeed at once and nothing would be asked.
    attempts = 0;
    t.keys.type("c");
    runGuarded(program, failing({71}));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(completed);
    EXPECT_EQ(program.trap.errorNumber, 0);
}

TEST_F(ErrorTrap, OtherNumbersEndTheProgramWithTheReport) {
    // Foreground 15 on background 1 gives the attribute 1 * 16 + 15 = 0x1F expected below.
    setColours(t.console, 15, 1);
    try {
        runGuarded(program, failing({62}), 0);
        FAIL() << "no report";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 1);  // a failure, never reported as success
        EXPECT_EQ(end.report,
                  "Error  62 found in line # 0 \n"
                  "Please make a note of this error and inform author of problem.\n"
                  "Error 62: input past end of file\n");
        EXPECT_TRUE(end.reportOnScreen);
    }
    EXPECT_EQ(row(1), "Error  62 found in line # 0 " + std::string(52, ' '));
    EXPECT_EQ(row(2, 1, 62), "Please make a note of this error and inform author of problem.");
    // The number's condition in words, from the one table.
    EXPECT_EQ(row(3, 1, 32), "Error 62: input past end of file");
    EXPECT_EQ(row(4), std::string(80, ' '));
    // Three report lines, each ended by a newline, leave the cursor on row 4.
    EXPECT_EQ(t.console.screen.cursorRow, 4);
    EXPECT_EQ(t.attr(1, 1), 0x1F);  // the colours set last
    EXPECT_EQ(t.attr(25, 80), 0x1F);
}

TEST_F(ErrorTrap, ReportCarriesTheStepLocationOrTheErrorsOwn) {
    // A number takes a leading space where a minus sign would stand, hence two spaces before 70
    // and one before -5.
    EXPECT_EQ(errorReportText(70, 1450).substr(0, 30), "Error  70 found in line # 1450");
    EXPECT_EQ(errorReportText(-5, -1).substr(0, 26), "Error -5 found in line #-1");
    try {
        runGuarded(program, [] { throw DosError(57, 33); });
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.report.substr(0, 28), "Error  57 found in line # 33");
    }
}

TEST_F(ErrorTrap, BeforeArmingEveryErrorEndsWithAShortReport) {
    program.trap.armed = false;
    // Once armed, 53 would be passed over and 71 asked about; here both end the program like 62,
    // and no key is queued.
    for (int number : {53, 62, 71}) {
        try {
            runGuarded(program, [number] { throw DosError(number, 0, "QUILLMRK.CFG"); });
            FAIL() << number;
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exitCode, 1);
            EXPECT_NE(end.report.find("error " + std::to_string(number)), std::string::npos);
            EXPECT_NE(end.report.find("QUILLMRK.CFG"), std::string::npos);
        }
    }
    EXPECT_EQ(startupErrorReport(DosError(62)),
              "Quillmark could not go on: error 62 (input past end of file)\n");
    EXPECT_EQ(t.buzzes(), 0);
}

TEST_F(ErrorTrap, ErrorReachingTheLoopIsAbandonedOrFatal) {
    errorTrap(program, DosError(53));
    EXPECT_EQ(program.trap.errorNumber, 0);
    EXPECT_EQ(t.buzzes(), 0);

    t.keys.type("C");  // a retry is impossible once the step has unwound
    errorTrap(program, DosError(71));
    EXPECT_EQ(program.trap.errorNumber, 0);
    EXPECT_EQ(t.buzzes(), 1);
    // An empty queue shows that the question was asked and took the key.
    EXPECT_TRUE(t.keys.empty());

    EXPECT_THROW(errorTrap(program, DosError(25)), ProgramEnd);
}

}  // namespace
}  // namespace qm
