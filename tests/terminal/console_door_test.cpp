// The door in local mode on a real terminal: JXVoTe runs inside tmux (a private server), the
// test types the sysop's keys with send-keys and reads the screen with capture-pane: the login
// frame, the status pages behind F1, F9 and F10, and the time and keyboard keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string run(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class DoorOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        door = std::string(JX_BINARY_DIR) + "/JXVoTe";
        ASSERT_EQ(access(door.c_str(), X_OK), 0) << door << " has not been built";
        char pattern[] = "/tmp/jx_door_tmux_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        std::ifstream sample(std::string(JX_SOURCE_DIR) + "/sample/JXV30.CFG");
        std::ofstream config(directory + "/JXV30.CFG");
        config << sample.rdbuf();
        socket = "jx_console_test_" + std::to_string(getpid());
        std::string command = "cd " + directory + " && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + door +
                              " JXV30.CFG -local; echo DOOR-EXIT=$?; sleep 30";
        ASSERT_EQ(system(("tmux -L " + socket +
                          " -f /dev/null new-session -d -s door -x 80 -y 25 '" + command + "'")
                             .c_str()),
                  0);
        started = true;
    }
    void TearDown() override {
        int status = 0;
        if (started)
            status |= system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
        if (!directory.empty()) status |= system(("rm -rf " + directory).c_str());
        (void)status;
    }

    std::vector<std::string> screen() {
        return lines_of(run("tmux -L " + socket + " capture-pane -p -t door"));
    }
    std::string row(int number) {
        std::vector<std::string> rows = screen();
        return number <= static_cast<int>(rows.size()) ? rows[number - 1] : "";
    }
    // Waits, a bounded while, for the screen to show what `done` looks for.
    bool wait_for(const std::function<bool(const std::vector<std::string> &)> &done) {
        for (int round = 0; round < 200; ++round) {
            if (done(screen())) return true;
            usleep(50 * 1000);
        }
        return false;
    }
    bool wait_for_text(int number, const std::string &text) {
        return wait_for([&](const std::vector<std::string> &rows) {
            return number <= static_cast<int>(rows.size()) &&
                   rows[number - 1].find(text) != std::string::npos;
        });
    }
    void keys(const std::string &names) {
        ASSERT_EQ(system(("tmux -L " + socket + " send-keys -t door " + names).c_str()), 0);
    }
    std::string dump() {
        std::string text;
        for (const std::string &line : screen())
            text += line + "\n";
        return text;
    }

    std::string door, directory, socket;
    bool started = false;
};

TEST_F(DoorOnTerminal, LoginFrameStatusPagesAndSysopKeys) {
    // Local mode without a name: the login frame, the sysop's name pre-filled.
    ASSERT_TRUE(wait_for_text(14, "Your name: Sysop\u2592\u2592")) << dump();
    EXPECT_NE(row(8).find("\u2553\u2500"), std::string::npos) << dump();
    keys("Enter");
    // The door's menu shows no status line (page 8).
    ASSERT_TRUE(wait_for_text(21, "(Q)")) << dump();
    EXPECT_EQ(row(24).find_first_not_of(' '), std::string::npos) << dump();

    keys("F1");
    ASSERT_TRUE(wait_for_text(24, "[Node: 1]")) << dump();
    EXPECT_EQ(row(24).rfind("Sysop of My Linux BBS at 0 BPS", 0), 0u) << dump();
    EXPECT_NE(row(25).find("Time: 60 mins"), std::string::npos) << dump();
    EXPECT_NE(row(25).find("[F9]=Help"), std::string::npos) << dump();

    keys("Up");
    EXPECT_TRUE(wait_for_text(25, "Time: 61 mins")) << dump();
    keys("M-k");
    EXPECT_TRUE(wait_for_text(24, "[Keyboard]")) << dump();
    keys("M-k");
    EXPECT_TRUE(wait_for([](const std::vector<std::string> &rows) {
        return rows.size() >= 24 && rows[23].find("[Keyboard]") == std::string::npos;
    })) << dump();
    keys("Down Down");
    EXPECT_TRUE(wait_for_text(25, "Time: 59 mins")) << dump();

    keys("F9");
    EXPECT_TRUE(wait_for_text(24, "Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off"))
        << dump();
    keys("F10");
    EXPECT_TRUE(wait_for([](const std::vector<std::string> &rows) {
        return rows.size() >= 25 && rows[23].find_first_not_of(' ') == std::string::npos &&
               rows[24].find_first_not_of(' ') == std::string::npos;
    })) << dump();

    keys("q");
    ASSERT_TRUE(wait_for([](const std::vector<std::string> &rows) {
        for (const std::string &line : rows)
            if (line.find("ENTER") != std::string::npos) return true;
        return false;
    })) << dump();
    keys("Enter");
    EXPECT_TRUE(wait_for([](const std::vector<std::string> &rows) {
        for (const std::string &line : rows)
            if (line.find("DOOR-EXIT=0") != std::string::npos) return true;
        return false;
    })) << dump();
}

} // namespace
