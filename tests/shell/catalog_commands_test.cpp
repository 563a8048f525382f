// The catalog commands over a database made through the catalog itself.

#include "shell/catalog_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "collection/catalog_page.h"
#include "collection/collection_database.h"
#include "collection/page_data.h"
#include "platform/headless_devices.h"
#include "platform/linux_dos.h"
#include "shell/catalog_page_command.h"
#include "shell/collection_catalog.h"
#include "support/program_fixture.h"
#include "support/fat_test_image.h"
#include "support/test_console.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The size text and the size number come from the one argument, so the two cannot disagree; date,
// time and attributes are the same for each entry, which lets a test spell out whole output lines.
CollectionEntry entry(const std::string& name, std::int64_t size, const std::string& comment = "") {
    return {name, std::to_string(size), size, "8-08-1991", "8:08:08am", "_____A", comment, false};
}

// The user the tests take for one who may not write what root may: nobody.
struct OtherUser {
    // These two numbers stand in only where the system has no account called nobody.
    uid_t uid = 65534;
    gid_t gid = 65534;
};

// The two ids are copied out at once, because getpwnam returns a pointer to storage that a later
// lookup may overwrite.
OtherUser otherUser() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? OtherUser{nobody->pw_uid, nobody->pw_gid} : OtherUser{};
}

