// The real door as three Linux BBSes start it, with the drop files they write (fixtures in
// tests/session/drop_files/bbs_fixtures.h): WWIV's six files of one second in the node's
// temporary directory and a STDIO chain on a pty, Envy's CR LF files on two nodes sharing one
// configuration file and one log; a UTF-8 caller in a CP437 session; and the reset, which needs
// no caller at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/process_harness.h"
#include "tests/session/drop_files/bbs_fixtures.h"

namespace {

// Writes a BBS's drop files into `dir`, all with the same modification time, as the BBS writes
// them for a chain.
void write_drop_files(const TempDirectory &dir, const std::string &sub,
                      const std::vector<std::pair<std::string, std::string>> &files) {
    const time_t when = time(nullptr) - 5;
    mkdir(dir.file(sub).c_str(), 0755);
    for (const auto &file : files) {
        const std::string path = dir.write(sub + "/" + file.first, file.second);
        struct timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text a terminal shows of the sysop's local screen drawn by ncurses: control sequences,
// character-set choices and other escapes left out.
std::string screen_text(const std::string &bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            text += bytes[i];
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E))
                ++i;
        } else if (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
            i += 2;
        } else {
            ++i;
        }
    }
    return text;
}

// Waits until the sysop's screen shows `text`.
bool screen_shows(DoorProcess &door, const std::string &text, int timeout_ms = 10000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        door.drain();
        if (screen_text(door.output()).find(text) != std::string::npos) return true;
        usleep(20 * 1000);
    }
    return false;
}

// The caller looks at the main menu and quits.
int quit(DoorProcess &door) {
    Caller caller{door};
    if (!caller.expect(MENU_BOX)) return -2;
    caller.type("Q");
    if (!caller.expect("Press [ENTER] to continue")) return -3;
    caller.type("\r");
    return door.wait_exit(10000);
}

// WWIV runs a STDIO chain with -N and -D naming the node's temporary directory, where its six
// files of one second lie. The door takes door.sys (52 lines), knows the caller by his alias
// with UseAlias Yes, and writes the 52 lines back with the minutes used.
TEST(BbsRecipes, WwivChainTakesDoorSysAndTheAlias) {
    TempDirectory dir;
    dir.write("jxv.cfg", "UseAlias Yes\n");
    write_drop_files(dir, "temp1", bbs_fixtures::wwiv_files());
    DoorProcess::Options options;
    options.arguments = {dir.file("jxv.cfg"), "-N", "1", "-D", dir.file("temp1")};
    options.directory = dir.path();
    DoorProcess door(options);
    ASSERT_EQ(quit(door), 0) << door.output();

    const std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("[1] Sysop Sam entering door\n"), std::string::npos) << log;
    const std::string users = dir.read("JXV30.US1");
    ASSERT_EQ(users.size(), 736u);
    EXPECT_EQ(users.substr(0, 10), std::string("Sysop Sam\0", 10));

    const std::vector<std::string> written = lines_of(dir.read("temp1/door.sys"));
    ASSERT_EQ(written.size(), 52u);
    std::vector<std::string> expected = bbs_fixtures::wwiv_door_sys_lines();
    EXPECT_EQ(written[0], "COM1");
    // Everything but the two time lines as WWIV wrote it.
    for (size_t i = 0; i < expected.size(); ++i)
        if (i != 17 && i != 18) {
            EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
        }
    EXPECT_EQ(std::stoi(written[18]) * 60, std::stoi(written[17]));
    EXPECT_LE(std::stoi(written[18]), 60);
    // WWIV never reads its other files back; the door leaves them as they were.
    EXPECT_EQ(dir.read("temp1/chain.txt"), bbs_fixtures::wwiv_chain_txt());
}

// Two nodes on one configuration file (-N gives the node) share one log: each event line
// carries its own node, whichever session's header it falls under.
TEST(BbsRecipes, TwoNodesInOneLogEachNameTheirNode) {
    TempDirectory dir;
    dir.write("jxv.cfg", "UseAlias No\n");
    for (int node : {1, 2}) {
        std::vector<std::string> lines = bbs_fixtures::envy_door_sys_lines(node);
        lines[9] = node == 1 ? "ANN ONE" : "BOB TWO";
        write_drop_files(dir, "node" + std::to_string(node),
                         {{"door.sys", bbs_fixtures::joined(lines, "\r\n")}});
    }
    auto start = [&dir](int node) {
        DoorProcess::Options options;
        const std::string n = std::to_string(node);
        options.arguments = {dir.file("jxv.cfg"), "-N", n, "-D",
                             dir.file("node" + n + "/door.sys")};
        options.directory = dir.path();
        return options;
    };
    DoorProcess one(start(1));
    DoorProcess two(start(2));
    Caller first{one}, second{two};
    ASSERT_TRUE(first.expect(MENU_BOX)) << one.output();
    ASSERT_TRUE(second.expect(MENU_BOX)) << two.output();
    // Node 2 leaves while node 1's session is still open.
    EXPECT_EQ(quit(two), 0);
    EXPECT_EQ(quit(one), 0);

    const std::vector<std::string> log = lines_of(dir.read("JXV30.LOG"));
    int events = 0;
    for (const std::string &line : log) {
        if (line.empty() || line[0] != '>') continue;
        ++events;
        // "> hh:mm:ss [n] text": the node follows the time.
        ASSERT_GT(line.size(), 14u) << line;
        const std::string node = line.substr(11, 3);
        EXPECT_TRUE(node == "[1]" || node == "[2]") << line;
        if (line.find("Ann One entering door") != std::string::npos) {
            EXPECT_EQ(node, "[1]");
        }
        if (line.find("Bob Two entering door") != std::string::npos) {
            EXPECT_EQ(node, "[2]");
        }
    }
    // Each session: entering, the vote count, the errorlevel.
    EXPECT_EQ(events, 6) << dir.read("JXV30.LOG");
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string()), 2); // one header each
}

