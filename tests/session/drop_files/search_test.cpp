// Finding the drop file: the candidate names, paths, the letter-case match, the newest-file rule
// with its margin, the DORINFO precedence and the order of the directories searched.
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/drop_files.h"
#include "tests/session/drop_files/bbs_fixtures.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

// Nodes 1 to 9 put their digit in the name, and 10 to 35 a letter, so 12 is two past "A" and gives
// DORINFOC.DEF. Any number outside 1 to 35 falls back to DORINFO1.DEF; the cases take both edges,
// 0 and 36, and the largest 16-bit value.
TEST(DropFileNames, NodeDorinfoName) {
    const std::pair<unsigned, const char *> cases[] = {
        {1, "DORINFO1.DEF"},  {3, "DORINFO3.DEF"},     {9, "DORINFO9.DEF"},  {10, "DORINFOA.DEF"},
        {12, "DORINFOC.DEF"}, {35, "DORINFOZ.DEF"},    {36, "DORINFO1.DEF"}, {40, "DORINFO1.DEF"},
        {0, "DORINFO1.DEF"},  {65535, "DORINFO1.DEF"},
    };
    for (const auto &c : cases) {
        // Twelve characters of an 8.3 name plus the terminating NUL.
        char name[13];
        dorinfo_name(c.first, name);
        EXPECT_STREQ(name, c.second) << c.first;
    }
}

// The position in this list matters as much as the names: find_drop_file returns an index into it,
// and later tests compare that index with plain numbers and with the CANDIDATE_ constants.
TEST(DropFileNames, CandidateListOrder) {
    char dorinfo[13];
    const char *names[DROP_FILE_CANDIDATE_COUNT];
    // Node 12 makes the two DORINFO slots differ: its own name is at index 1, the general
    // DORINFO1.DEF at index 2.
    drop_file_candidates(12, dorinfo, names);
    const char *expected[] = {"EXITINFO.BBS", "DORINFOC.DEF", "DORINFO1.DEF", "CHAIN.TXT",
                              "SFDOORS.DAT",  "DOOR.SYS",     "CALLINFO.BBS", "SFMAIN.DAT",
                              "SFFILE.DAT",   "SFMESS.DAT",   "SFSYSOP.DAT",  "DOOR32.SYS"};
    for (int i = 0; i < DROP_FILE_CANDIDATE_COUNT; ++i)
        EXPECT_STREQ(names[i], expected[i]) << i;
}

// The limit counts characters without the terminating NUL: "/ab/cd" is six long and passes with a
// limit of 6. A separator is added only when the directory is not empty and does not already end
// in one.
TEST(DropFilePaths, MakePath) {
    struct Case {
        const char *directory, *name;
        size_t limit;
        bool ok;
        const char *result;
    } cases[] = {
        {"/bbs/node1", "DOOR.SYS", 160, true, "/bbs/node1/DOOR.SYS"},
        {"/bbs/node1/", "DOOR.SYS", 160, true, "/bbs/node1/DOOR.SYS"},
        {"", "DOOR.SYS", 160, true, "DOOR.SYS"},
        {"/", "DOOR.SYS", 160, true, "/DOOR.SYS"},
        {"/ab", "cd", 6, true, "/ab/cd"},      // exactly the limit
        {"/ab", "cde", 6, false, "unchanged"}, // one over: refused
    };
    for (const Case &c : cases) {
        // The preset text shows that a refused call leaves the output as it was, instead of
        // storing a cut-off path.
        char out[200] = "unchanged";
        EXPECT_EQ(make_path(out, c.directory, c.name, c.limit), c.ok) << c.directory << c.name;
        EXPECT_STREQ(out, c.result) << c.directory << c.name;
    }
}