// Runs what in a child process that has only a user's rights: as nobody when the test runs as
// root, whom no file permission stops. Its result comes back; none when the child cannot drop
// root's rights.
std::optional<std::string> withAUsersRights(const std::function<std::string()>& what) {
    // The pipe is the one way back from the child: fork gives it a copy of the memory, so whatever
    // the function changes there, such as the fixture's streams, never reaches the parent.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        // The account is looked up while the child still has the rights it started with.
        const OtherUser user = otherUser();
        // The groups go first and the user id last, because after setuid the process no longer has
        // the right to change its groups. Run as anyone but root, the first test is false and the
        // child goes on with the rights it has.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(77);
        // The child leaves through _exit on each path, so it neither runs the parent's exit
        // handlers a second time nor flushes copied stdio buffers.
        const std::string result = what();
        for (std::size_t at = 0; at < result.size();) {
            // A write to a pipe may take fewer bytes than it was offered, so the loop goes on from
            // where the last one stopped.
            const ssize_t n = ::write(pipeEnds[1], result.data() + at, result.size() - at);
            if (n <= 0) ::_exit(1);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent's copy of the write end must be closed by now; while it is open, the reading
    // below would never come to an end of file.
    std::string result;
    char buffer[4096];
    // The pipe is emptied before the child is waited for. The other way round, a result larger
    // than the pipe holds would leave the child blocked in write and the parent blocked in
    // waitpid.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Not only the 77 of rights that could not be dropped but also a failed write or a death by
    // signal gives no result, so a shortened text is not taken for a whole one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

// The order of the members matters, since they are initialized as declared: the texts need the
// folder, the environment array points into the texts, and the context takes the array and the
// streams. Each test gets a fresh fixture and so an empty folder without a database.
struct CatalogCommands : testing::Test {
    test::TempDir dir;
    std::string database = dir / "disks.db";
    std::string environmentText = "QM4_CATALOG=" + database;
    std::string configText = "QM4=" + dir.path.string();
    // Laid out as a process environment, with a null pointer at the end. The entries point into
    // the two strings above, so whoever assigns a new text must also set its entry again.
    const char* environment[3] = {environmentText.c_str(), configText.c_str(), nullptr};
    test::TestConsole t;
    std::ostringstream output;
    std::ostringstream errors;
    // The drawing callback adds to this in the order it is asked. A test clears it between two
    // runs to see what the second one drew.
    std::vector<LabelPicture> drawn;
    std::string drawFailure;  // the reason every drawing fails with; empty: they succeed
    // The context works on the fixture's own streams, so a test reads what a command said from
    // output and errors and empties them between commands.
    CatalogContext context{environment, t.console, output, errors,
                           [this] {
                               // The name QM4 leads to the test's folder, which is where the tests
                               // put QUILLMRK.CFG.
                               return std::make_unique<LinuxDos>(
                                   std::map<std::string, std::string>{{"QM4", dir.path.string()}});
                           },
                           [this](int folder, const std::vector<LabelPicture>& pictures) {
                               // One result for each picture, in the order of the pictures; an
                               // empty string says that it was drawn.
                               std::vector<std::string> results;
                               for (const LabelPicture& p : pictures) {
                                   drawn.push_back(p);
                                   // A drawing that is to fail leaves no file behind, as only its
                                   // reason is returned.
                                   if (drawFailure.empty()) writePicture(folder, p);
                                   results.push_back(drawFailure);
                               }
                               return results;
                           }};

    // A picture as the renderer leaves it: a whole SVG file, here around the label set.
    static std::string svgOf(const std::string& labelSet) {
        // The width and height reappear in the page's data as "pictureSize":[270,90]. The text
        // ends in the closing tag and a newline, so cutting a few bytes off the end leaves a file
        // that is visibly incomplete.
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"270pt\" height=\"90pt\" "
               "viewBox=\"0 0 270 90\">\n<text>" +
               labelSet + "</text>\n</svg>\n";
    }
    // The function returns void because the ASSERT macros leave it with a plain return. The name
    // is opened relative to the folder's descriptor, so the picture lands in the folder the caller
    // has open, whatever its path leads to by then.
    static void writePicture(int folder, const LabelPicture& p) {
        const int fd = ::openat(folder, p.pictureName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The bytes are SVG text, whatever the variable is called.
        const std::string png = svgOf(p.labelSet);
        ASSERT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
        ::close(fd);
    }
    std::string pictureOf(const LabelPicture& p) {
        return test::readFile((dir.path / "page/labels" / p.pictureName).string());
    }
    // The names in page/labels.
    std::set<std::string> pictures() {
        // A directory is listed in no particular order; the set makes the comparisons independent
        // of it.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path / "page/labels"))
            names.insert(e.path().filename().string());
        return names;
    }

    // One disk never printed and two printed ones, read in this order.
    void fill() {
        // The ids follow the order of reading: spare is 1, games 2 and tools 3. The later tests
        // count on these numbers and on tools being the newest.
        CollectionDatabase db(database);
        // This disk has the unusual values: no label, a serial number of 7 that is listed as
        // 0000-0007, an empty file, and as many bytes free as there are in total.
        CollectionDisk spare{"disks/spare.img", "", 7, "12/19/2026", 737280, 737280,
                             {entry("EMPTY.TXT", 0)}};
        // Without a print record the disk counts as not printed.
        db.recordRead(spare, "2026-12-19 10:00:00");
        CollectionDisk games{"disks/games.img", "GAMES", 0x3C4D1A2B, "12/20/2026", 1457664, 1024,
                             {entry("GAME.EXE", 98304, "the game"), entry("README.TXT", 1234)}};
        PrintRecord print;
        print.print = {"12/20/2026", "2026-12-20 10:00:00", {"Games", "", "", "", ""}, 1, 1, 1};
        // Both files of the disk are here, so neither is marked as excluded on the page.
        print.printedEntries = {{"GAME.EXE", "the game"}, {"README.TXT", ""}};
        print.labelSet = "games label set";
        db.recordRead(games, "2026-12-20 10:00:00", &print);

        // This disk has no serial number at all, which the listings show as a dash, and no free
        // bytes.
        CollectionDisk tools{"disks/tools.img", "TOOLS", std::nullopt, "12/21/2026", 368640, 0,
                             {entry("PKZIP.EXE", 42166), entry("README", 99)}};
        // The record of games is used again with three fields changed. The print date stays
        // 12/20/2026, so tools is listed as printed a day before it was read.
        print.print.diskComments = {"Tax tools 1991", "", "", "", ""};
        // README is on the disk but not in the print, which is what makes the page give it the
        // state "excluded".
        print.printedEntries = {{"PKZIP.EXE", ""}};
        print.labelSet = "tools label set";
        db.recordRead(tools, "2026-12-21 10:00:00", &print);

    }
    // An empty text leaves its option off, so findOptions("", "TAX") searches the comments alone,
    // and giving both texts asks for the two conditions together.
    CatalogOptions findOptions(const std::string& pattern, const std::string& comment = "") {
        CatalogOptions o;
        o.find = !pattern.empty();
        o.pattern = pattern;
        o.comment = !comment.empty();
        o.commentText = comment;
        return o;
    }
    std::string page() { return test::readFile(dir / "page/index.html"); }
    // The page's data files of the disks, in the order of their chunks.
    std::string disksData() {
        // The key is the number, not the file name: as text, disks-10.js would come before
        // disks-2.js.
        std::map<long, std::string> chunks;
        for (const auto& e : fs::directory_iterator(dir.path / "page/data")) {
            const std::string name = e.path().filename();
            // The prefix has six characters, and stol stops at the dot, so disks-12.js gives 12.
            if (name.starts_with("disks-"))
                chunks[std::stol(name.substr(6))] = test::readFile(e.path().string());
        }
        std::string all;
        for (const auto& [chunk, text] : chunks) all += text;
        return all;
    }
    std::set<std::string> dataFiles() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path / "page/data"))
            names.insert(e.path().filename().string());
        return names;
    }
    // The picture drawn from these bytes.
    const LabelPicture& drawnFrom(const std::string& labelSet) {
        // The function must return a reference even when it finds nothing, so there is an empty
        // picture that outlives the call.
        static const LabelPicture none;
        // The first picture that contains the text is returned, as a reference into drawn. It ends
        // with the next drawn.clear(), so a test that runs the command again keeps a copy.
        for (const LabelPicture& p : drawn)
            if (p.labelSet.find(labelSet) != std::string::npos) return p;
        // ADD_FAILURE records the failure and goes on; an ASSERT macro could not be used in a
        // function that returns a value.
        ADD_FAILURE() << "no picture drawn from " << labelSet;
        return none;
    }
};