// A UTF-8 caller behind a BBS that translates only the door's output (the default CP437
// session): "Café" is stored in CP437, as every other node shows it.
TEST(BbsRecipes, Utf8TypedInACp437SessionIsStoredAsCp437) {
    TempDirectory dir;
    dir.write("jxv.cfg", "\n");
    dir.write("door.sys", bbs_fixtures::envy_door_sys());
    DoorProcess::Options options;
    options.arguments = {dir.file("jxv.cfg"), "-D", dir.file("door.sys")};
    options.directory = dir.path();
    DoorProcess door(options);
    Caller caller{door};
    ASSERT_TRUE(caller.expect(MENU_BOX)) << door.output();
    caller.type("A");
    ASSERT_TRUE(caller.expect("Enter Your Question (blank line cancels)"));
    caller.type("Caf\xC3\xA9?\r");
    ASSERT_TRUE(caller.expect("Enter Possible Answers (blank line when done)"));
    caller.type("Oui\r\r");
    ASSERT_TRUE(caller.expect("Should voters be able to add their own options? (Y/n) "));
    caller.type("n");
    ASSERT_TRUE(caller.expect("Do you wish to save this new question? (Y/n) "));
    caller.type("y");
    ASSERT_TRUE(caller.expect(MENU_BOX));
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
    const std::string questions = dir.read("JXV30.QST");
    ASSERT_EQ(questions.size(), 1107u);
    EXPECT_EQ(questions.substr(0, 6), std::string("Caf\x82?\0", 6));
}

// The README's set-up: JxVcFg run in the data directory with every question answered by Enter
// writes a file that leaves the door its own defaults and what the BBS hands it. The log is
// JXV30.LOG, not DOOR.LOG, and the sysop is the one the drop file names: door.sys goes back with
// that name, not an empty line.
TEST(BbsRecipes, ConfigurationAnsweredWithEnterKeepsTheDoorsDefaults) {
    TempDirectory dir;
    write_drop_files(dir, "temp1", bbs_fixtures::wwiv_files());
    const CommandResult interview =
        run_command("cd '" + dir.path() + "' && yes '' | head -n 100 | " + built_program("JxVcFg"));
    ASSERT_EQ(interview.status, 0) << interview.output;
    ASSERT_TRUE(dir.exists("jxv.cfg"));

    DoorProcess::Options options;
    options.arguments = {dir.file("jxv.cfg"), "-N", "1", "-D", dir.file("temp1")};
    options.directory = dir.path();
    DoorProcess session(options);
    ASSERT_EQ(quit(session), 0) << session.output();
    EXPECT_NE(dir.read("JXV30.LOG").find("[1] Samuel Sysop entering door\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("DOOR.LOG"));
    // The sysop's name goes back into door.sys as the BBS wrote it.
    const std::vector<std::string> written = lines_of(dir.read("temp1/door.sys"));
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[34], "The New Sysop");
}

// The reset needs no caller and no drop file: started by hand in the data directory it asks its
// question, and Y removes the data files.
TEST(BbsRecipes, ResetWithoutADropFileAsksItsQuestion) {
    TempDirectory dir;
    dir.write("JXV30.QST", std::string(1107, '\0'));
    dir.write("JXV30.US1", std::string(736, '\0'));
    DoorProcess::Options options;
    options.arguments = {"-reset"};
    options.directory = dir.path();
    DoorProcess door(options);
    // The sysop's terminal, drawn by the local console.
    ASSERT_TRUE(screen_shows(door, "Are you sure you want to reset the door?")) << door.output();
    door.send("y");
    ASSERT_TRUE(screen_shows(door, "Press [ENTER] to continue"));
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 3);
    EXPECT_FALSE(dir.exists("JXV30.QST"));
    EXPECT_FALSE(dir.exists("JXV30.US1"));
}

} // namespace