// A text shorter than the ending must fail, as "SYS" does against "DOOR.SYS". The "door32.sys"
// case fails because its last eight characters are "or32.sys".
TEST(DropFilePaths, EndsWithIgnoresCase) {
    EXPECT_TRUE(ends_with("/bbs/door.sys", "DOOR.SYS"));
    EXPECT_TRUE(ends_with("DOOR.SYS", "door.sys"));
    EXPECT_FALSE(ends_with("/bbs/door32.sys", "DOOR.SYS"));
    EXPECT_FALSE(ends_with("SYS", "DOOR.SYS"));
    EXPECT_TRUE(ends_with("anything", ""));
}

// The date fills the upper 16 bits and the time the lower 16, so for dates from 1980 on a later
// time never packs to a smaller number.
TEST(DropFileDates, PacksLocalTimeAsDosDateAndTime) {
    time_t when = local_time(13, 45, 31);
    uint32_t packed = dos_date_time(when);
    // Years count from 1980: 44 << 9 is 22528, March adds 3 << 5 = 96 and the day 14, giving
    // 22638.
    EXPECT_EQ(packed >> 16, static_cast<uint32_t>((2024 - 1980) << 9 | 3 << 5 | 14));
    // Second 31 is stored as 15, so the odd second is lost. The whole is 26624 + 1440 + 15 =
    // 28079.
    EXPECT_EQ(packed & 0xFFFF, static_cast<uint32_t>(13 << 11 | 45 << 5 | 15)); // 2-second units
    // Year 0, month 1, day 1 is 1 January 1980, the earliest date the format can hold.
    EXPECT_EQ(dos_date_time(0) >> 16, static_cast<uint32_t>(1 << 5 | 1)); // before 1980: clamped
}

class DropFileSearch : public DropFileTest {};

// Being able to open a path is not enough: a directory must be refused too, as must an empty name.
TEST_F(DropFileSearch, FileReadable) {
    write_file(path("file"), "x");
    EXPECT_TRUE(file_readable(path("file").c_str()));
    EXPECT_FALSE(file_readable(dir_.c_str()));
    EXPECT_FALSE(file_readable("/"));
    EXPECT_FALSE(file_readable(path("missing").c_str()));
    EXPECT_FALSE(file_readable(""));
    if (geteuid() != 0) { // root reads anything
        chmod(path("file").c_str(), 0);
        EXPECT_FALSE(file_readable(path("file").c_str()));
    }
}

// The candidate name is upper case but the file is lower case. The path returned has the spelling
// on disk, which a case-sensitive file system needs to open it.
TEST_F(DropFileSearch, MatchesAnyLetterCaseAndReportsTheNameFound) {
    write_file(path("door.sys"), "x");
    const char *names[] = {"DOOR.SYS"};
    char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];
    EXPECT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_STREQ(full, "door.sys"); // current directory: no directory part
    EXPECT_STREQ(directory, "");
}

// The margin is counted in the 2-second units of the packed time, and a later candidate has to
// exceed it, not just reach it.
TEST_F(DropFileSearch, NewestWinsBeyondTheMarginListOrderWithinIt) {
    // Two candidates: [0] A.TXT, [1] B.TXT. Seconds of B after A, and who wins.
    const std::pair<int, int> cases[] = {
        {0, 0},  // same time: list order
        {20, 0}, // 20 seconds = 10 units: not more than the margin
        {22, 1}, // 11 units: newer wins
        {-30, 0},
    };
    const char *names[] = {"A.TXT", "B.TXT"};
    for (const auto &c : cases) {
        write_file(path("A.TXT"), "a");
        write_file(path("B.TXT"), "b");
        // An even second loses nothing in packing, and starting at 4 keeps the +22 case inside one
        // minute: second 4 is unit 2, second 26 is unit 13, a difference of exactly 11.
        time_t base = local_time(10, 0, 4);
        // Times are set after both writes, since writing a file would replace its time with the
        // present one.
        set_mtime(path("A.TXT"), base);
        set_mtime(path("B.TXT"), base + c.first);
        char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];
        EXPECT_EQ(find_drop_file(names, 2, full, directory), c.second) << c.first;
    }
}

