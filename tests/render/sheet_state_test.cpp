/*
 * Checks that a label sheet's next position and calibration are kept between jobs in one text file
 * per sheet, guarded by a lock file and by checks on the folder that holds both. A
 * LockedSheetState takes the lock and reads the file when constructed; a test then changes its
 * state member, calls save() and destroys the object, which lets the next holder in. That is why
 * the tests scope or reset such objects before opening the same sheet again. readSheetState reads
 * the same file without the lock. Refusals arrive as RenderError, and the tests compare their
 * text.
 */
#include "render/sheet_state.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "render/cairo_output.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SheetStateFolder : public testing::Test {
protected:
    // Gives the path only and creates nothing: some tests need the folder to be missing, others
    // make it with chosen permissions.
    std::string folder() const { return (dir_ / "quillmark").string(); }

    test::TempDir temp_;
    const fs::path dir_ = temp_.path;
    const LabelSheet& sheet_ = *findLabelSheet("avery-5196");
};

TEST(SheetStateDirectory, XdgStateHomeElseTheHomeFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string directory;
    };
    // An XDG_STATE_HOME that is relative or empty counts as unset, so the path is built from HOME.
    // With neither variable the answer is an empty string.
    const std::vector<Case> cases = {
        {{{"XDG_STATE_HOME", "/x/state"}, {"HOME", "/home/u"}}, "/x/state/quillmark"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/state/quillmark"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/state/quillmark"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/state/quillmark"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Returns nullptr for an unset name and a pointer to an empty text for an empty one, as
        // getenv does, so the two cases stay distinct. The pointer leads into c.environment, which
        // outlives the call.
        std::string directory = sheetStateDirectory([&](const char* name) -> const char* {
            auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(directory, c.directory);
    }
}

TEST_F(SheetStateFolder, AFreshSheetStartsAtPositionOneAndSavedStateIsReadBack) {
    {
        LockedSheetState fresh(folder(), sheet_);
        EXPECT_EQ(fresh.state.nextPosition, 1);
        EXPECT_EQ(fresh.state.calibration, SheetCalibration{});
        EXPECT_TRUE(fresh.problems.empty());
        fresh.state.nextPosition = 4;
        fresh.state.calibration = SheetCalibration{0.04, -0.02, 1.01, 0.995};
        fresh.save();
    }
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    LockedSheetState again(folder(), sheet_);
    EXPECT_EQ(again.state.nextPosition, 4);
    EXPECT_NEAR(again.state.calibration.offsetXInches, 0.04, 1e-6);
    EXPECT_NEAR(again.state.calibration.offsetYInches, -0.02, 1e-6);
    EXPECT_NEAR(again.state.calibration.scaleX, 1.01, 1e-6);
    EXPECT_NEAR(again.state.calibration.scaleY, 0.995, 1e-6);
    EXPECT_FALSE(fs::exists(again.path() + ".part"));
    // Each sheet kind has its own file.
    LockedSheetState other(folder(), *findLabelSheet("avery-l7664"));
    EXPECT_EQ(other.state.nextPosition, 1);
}

TEST_F(SheetStateFolder, ReadingWithoutTheLockMakesNothing) {
    std::vector<std::string> problems;
    SheetState none = readSheetState(folder(), sheet_, problems);
    EXPECT_EQ(none.nextPosition, 1);
    // Has to be checked before the block below, whose LockedSheetState makes the folder.
    EXPECT_FALSE(fs::exists(folder()));
    {
        LockedSheetState locked(folder(), sheet_);
        locked.state.calibration.offsetXInches = 0.1;
        locked.save();
    }
    EXPECT_NEAR(readSheetState(folder(), sheet_, problems).calibration.offsetXInches, 0.1, 1e-9);
    EXPECT_TRUE(problems.empty());
}

TEST_F(SheetStateFolder, LinesThatMakeNoSenseAreNamedAndLeftAtTheirDefaults) {
    fs::create_directories(folder());
    std::ofstream(folder() + "/avery-5196.state") << "# comment\n"
                                                     "next 12\n"
                                                     "offset 0.01 0.02\n"
                                                     "scale 7 1\n"
                                                     "colour blue\n"
                                                     "offset 1\n";
    LockedSheetState read(folder(), sheet_);
    EXPECT_EQ(read.state.nextPosition, 1);  // a 9-label sheet has no position 12
    // The later "offset 1" lacks its second number and is dropped whole, so the value from "offset
    // 0.01 0.02" stands.
    EXPECT_NEAR(read.state.calibration.offsetXInches, 0.01, 1e-9);
    EXPECT_EQ(read.state.calibration.scaleX, 1);
    EXPECT_EQ(read.problems,
              (std::vector<std::string>{"next 12", "scale 7 1", "colour blue", "offset 1"}));
}

// A second job waits while the first holds the sheet's state, and gives up after its limit.
TEST_F(SheetStateFolder, TheLockKeepsASecondJobWaiting) {
    auto first = std::make_unique<LockedSheetState>(folder(), sheet_);
    EXPECT_THROW(LockedSheetState(folder(), sheet_, 100ms), RenderError);
    // std::launch::async forces a thread; a deferred task would not start until get(), and
    // wait_for would answer deferred instead of timeout.
    auto second = std::async(std::launch::async, [&] {
        LockedSheetState waited(folder(), sheet_, 10s);
        return waited.state.nextPosition;
    });
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout);
    first->state.nextPosition = 7;
    first->save();
    // Must follow save() and come before get(): the waiting job reads the file once it has the
    // lock, so it sees 7. Without the release it would wait out its 10 seconds and throw.
    first.reset();
    EXPECT_EQ(second.get(), 7);
}

// Lets a refusal be checked by its words. An exception other than RenderError passes through and
// fails the test, and "no error" contains none of the expected texts, so a missing refusal fails
// too.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RenderError& error) {
        return error.what();
    }
    return "no error";
}

