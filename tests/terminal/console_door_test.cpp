// The door in local mode on a real terminal: JXVoTe runs inside tmux (a private server), the
// test types the sysop's keys with send-keys and reads the screen with capture-pane: the login
// frame, the status pages behind F1, F9 and F10, and the time and keyboard keys.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/harness/process_harness.h"
#include "tests/harness/tmux_pane.h"

namespace {

class DoorOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
        std::string door = built_program("JXVoTe");
        ASSERT_EQ(access(door.c_str(), X_OK), 0) << door << " has not been built";
        std::ifstream sample(std::string(JX_SOURCE_DIR) + "/sample/JXV30.CFG");
        std::ofstream config(directory.file("JXV30.CFG"));
        config << sample.rdbuf();
        config.close();
        pane = std::make_unique<TmuxPane>("cd " + directory.path() +
                                          " && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + door +
                                          " JXV30.CFG -local; echo DOOR-EXIT=$?; sleep 30");
        ASSERT_TRUE(pane->started());
    }

    std::string row(int number) { return pane->row(number); }
    // Waits, a bounded while, for the screen to show what `done` looks for.
    bool wait_for(const std::function<bool(const std::vector<std::string> &)> &done) {
        return pane->wait_for(done);
    }
    bool wait_for_text(int number, const std::string &text) {
        return pane->wait_for_row(number, text);
    }
    void keys(const std::string &names) { ASSERT_TRUE(pane->keys(names)); }
    std::string dump() { return pane->dump(); }

    TempDirectory directory; // goes after the pane, whose program runs in it
    std::unique_ptr<TmuxPane> pane;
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