// The two DORINFO names are an exception to the newest-file rule: two hours would be far beyond
// the margin, yet the node's own file at index 1 is kept.
TEST_F(DropFileSearch, NodeDorinfoIsNotDisplacedByDorinfo1) {
    write_file(path("DORINFO3.DEF"), "3");
    write_file(path("DORINFO1.DEF"), "1");
    set_mtime(path("DORINFO3.DEF"), local_time(9, 0, 0));
    set_mtime(path("DORINFO1.DEF"), local_time(11, 0, 0)); // much newer, still passed over
    char dorinfo[13];
    const char *names[DROP_FILE_CANDIDATE_COUNT];
    drop_file_candidates(3, dorinfo, names);
    char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];
    EXPECT_EQ(find_drop_file(names, DROP_FILE_CANDIDATE_COUNT, full, directory), 1);
    EXPECT_STREQ(full, "DORINFO3.DEF");

    // Without the node's file, DORINFO1.DEF is found.
    drop_file_candidates(4, dorinfo, names);
    // DORINFO3.DEF is still there, but it is not a candidate for node 4, whose own name is
    // DORINFO4.DEF. That leaves DORINFO1.DEF at index 2.
    EXPECT_EQ(find_drop_file(names, DROP_FILE_CANDIDATE_COUNT, full, directory), 2);
}

// Five minutes is 300 seconds against a margin of 20, so even the last candidate, index 11,
// overtakes one listed before it.
TEST_F(DropFileSearch, NewerFileLaterInTheListWins) {
    write_file(path("CHAIN.TXT"), "c");
    write_file(path("door32.sys"), "d");
    set_mtime(path("CHAIN.TXT"), local_time(9, 0, 0));
    set_mtime(path("door32.sys"), local_time(9, 5, 0));
    char dorinfo[13];
    const char *names[DROP_FILE_CANDIDATE_COUNT];
    drop_file_candidates(1, dorinfo, names);
    char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];
    EXPECT_EQ(find_drop_file(names, DROP_FILE_CANDIDATE_COUNT, full, directory), 11);
    EXPECT_STREQ(full, "door32.sys");
}

// The order is the configured directory, the current one, then those named by RA and BBS. The
// files are added from the last place to the first, so each new file must take over from the one
// found before.
TEST_F(DropFileSearch, DirectoriesInOrderFirstHitStops) {
    std::string setting = subdirectory("setting"), ra = subdirectory("ra"),
                bbs = subdirectory("bbs"), sub = subdirectory("sub");
    setenv("RA", ra.c_str(), 1);
    setenv("BBS", bbs.c_str(), 1);
    // The trailing slash is deliberate, to check below how the path is joined and what is reported
    // as the directory.
    copy_text(door_control.drop_file_path, (setting + "/").c_str());
    const char *names[] = {"DOOR.SYS"};
    char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];

    // With no match in any directory the result is -1, which cannot be mistaken for index 0.
    EXPECT_EQ(find_drop_file(names, 1, full, directory), -1); // nowhere yet

    write_file(bbs + "/DOOR.SYS", "bbs");
    ASSERT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_EQ(std::string(full), bbs + "/DOOR.SYS");
    EXPECT_EQ(std::string(directory), bbs);

    write_file(ra + "/DOOR.SYS", "ra");
    ASSERT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_EQ(std::string(full), ra + "/DOOR.SYS");

    write_file(path("DOOR.SYS"), "cwd");
    ASSERT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_STREQ(full, "DOOR.SYS");

    write_file(setting + "/Door.Sys", "setting");
    ASSERT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_EQ(std::string(full), setting + "/Door.Sys"); // no doubled "/"
    // The directory comes back as it was configured, slash included, while the full path has just
    // one separator.
    EXPECT_EQ(std::string(directory), setting + "/");

    // A directory is never a drop file, whatever its name.
    std::filesystem::remove(setting + "/Door.Sys");
    // The name matches exactly in the first directory searched, yet the search passes over it and
    // goes on to the file in the current directory.
    std::filesystem::create_directory(setting + "/DOOR.SYS");
    ASSERT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_STREQ(full, "DOOR.SYS");
    (void)sub;
}