TEST_F(CatalogCommands, FindListsEachMatchWithItsDiskNewestFirstAndExitsOneForNothing) {
    fill();
    // The pattern is in lower case and the names in upper case, so this also shows that case does
    // not count.
    EXPECT_EQ(runCatalogCommand(findOptions("*.exe"), context), 0);
    EXPECT_EQ(output.str(),
              "PKZIP.EXE       42166  8-08-1991   TOOLS        -          disks/tools.img\n"
              "GAME.EXE        98304  8-08-1991   GAMES        3C4D-1A2B  disks/games.img  "
              "\"the game\"\n");
    output.str("");
    EXPECT_EQ(runCatalogCommand(findOptions("README*"), context), 0);
    // The first and the last place being the same means that README.TXT is listed no more than
    // once.
    EXPECT_EQ(output.str().find("README.TXT"), output.str().rfind("README.TXT"));
    // README on TOOLS has no extension and still matches README*, and its newer disk comes first.
    EXPECT_LT(output.str().find("TOOLS"), output.str().find("GAMES"));
    output.str("");
    // Finding nothing is told by the status 1 alone; there is no message on either stream.
    EXPECT_EQ(runCatalogCommand(findOptions("*.COM"), context), 1);
    EXPECT_EQ(output.str(), "");
    EXPECT_EQ(errors.str(), "");
}

TEST_F(CatalogCommands, CommentFindsFileCommentsAndTheDiskCommentsOfTheLastPrint) {
    fill();
    // TAX is found in "Tax tools 1991", the first of the five disk comments. The line carries the
    // date of the print, 12/20/2026, not that of the Read.
    EXPECT_EQ(runCatalogCommand(findOptions("", "TAX"), context), 0);
    EXPECT_EQ(output.str(),
              "(comment 1)            12/20/2026  TOOLS        -          disks/tools.img  "
              "\"Tax tools 1991\"\n");
    output.str("");
    // One word finds both kinds: the comment "the game" of a file and the disk comment "Games".
    EXPECT_EQ(runCatalogCommand(findOptions("", "game"), context), 0);
    EXPECT_NE(output.str().find("GAME.EXE"), std::string::npos);
    EXPECT_NE(output.str().find("\"Games\""), std::string::npos);
    output.str("");
    // With both options a file must meet both. The two README files have no comment, and the disk
    // comment of GAMES does not make up for that.
    EXPECT_EQ(runCatalogCommand(findOptions("README*", "game"), context), 1);
}

TEST_F(CatalogCommands, ListDisksAndExport) {
    fill();
    CatalogOptions list;
    list.listDisks = true;
    EXPECT_EQ(runCatalogCommand(list, context), 0);
    EXPECT_EQ(output.str(),
              "TOOLS        -          12/21/2026    2 entries          0 free of    368640  "
              "printed 12/20/2026  disks/tools.img\n"
              "GAMES        3C4D-1A2B  12/20/2026    2 entries       1024 free of   1457664  "
              "printed 12/20/2026  disks/games.img\n"
              "(no label)   0000-0007  12/19/2026    1 entries     737280 free of    737280  "
              "not printed  disks/spare.img\n");
    output.str("");
    CatalogOptions csv;
    csv.exportFormat = "csv";
    EXPECT_EQ(runCatalogCommand(csv, context), 0);
    const std::string text = output.str();
    // The heading is compared up to the first CRLF, so this also checks how the lines of the
    // export end.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "source,volume,read_date,total_bytes,free_bytes,name,size_text,size_bytes,date,time,"
              "attributes,path,long_name,long_path,sha256,unreadable_from");
    // In the order the disks were first read, as a batch over them writes it.
    EXPECT_LT(text.find("spare.img"), text.find("games.img"));
    EXPECT_LT(text.find("games.img"), text.find("tools.img"));
}

