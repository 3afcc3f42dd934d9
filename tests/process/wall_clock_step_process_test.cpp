// The real door with its wall clock stepped two hours forward or back in the middle of a
// session, as an NTP correction, a resumed virtual machine or a sysop setting the date steps it.
// libfaketime, preloaded into the door, moves time() and the realtime clock by what a file of
// the test's says, read afresh at every call, and leaves the monotonic clock true. The
// inactivity timeout and the time limit end the session on time, never early, and the minutes
// written back to DOOR.SYS are the minutes the caller really has left.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A DOOR.SYS for a remote ANSI caller with `minutes` left (lines 18 and 19: seconds, minutes).
std::string door_sys(int minutes) {
    std::string text = sample_door_sys();
    const std::string usual = "\r\n3600\r\n60\r\n";
    text.replace(text.find(usual), usual.size(),
                 "\r\n" + std::to_string(minutes * 60) + "\r\n" + std::to_string(minutes) + "\r\n");
    return text;
}

// DOOR.SYS line `number` (1-based), without its line end.
std::string line_of(const std::string &text, int number) {
    size_t at = 0;
    for (int line = 1; line < number; ++line) {
        at = text.find('\n', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    size_t end = text.find_first_of("\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The door under libfaketime, whose offset the test changes by rewriting a file.
class SteppedDoor {
  public:
    SteppedDoor(const TempDirectory &dir) : rc_(dir.file("faketime.rc")) { set_offset("+0"); }
    DoorProcess::Options options(const TempDirectory &dir) const {
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
#ifdef JX_FAKETIME_LIBRARY
        options.environment = {std::string("LD_PRELOAD=") + JX_FAKETIME_LIBRARY,
                               "FAKETIME_TIMESTAMP_FILE=" + rc_, "FAKETIME_NO_CACHE=1",
                               "FAKETIME_DONT_FAKE_MONOTONIC=1"};
#endif
        return options;
    }
    // "+2h", "-2h": the offset of the door's wall clock from the true time, from now on.
    void set_offset(const std::string &offset) const {
        std::ofstream out(rc_, std::ios::trunc);
        out << offset << "\n";
    }

  private:
    std::string rc_;
};

class WallClockStepped : public testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
#ifndef JX_FAKETIME_LIBRARY
        GTEST_SKIP() << "libfaketime is not preloaded in this build (sanitizers)";
#else
        ASSERT_STRNE(JX_FAKETIME_LIBRARY, "") << "libfaketime missing: install Debian's faketime";
#endif
    }
};

// No key for 15 seconds ends the session, however the wall clock moved meanwhile: the warning
// comes 5 seconds before, the end no sooner than 15 seconds after the last key, and DOOR.SYS
// gets the caller's 60 minutes back, none charged.
TEST_P(WallClockStepped, InactivityEndsTheSessionOnTime) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "InactivityTimeout 15\n");
    dir.write("DOOR.SYS", door_sys(60));
    SteppedDoor stepped(dir);
    DoorProcess door(stepped.options(dir));
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX)) << door.output();

    // The caller's last key: "?" draws the menu again. The wall clock steps once the door
    // has taken it.
    size_t mark = door.output().size();
    door.send("?");
    const int64_t key_ms = now_ms();
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX, 10000, mark)) << door.output().substr(mark);
    mark = door.output().size();
    stepped.set_offset(GetParam());

    const bool warned =
        door.wait_for_visible("WARNING: Inactivity timeout in 10 seconds", 30000, mark);
    const int64_t warned_ms = now_ms() - key_ms;
    const int code = door.wait_exit(30000);
    const int64_t ended_ms = now_ms() - key_ms;
    EXPECT_TRUE(warned) << visible_text(door.output().substr(mark));
    EXPECT_GE(warned_ms, 5000);
    EXPECT_EQ(code, 4);
    EXPECT_GE(ended_ms, 15000);
    EXPECT_LE(ended_ms, 25000);
    EXPECT_NE(dir.read("JXV30.LOG")
                  .find("] User keyboard inactivity time limit exceeded, exiting door\n"),
              std::string::npos)
        << dir.read("JXV30.LOG");
    const std::string written = dir.read("DOOR.SYS");
    EXPECT_EQ(line_of(written, 18), "3600") << written;
    EXPECT_EQ(line_of(written, 19), "60") << written;
}

// A caller with one minute left is out after that minute of real time, however the wall clock
// moved meanwhile, and DOOR.SYS gets no minute back.
TEST_P(WallClockStepped, TimeLimitEndsTheSessionOnTime) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "");
    dir.write("DOOR.SYS", door_sys(1));
    SteppedDoor stepped(dir);
    const int64_t started_ms = now_ms();
    DoorProcess door(stepped.options(dir));
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX)) << door.output();
    const size_t mark = door.output().size();
    stepped.set_offset(GetParam());

    const int code = door.wait_exit(75000);
    const int64_t ended_ms = now_ms() - started_ms;
    EXPECT_EQ(code, 3);
    EXPECT_GE(ended_ms, 59000);
    EXPECT_LE(ended_ms, 70000);
    EXPECT_NE(visible_text(door.output().substr(mark))
                  .find("Sorry, you have used up of your time for this session."),
              std::string::npos)
        << door.output().substr(mark);
    const std::string written = dir.read("DOOR.SYS");
    EXPECT_EQ(line_of(written, 18), "0") << written;
    EXPECT_EQ(line_of(written, 19), "0") << written;
}

INSTANTIATE_TEST_SUITE_P(Steps, WallClockStepped, testing::Values("+2h", "-2h"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[0] == '+' ? "Forward" : "Back") +
                                    "TwoHours";
                         });

} // namespace