// Equal times leave only the spelling to decide, so the result does not depend on the order in
// which the directory lists its entries. The test needs a file system that keeps the two names
// apart.
TEST_F(DropFileSearch, ExactSpellingChosenAmongCaseVariants) {
    write_file(path("door.sys"), "lower");
    write_file(path("DOOR.SYS"), "upper");
    time_t when = local_time(8, 0, 0);
    set_mtime(path("door.sys"), when);
    set_mtime(path("DOOR.SYS"), when);
    const char *names[] = {"DOOR.SYS"};
    char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];
    EXPECT_EQ(find_drop_file(names, 1, full, directory), 0);
    EXPECT_STREQ(full, "DOOR.SYS");
}

// BBSes that write every drop file they know at once, all in one second: -D <dir> takes the
// fullest, DOOR.SYS of 52 lines, reads the caller's alias from it and writes it back.
TEST_F(DropFileSearch, SeveralFormatsOfOneSecondGiveTheFullest) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *bbs;
        Files files;
    } cases[] = {
        {"WWIV", bbs_fixtures::wwiv_files()},
        {"Envy", bbs_fixtures::envy_files()},
        {"Magicka", bbs_fixtures::magicka_files()},
    };
    for (const auto &c : cases) {
        // Clears what the previous BBS left behind, such as its path and the 45 minutes set before
        // writing back.
        door_control_reset();
        std::string node_dir = subdirectory(std::string("temp-") + c.bbs);
        time_t when = local_time(20, 39, 16);
        for (const auto &file : c.files) {
            write_file(node_dir + "/" + file.first, file.second);
            set_mtime(node_dir + "/" + file.first, when);
        }
        copy_text(door_control.drop_file_path, node_dir.c_str());
        door_control.node = 1;
        ASSERT_TRUE(read_drop_file()) << c.bbs;
        EXPECT_EQ(std::string(drop_file_read_path()), node_dir + "/door.sys") << c.bbs;
        EXPECT_EQ(door_control.drop_file_type, DROP_DOOR_SYS_52) << c.bbs;
        EXPECT_STREQ(door_control.user_name, "Samuel Sysop") << c.bbs;
        EXPECT_STREQ(door_control.user_alias, "Sysop Sam") << c.bbs;
        EXPECT_EQ(door_control.user_time_left, 60) << c.bbs;
        // A value other than the 60 just read, so that the write can be seen in the file.
        door_control.user_time_left = 45;
        write_drop_file_back(false, 0);
        const std::string written = read_file(node_dir + "/door.sys");
        // Line ends must survive the rewrite: the Envy case expects CR LF when door.sys is its
        // first file, the others a bare LF.
        const std::string end = c.files[0].first == "door.sys" && c.bbs[0] == 'E' ? "\r\n" : "\n";
        // The time left is on two adjacent lines, seconds and then minutes: 45 * 60 = 2700.
        EXPECT_NE(written.find(end + "2700" + end + "45" + end), std::string::npos) << c.bbs;
        // Counting LF works for both kinds of line end, and shows that the rewrite neither dropped
        // nor added a line.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 52) << c.bbs;
    }
}