// A catalog the user may only read, through the permissions of its file or of its folder: the
// commands that read it list what they list on any catalog, say nothing of it and leave the file
// and the folder as they were.
TEST_F(CatalogCommands, ACatalogThatMayOnlyBeReadIsSearchedListedAndExportedAsAnyOther) {
    fill();
    CatalogOptions list;
    list.listDisks = true;
    CatalogOptions csv;
    csv.exportFormat = "csv";
    // One command of each kind that only reads: by name, by comment, the list of disks and the
    // export.
    const std::vector<CatalogOptions> commands = {findOptions("*"), findOptions("", "tax"), list,
                                                  csv};
    // Status, output and errors are joined into one text, so a changed status or an extra warning
    // shows as a difference just as a missing line does.
    auto listings = [&] {
        std::string all;
        for (const CatalogOptions& command : commands) {
            output.str("");
            errors.str("");
            const int status = runCatalogCommand(command, context);
            all += std::to_string(status) + "\n" + output.str() + errors.str() + "--\n";
        }
        return all;
    };
    // The yardstick is taken from the ordinary, writable database before anything is restricted.
    const std::string expected = listings();
    // Without this check, two runs that both list nothing would agree and the test would pass.
    ASSERT_NE(expected.find("GAME.EXE"), std::string::npos) << expected;

    struct Case {
        const char* what;
        const char* journal;
        fs::perms folder;
        bool fileOfTheUser;  // else of root (when the test is root), and read-only
    };
    // Read and search rights for everyone: without the search right the files in the folder could
    // not be opened at all.
    const fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;
    // The journal mode matters because SQLite ordinarily keeps a shared memory file beside a WAL
    // database, which a reader cannot create in a read-only folder. A database with the rollback
    // journal needs no such file for reading.
    const Case cases[] = {
        {"a read-only file in a folder the user may write", "WAL", fs::perms::all, false},
        {"a read-only folder and file", "WAL", readOnlyFolder, false},
        {"the user's own file in a read-only folder", "WAL", readOnlyFolder, true},
        {"a read-only folder and file in the rollback journal's mode", "DELETE", readOnlyFolder,
         false},
    };
    // The other user has to pass through the test's folder to reach the case folders below it, and
    // the owner must still be able to create them.
    fs::permissions(dir.path, readOnlyFolder | fs::perms::owner_write);
    const OtherUser user = otherUser();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.path / ("case" + std::to_string(k));
        const std::string copy = (folder / "disks.db").string();
        fs::create_directory(folder);
        fs::copy_file(database, copy);
        sqlite3* db = nullptr;
        sqlite3_open(copy.c_str(), &db);
        const std::string mode = std::string("PRAGMA journal_mode = ") + c.journal;
        // WAL mode is recorded in the database file, so it is set while the copy can still be
        // written. Closing the connection comes before the permissions change, so that SQLite can
        // clean up beside the file.
        ASSERT_EQ(sqlite3_exec(db, mode.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        if (c.fileOfTheUser) {
            // Only root can give a file away. For any other user the copy already belongs to the
            // one who will run the commands.
            ASSERT_TRUE(::geteuid() != 0 || ::chown(copy.c_str(), user.uid, user.gid) == 0);
        } else {
            fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
        }
        // The folder is restricted last, because nothing more could be put into it afterwards by
        // an ordinary user.
        fs::permissions(folder, c.folder);
        // The bytes and names are noted once the setup is complete, so later differences come from
        // the commands.
        const std::string bytes = test::readFile(copy);
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());

        environmentText = "QM4_CATALOG=" + copy;
        // Assigning the string may have moved its characters, so the entry is pointed at them
        // again. The context reads this same array and thereby finds the copy.
        environment[0] = environmentText.c_str();
        // The child runs the same four commands, now on the copy. It changes only its own copies
        // of output and errors.
        const std::optional<std::string> listed = withAUsersRights(listings);
        if (!listed) {
            GTEST_SKIP() << "no process without root's rights to be had";
        }
        EXPECT_EQ(*listed, expected);
        EXPECT_EQ(test::readFile(copy), bytes);
        // In a folder the user may write, SQLite may put its own files beside the database, so the
        // names are compared only where the folder is read-only.
        if (c.folder == readOnlyFolder) {
            std::vector<std::string> after;
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                after.push_back(e.path().filename().string());
            EXPECT_EQ(after, names);
        }
        // The owner gets the right to write back, without which an ordinary user could not delete
        // the files inside.
        fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST_F(CatalogCommands, WithoutACatalogNothingIsCreated) {
    // An environment with nothing but its end.
    const char* none[] = {nullptr};
    // The copy still writes to the fixture's errors, so only the environment differs.
    CatalogContext bare = context;
    bare.environment = none;
    // Status 2 is for a command that could not search, as opposed to 1 for a search without a
    // match.
    EXPECT_EQ(runCatalogCommand(findOptions("*"), bare), 2);
    EXPECT_EQ(errors.str(),
              "quillmark: QM4_CATALOG does not name a catalog database; set it to one, e.g. "
              "export QM4_CATALOG=~/diskettes.db, and every Read adds its disk there\n");
    errors.str("");
    // Here the variable names a database, but no file is there; the message gives the path and the
    // file is not made.
    EXPECT_EQ(runCatalogCommand(findOptions("*"), context), 2);
    EXPECT_NE(errors.str().find(database + ": no catalog database there"), std::string::npos)
        << errors.str();
    EXPECT_FALSE(fs::exists(database));
}

TEST_F(CatalogCommands, ThePageHasACardPerDiskWithThePictureOfItsLastLabelSet) {
    fill();
    // Size 3 differs from the 1 in the print records, so the label sizes below tell which source
    // was used.
    test::writeFile(dir / "QUILLMRK.CFG", test::configFile({.size = "3"}));
    CatalogOptions options;
    options.pageDirectory = dir / "page";
    EXPECT_EQ(runCatalogCommand(options, context), 0) << errors.str();
    ASSERT_EQ(drawn.size(), 3u);
    // The printed disks with the bytes of their last print, the other as it would print with
    // the configuration.
    const LabelPicture tools = drawnFrom("tools label set");
    // These are copies on purpose, since drawn is cleared before the second run.
    const LabelPicture games = drawnFrom("games label set");
    // The label set of this disk was made during the run, so it is recognized by the one file name
    // on it.
    const LabelPicture spare = drawnFrom("EMPTY.TXT");
    EXPECT_EQ(tools.labelSet, "tools label set");
    EXPECT_EQ(pictureOf(tools), svgOf("tools label set"));
    EXPECT_EQ(games.labelSet, "games label set");
    // A printed disk keeps the size of its print, whatever the configuration says now.
    EXPECT_EQ(games.labelSize, 1);
    EXPECT_EQ(spare.labelSize, 3);
    // The pictures alone: no file of their making is left.
    EXPECT_EQ(pictures(),
              (std::set<std::string>{tools.pictureName, games.pictureName, spare.pictureName}));

    // The list newest first; a data file of the disks and one of their names for the one chunk
    // of their ids (1 to 3), each disk with its picture (and its size), notes, files, comments.
    const std::string html = page();
    EXPECT_NE(html.find("\"order\":[3,2,1]"), std::string::npos) << html.substr(0, 3000);
    // Five entries are 1 on spare and 2 on each of the others.
    EXPECT_NE(html.find("<p>3 disks, 5 entries · " + database + " · made "), std::string::npos);
    EXPECT_NE(html.find("<script src=\"data/disks-0.js\" charset=\"utf-8\"></script>"),
              std::string::npos);
    EXPECT_EQ(dataFiles(), (std::set<std::string>{"disks-0.js", "names-0.js"}));
    const std::string data = disksData();
    // Each disk's record opens with its id, so counting that opening counts the cards.
    std::size_t cards = 0;
    for (std::size_t at = data.find("{\"id\":"); at != std::string::npos;
         at = data.find("{\"id\":", at + 1))
        ++cards;
    EXPECT_EQ(cards, 3u);
    EXPECT_NE(data.find("\"picture\":\"labels/" + tools.pictureName +
                        "\",\"pictureSize\":[270,90]"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("\"note\":\"Not printed yet: as it would print with QUILLMRK.CFG\""),
              std::string::npos);
    EXPECT_NE(data.find("\"name\":[\"PKZIP.EXE\",\"README\"]"), std::string::npos) << data;
    // The states stand in the order of the names: PKZIP.EXE was printed, README was not.
    EXPECT_NE(data.find("\"state\":[\"\",\"excluded\"]"), std::string::npos) << data;
    // Of the five disk comments kept for the print, the four empty ones are not written.
    EXPECT_NE(data.find("\"comments\":[\"Tax tools 1991\"]"), std::string::npos);
    EXPECT_NE(data.find("\"comment\":[\"the game\",\"\"]"), std::string::npos);
    // The names are in lower case with a newline before and after each. The counts divide them
    // among the disks: 1, 2 and 2 give empty.txt to disk 1, the next two to disk 2 and the last
    // two to disk 3.
    EXPECT_EQ(test::readFile(dir / "page/data/names-0.js"),
              "quillmarkPage.names(0, {\"disks\":[1,2,3],\"counts\":[1,2,2],"
              "\"names\":\"\\nempty.txt\\ngame.exe\\nreadme.txt\\npkzip.exe\\nreadme\\n\"});\n");
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from outside
    EXPECT_EQ(data.find("http"), std::string::npos);

    // Made again: the pictures are there already; one whose disk is gone is removed, and so is
    // the PNG picture of an earlier version.
    test::writeFile(dir / "page/labels/label-0000000000000000.svg", svgOf("gone"));
    test::writeFile(dir / "page/labels/label-0000000000000000.png", "old");
    drawn.clear();
    EXPECT_EQ(runCatalogCommand(options, context), 0);
    EXPECT_TRUE(drawn.empty());
    EXPECT_FALSE(fs::exists(dir / "page/labels/label-0000000000000000.svg"));
    EXPECT_FALSE(fs::exists(dir / "page/labels/label-0000000000000000.png"));
}

TEST_F(CatalogCommands, ALabelThatCannotBeDrawnIsNamedOnItsCard) {
    fill();
    // The reason has two lines, of which the message and the card carry the first alone.
    drawFailure = "quillmark-render: No such file or directory\nmore";
    CatalogOptions options;
    options.pageDirectory = dir / "page";
    // The page is still made, but the failed drawings turn the status into 1.
    EXPECT_EQ(runCatalogCommand(options, context), 1);
    EXPECT_NE(errors.str().find("the label of disks/games.img could not be drawn: "
                                "quillmark-render: No such file or directory\n"),
              std::string::npos)
        << errors.str();
    const std::string data = disksData();
    EXPECT_NE(data.find("\"note\":\"No picture: quillmark-render: No such file or directory\""),
              std::string::npos)
        << data;
    EXPECT_EQ(data.find("\"picture\""), std::string::npos);
    // The unprinted disk has no label set to draw from and no configuration to make one with, so
    // its note names no failure.
    EXPECT_NE(data.find("\"note\":\"Not printed yet\""), std::string::npos);  // no configuration
}

// As root, a planted link belongs to another user, as it would on a shared machine.
void plantLink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // lchown changes the owner of the link itself; chown would follow it and change the
        // target.
        ASSERT_EQ(::lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
}

// A symbolic link inside the page's folder is never followed: the page says which and stops
// before it writes or removes anything, and what the link points to stays as it is.
TEST_F(CatalogCommands, ALinkInsideThePageFolderStopsThePageAndItsTargetIsLeftAlone) {
    fill();
    CatalogOptions options;
    options.pageDirectory = dir / "page";
    ASSERT_EQ(runCatalogCommand(options, context), 0);
    // A first run gives the real name of a picture in use, which cannot be written down beforehand
    // in the table of cases.
    const std::string used = drawn[0].pictureName;
    struct Case {
        std::string link;  // in the page's folder
        bool folder;       // the link points to a folder
    };
    // The links stand where the page writes, where it looks for pictures, and at names it would
    // otherwise only clear away as leftovers.
    const std::vector<Case> cases = {
        {"labels", true},
        {"index.html", false},
        {"labels/" + used, false},
        {"labels/label-0123456789abcdef.svg", false},
        {"labels/label-0123456789abcdef.png", false},
        {"labels/.label-0123456789abcdef.png.prn", false},
        {"data", true},
        {"data/disks-0.js", false},
        {"data/names-0.js", false},
        {"data/.disks-0.js.4242.part", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Each case starts from empty folders, so nothing from the case before can decide the
        // result.
        fs::remove_all(dir / "page");
        fs::remove_all(dir / "elsewhere");
        fs::create_directories(dir / "page/labels");
        fs::create_directories(dir / "page/data");
        fs::create_directories(dir / "elsewhere");
        const std::string victim = dir / "elsewhere/label-0000000000000000.png";
        test::writeFile(victim, "precious");
        // The second file has the name of a picture in use. With labels linked to this folder, a
        // run that followed the link would come upon it.
        test::writeFile(dir / ("elsewhere/" + used), "precious too");
        // A link cannot be created over an existing folder; the folder just made is empty, so
        // remove can take it away.
        if (c.folder) fs::remove(dir / ("page/" + c.link));
        plantLink(c.folder ? dir / "elsewhere" : victim, dir / ("page/" + c.link));
        errors.str("");
        drawn.clear();
        EXPECT_EQ(runCatalogCommand(options, context), 2);
        EXPECT_NE(errors.str().find(dir / ("page/" + c.link) + " is a symbolic link"),
                  std::string::npos)
            << errors.str();
        EXPECT_TRUE(drawn.empty());
        EXPECT_EQ(test::readFile(victim), "precious");
        EXPECT_EQ(test::readFile(dir / ("elsewhere/" + used)), "precious too");
        // Still just the two files: nothing new was written through the link either.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "elsewhere"),
                                fs::directory_iterator()),
                  2);
        // In the case of index.html the link itself is there and counts as existing, since its
        // target exists. In the others there must be no page at all.
        EXPECT_FALSE(fs::exists(dir / "page/index.html") &&
                     !fs::is_symlink(dir / "page/index.html"));
    }
}

// What a run stopped half way left is taken away by the next, and a picture that is empty or
// cut short is drawn again.
TEST_F(CatalogCommands, APageMadeAgainRemovesTheLeftoversAndDrawsBrokenPicturesAgain) {
    fill();
    test::writeFile(dir / "QUILLMRK.CFG", test::configFile({.size = "3"}));
    CatalogOptions options;
    options.pageDirectory = dir / "page";
    ASSERT_EQ(runCatalogCommand(options, context), 0);
    // A copy, because the names are needed after drawn is cleared.
    const std::vector<LabelPicture> first = drawn;
    ASSERT_EQ(first.size(), 3u);
    const std::string png = pictureOf(first[1]);
    test::writeFile(dir / ("page/labels/" + first[0].pictureName), "");
    // Five bytes less leave the closing tag as "</", so the file has content but is not a whole
    // SVG.
    test::writeFile(dir / ("page/labels/" + first[1].pictureName), png.substr(0, png.size() - 5));
    // Besides unfinished files there are finished-looking ones: with ids 1 to 3 there is only
    // chunk 0, so disks-7.js and names-7.js belong to nothing.
    for (const char* left : {"labels/.label-00000000000000aa.png.prn",
                             "labels/.label-00000000000000bb.png.prn",
                             "labels/label-00000000000000cc.png.part", "labels/label-cc.png.part-4242",
                             "labels/label-00000000000000dd.svg.part-4242",
                             "data/.disks-0.js.4242.part", "data/.names-3.js.77.part",
                             "data/disks-7.js", "data/names-7.js",
                             ".index.html.4242.part"})
        test::writeFile(dir / ("page/" + std::string(left)), "left by a run that was stopped");
    drawn.clear();
    EXPECT_EQ(runCatalogCommand(options, context), 0) << errors.str();
    // The third picture was whole and is used as it is.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].pictureName, first[0].pictureName);
    EXPECT_EQ(drawn[1].pictureName, first[1].pictureName);
    EXPECT_EQ(pictureOf(first[1]), png);
    EXPECT_EQ(pictures(), (std::set<std::string>{first[0].pictureName, first[1].pictureName,
                                                 first[2].pictureName}));
    EXPECT_FALSE(fs::exists(dir / "page/.index.html.4242.part"));
    EXPECT_EQ(dataFiles(), (std::set<std::string>{"disks-0.js", "names-0.js"}));
}

// Made again after one disk was read again: its picture alone is drawn, the data files of its
// chunks alone are written again (the others are left as they are, not even replaced by the
// same bytes), and a file of the user's own in data/ stays. Chunks of 10 disks, of 50 in the
// index: disks 1 to 120 in 13 and 3.
TEST_F(CatalogCommands, APageMadeAgainRewritesOnlyTheDataThatChanged) {
    test::writeFile(dir / "QUILLMRK.CFG", test::configFile());
    {
        // The block ends the connection before the page is made.
        CollectionDatabase db(database);
        for (int k = 1; k <= 120; ++k) {
            const std::string n = std::to_string(k);
            db.recordRead({"disks/d" + n + ".img", "DISK" + n, static_cast<std::uint32_t>(k),
                           "12/20/2026", 1457664, 1024, {entry("FILE" + n + ".TXT", k)}},
                          "2026-12-20 10:00:00");
        }
    }
    const PageChunking chunking{10, 50};
    auto makePage = [&] {
        CollectionDatabase db(database, false);
        // The page writer is called directly, because a small chunk size can be given here. With
        // the chunks of the command, these disks would not spread over so many files.
        return writeCatalogPage(dir / "page", db, context, chunking);
    };
    ASSERT_EQ(makePage(), 0) << errors.str();
    EXPECT_EQ(drawn.size(), 120u);
    std::set<std::string> expected = {"names-0.js", "names-1.js", "names-2.js"};
    // The chunk is the id divided by the chunk size: ids 1 to 9 are in chunk 0, and 120 is alone
    // in chunk 12. For the names, 120 divided by 50 gives 2 as the last.
    for (int chunk = 0; chunk <= 12; ++chunk) expected.insert("disks-" + std::to_string(chunk) + ".js");
    EXPECT_EQ(dataFiles(), expected);
    EXPECT_NE(page().find("\"disksPerChunk\":10,\"disksPerNameChunk\":50,"), std::string::npos);
    EXPECT_NE(page().find("\"nameChunks\":[0,1,2]"), std::string::npos);
    test::writeFile(dir / "page/data/notes.txt", "mine");
    // A file replaced by a new one has another inode even if the bytes are the same, which
    // comparing contents would miss.
    auto inodes = [&] {
        std::map<std::string, ino_t> found;
        for (const std::string& name : dataFiles()) {
            struct stat st {};
            ::stat((dir / ("page/data/" + name)).c_str(), &st);
            found[name] = st.st_ino;
        }
        return found;
    };
    const std::map<std::string, ino_t> before = inodes();
    {
        CollectionDatabase db(database);
        // The same image, label and serial number, so the disk keeps its id 110 and gets a second
        // file.
        db.recordRead({"disks/d110.img", "DISK110", 110u, "12/21/2026", 1457664, 512,
                       {entry("FILE110.TXT", 110), entry("NEW.TXT", 1)}},
                      "2026-12-21 10:00:00");
    }
    drawn.clear();
    ASSERT_EQ(makePage(), 0) << errors.str();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].labelSet.find("NEW.TXT"), std::string::npos);
    const std::map<std::string, ino_t> after = inodes();
    for (const auto& [name, inode] : before) {
        // 110 divided by 10 is 11 and divided by 50 is 2, which gives the two files that must be
        // new. The user's notes.txt is among the names too and must keep its inode.
        const bool changed = name == "disks-11.js" || name == "names-2.js";
        EXPECT_EQ(after.at(name) != inode, changed) << name;
    }
    EXPECT_NE(test::readFile(dir / "page/data/names-2.js").find("\\nnew.txt\\n"),
              std::string::npos);
    EXPECT_NE(test::readFile(dir / "page/data/disks-11.js").find("\"NEW.TXT\""),
              std::string::npos);
    // Disk 110 now has the latest Read. The others were read at the same time, and among those the
    // higher id comes first.
    EXPECT_NE(page().find("\"order\":[110,120,119,"), std::string::npos);
    // The picture of the label as it was is no longer used.
    EXPECT_EQ(pictures().size(), 120u);
}