// As root, the planted links belong to another user, as they would on a shared machine.
void plantLink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // lchown changes the link itself; chown would follow it to the target.
        ASSERT_EQ(::lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
}

// A symbolic link planted in the state folder is never written through: the part file is made
// anew in the folder, and a link in place of the lock is refused before anything is made.
TEST_F(SheetStateFolder, PlantedSymbolicLinksAreNotFollowed) {
    fs::create_directories(folder());
    // Set outright because the umask could leave group write on, and the folder would then be
    // refused before the link matters.
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "precious\n";
    plantLink(victim, folder() + "/avery-5196.state.part");
    {
        LockedSheetState locked(folder(), sheet_);
        locked.state.nextPosition = 5;
        locked.save();
    }
    std::stringstream kept;
    kept << std::ifstream(victim).rdbuf();
    EXPECT_EQ(kept.str(), "precious\n");
    // Had the planted part link been renamed into place, the state file would now be a link.
    EXPECT_FALSE(fs::is_symlink(folder() + "/avery-5196.state"));
    EXPECT_EQ(LockedSheetState(folder(), sheet_).state.nextPosition, 5);

    const fs::path elsewhere = dir_ / "elsewhere";
    // The target does not exist, so an open that followed the link and created the file would show
    // up as `elsewhere` being made.
    plantLink(elsewhere, folder() + "/avery-l7664.lock");
    const std::string error =
        errorOf([&] { LockedSheetState(folder(), *findLabelSheet("avery-l7664")); });
    EXPECT_NE(error.find(folder() + "/avery-l7664.lock is a symbolic link"), std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
}

// A folder that another user can write, or that is another user's, is refused by name.
TEST_F(SheetStateFolder, AFolderOtherUsersCanWriteIsRefused) {
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::all, fs::perm_options::replace);
    std::string error = errorOf([&] { LockedSheetState(folder(), sheet_); });
    EXPECT_NE(error.find("the state folder " + folder() + " can be written by other users"),
              std::string::npos)
        << error;
    // Group write alone, mode 0720, is enough for a refusal.
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_write,
                    fs::perm_options::replace);
    EXPECT_NE(errorOf([&] { LockedSheetState(folder(), sheet_); }).find("other users"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(folder() + "/avery-5196.lock"));

    if (::geteuid() != 0) return;  // only root can give a folder to another user
    // Back to 0700, so that the owner is the only ground left for refusing.
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(folder().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    error = errorOf([&] { LockedSheetState(folder(), sheet_); });
    EXPECT_NE(error.find("the state folder " + folder() + " belongs to another user"),
              std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(folder() + "/avery-5196.lock"));
}

TEST_F(SheetStateFolder, AFolderThatCannotBeMadeIsReported) {
    fs::create_directories(dir_);
    // A regular file in the parent's place stops the folder from being made even for root, which
    // missing permissions would not.
    std::ofstream(dir_ / "file") << "x";
    try {
        LockedSheetState state((dir_ / "file" / "quillmark").string(), sheet_);
        ADD_FAILURE() << "no error";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot make the state folder"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace qm