// The order within the margin, fullest first; a file newer by more than the margin still wins
// whatever its kind; a DOOR.SYS of the short form comes after everything else.
TEST_F(DropFileSearch, FullestWithinTheMarginNewestBeyondIt) {
    const std::string door_sys = bbs_fixtures::wwiv_door_sys();
    const std::string door32 = bbs_fixtures::wwiv_door32_sys();
    const std::string chain = bbs_fixtures::wwiv_chain_txt();
    const std::string dorinfo = bbs_fixtures::wwiv_dorinfo1_def();
    const std::string callinfo = bbs_fixtures::wwiv_callinfo_bbs();
    // Five lines only. Such a file is still accepted when alone, but loses to CALLINFO.BBS of the
    // same time.
    const std::string short_door_sys = "SAMUEL SYSOP\n1\n38400\n60\nG\n";
    const std::string exitinfo(476, '\0');
    struct File {
        const char *name;
        // Points at the strings above, which must outlive the table.
        const std::string *bytes;
        int seconds; // after the first
    };
    struct Case {
        std::vector<File> files;
        int expected;
    } cases[] = {
        {{{"door32.sys", &door32, 0}, {"door.sys", &door_sys, 0}}, CANDIDATE_DOOR_SYS},
        {{{"door32.sys", &door32, 0}, {"chain.txt", &chain, 0}}, CANDIDATE_DOOR32_SYS},
        {{{"dorinfo1.def", &dorinfo, 0}, {"chain.txt", &chain, 0}}, CANDIDATE_CHAIN_TXT},
        // On node 1 DORINFO1.DEF is the node's own DORINFO name.
        {{{"callinfo.bbs", &callinfo, 0}, {"dorinfo1.def", &dorinfo, 0}}, CANDIDATE_NODE_DORINFO},
        {{{"exitinfo.bbs", &exitinfo, 0}, {"door.sys", &door_sys, 0}}, CANDIDATE_EXITINFO},
        // Within the margin (20 seconds), the later one still waits its turn.
        {{{"dorinfo1.def", &dorinfo, 0}, {"door.sys", &door_sys, 18}}, CANDIDATE_DOOR_SYS},
        {{{"door.sys", &door_sys, 0}, {"dorinfo1.def", &dorinfo, 18}}, CANDIDATE_DOOR_SYS},
        // Beyond it, the newer file wins.
        {{{"door.sys", &door_sys, 0}, {"dorinfo1.def", &dorinfo, 60}}, CANDIDATE_NODE_DORINFO},
        {{{"door.sys", &door_sys, 0}, {"door32.sys", &door32, 60}}, CANDIDATE_DOOR32_SYS},
        // A short DOOR.SYS says the least.
        {{{"door.sys", &short_door_sys, 0}, {"callinfo.bbs", &callinfo, 0}}, CANDIDATE_CALLINFO},
        {{{"door.sys", &short_door_sys, 0}}, CANDIDATE_DOOR_SYS},
    };
    char dorinfo_name_buffer[13];
    const char *names[DROP_FILE_CANDIDATE_COUNT];
    // For node 1 both DORINFO slots hold DORINFO1.DEF, and the expected result is the node's slot,
    // the earlier one.
    drop_file_candidates(1, dorinfo_name_buffer, names);
    int number = 0;
    for (const Case &c : cases) {
        // A directory for each case keeps the files of earlier cases out of the search.
        std::string dir = subdirectory("case" + std::to_string(number++));
        time_t when = local_time(12, 0, 0);
        std::string listed;
        for (const File &f : c.files) {
            write_file(dir + "/" + f.name, *f.bytes);
            set_mtime(dir + "/" + f.name, when + f.seconds);
            listed += std::string(f.name) + "+" + std::to_string(f.seconds) + " ";
        }
        copy_text(door_control.drop_file_path, dir.c_str());
        char full[DROP_FILE_NAME_SIZE], directory[DROP_FILE_NAME_SIZE];
        // An offset of 18 seconds is 9 units, inside the margin of 10, so the kind of file
        // decides; 60 seconds is well beyond it, so the time decides.
        EXPECT_EQ(find_drop_file(names, DROP_FILE_CANDIDATE_COUNT, full, directory), c.expected)
            << listed;
    }
}

// A failed read leaves the type at DROP_NONE and the path an empty string, not a null pointer, so
// callers can print or compare it directly.
TEST_F(DropFileSearch, NoFileMeansReadFails) {
    door_control.node = 1;
    EXPECT_FALSE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_NONE);
    EXPECT_STREQ(drop_file_read_path(), "");
}

} // namespace