// The page made a few disks at a time is the page made at once: the same data files and page,
// each picture drawn once, even one that two disks of different rounds share.
TEST_F(CatalogCommands, APageMadeInRoundsIsThePageMadeAtOnce) {
    test::writeFile(dir / "QUILLMRK.CFG", test::configFile());
    {
        CollectionDatabase db(database);
        for (int k = 1; k <= 120; ++k) {
            // Disks 5 and 95 alike but for their serial numbers: one label, one picture.
            const std::string n = std::to_string(k == 95 ? 5 : k);
            // Both the image name and the contents use n, so disk 95 repeats those of disk 5; only
            // the serial number still uses k.
            db.recordRead({"disks/d" + n + ".img", "DISK" + n, static_cast<std::uint32_t>(k),
                           "12/20/2026", 1457664, 1024, {entry("FILE" + n + ".TXT", std::stoi(n))}},
                          "2026-12-20 10:00:00");
        }
    }
    auto makePage = [&](std::size_t disksPerRound) {
        // The folder is emptied first, otherwise the second run would find its pictures ready and
        // draw none.
        fs::remove_all(dir / "page");
        drawn.clear();
        CollectionDatabase db(database, false);
        EXPECT_EQ(writeCatalogPage(dir / "page", db, context, {10, 50, disksPerRound}), 0);
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir.path / "page"))
            if (e.is_regular_file())
                files[fs::relative(e.path(), dir.path).string()] = test::readFile(e.path().string());
        return files;
    };
    const auto atOnce = makePage(1000);
    EXPECT_EQ(drawn.size(), 119u);
    const auto inRounds = makePage(1);  // a round for every 50 disks
    EXPECT_EQ(drawn.size(), 119u);
    // 119 pictures, 3 files of names, 13 files of disks and the page itself.
    EXPECT_EQ(atOnce.size(), 119u + 3 + 13 + 1);
    // A plain comparison, so that a difference does not print every file in full.
    EXPECT_TRUE(atOnce == inRounds);
}

// A root directory of more entries than the catalog's rows: the card lists them all, and a
// label drawn as it would print carries the rows alone, as the Read would have put them.
TEST_F(CatalogCommands, ADiskWithEntriesPastTheRowsShowsThemAllAndItsLabelTheRowsOnly) {
    {
        CollectionDatabase db(database);
        CollectionDisk big{"disks/big.img", "BIG", 9, "12/21/2026", 16'000'000, 1024,
                           {entry("A.TXT", 1), entry("B.TXT", 2), entry("C.TXT", 3),
                            entry("Y.TXT", 4), entry("Z.TXT", 5)}};
        // The flag marks the last two of the five entries as past the rows; it is stored with the
        // Read and decides both what the label leaves out and the state on the page.
        big.entries[3].pastRows = big.entries[4].pastRows = true;
        db.recordRead(big, "2026-12-21 10:00:00");
    }
    test::writeFile(dir / "QUILLMRK.CFG", test::configFile());
    CatalogOptions options;
    options.pageDirectory = dir / "page";
    EXPECT_EQ(runCatalogCommand(options, context), 0) << errors.str();
    ASSERT_EQ(drawn.size(), 1u);
    const std::string label = drawn[0].labelSet;
    EXPECT_NE(label.find("C.TXT"), std::string::npos);
    EXPECT_EQ(label.find("Y.TXT"), std::string::npos);
    // The label's own count covers its three rows, not the five entries of the disk.
    EXPECT_NE(label.find("Files:   3"), std::string::npos);
    const std::string data = disksData();
    EXPECT_NE(data.find("\"name\":[\"A.TXT\",\"B.TXT\",\"C.TXT\",\"Y.TXT\",\"Z.TXT\"]"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("\"state\":[\"\",\"\",\"\",\"pastRows\",\"pastRows\"]"), std::string::npos);
    // The card and the heading count all five entries, unlike the label.
    EXPECT_NE(data.find("\"entries\":5,"), std::string::npos);
    EXPECT_NE(page().find("1 disk, 5 entries"), std::string::npos);
}

TEST(CatalogPage, TheHeadingsTextsAreEscaped) {
    PageIndex index;
    index.order = {7};
    index.nameChunks = {0};
    const std::string html = catalogPage(index, {"/x/<script>alert(1)</script>&\"'.db", "now"});
    // The search includes the word alert, because the page has script tags of its own.
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    // The path holds each of the five characters that HTML needs escaped: both angle brackets, the
    // ampersand and the two kinds of quotes.
    EXPECT_NE(html.find("/x/&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;.db"),
              std::string::npos);
}

}  // namespace
}  // namespace qm
