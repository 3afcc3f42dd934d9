// A caller who stops reading never holds the node. The caller asks for the main menu again and
// again and reads none of it, so the line fills up and the door's output waits for room, and
// so does the inactivity warning that supervision sends meanwhile. The inactivity timeout, a
// SIGTERM and a SIGHUP from the BBS each still end the real door in order: the right exit
// code, the drop file written back, the log's last line written.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utime.h>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

std::string door_sys() {
    std::vector<std::string> lines = {
        "COM1:",    "38400",   "8",       "1",        "38400",    "Y",      "Y",   "Y",
        "Y",        "ANN ONE", "Anytown", "555-1212", "555-1213", "SECRET", "100", "5",
        "01/01/26", "3600",    "60",      "GR",       "24",       "Y",      "",    "",
        "12/31/99", "1",       "Y",       "0",        "0",        "0",      "9999"};
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

std::string last_line(const std::string &text) {
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

enum class Ending { inactivity, sigterm, sighup };

struct Case {
    const char *name;
    DoorProcess::Link link;
    Ending ending;
};

class CallerNotReading : public ::testing::TestWithParam<Case> {};

TEST_P(CallerNotReading, EndsInOrder) {
    const Case &c = GetParam();
    TempDirectory dir;
    // The timeout is 11 seconds, so the warning (10 seconds before it) goes out 2 seconds
    // after the last key, while the door's output is still waiting for room.
    dir.write("JXV30.CFG", "InactivityTimeout 11\nTransmitBuffer 64\n");
    dir.write("DOOR.SYS", door_sys());
    // An old time stamp: a drop file written back has a new one.
    struct utimbuf old_times {
        946684800, 946684800
    };
    ASSERT_EQ(utime(dir.file("DOOR.SYS").c_str(), &old_times), 0);

    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    if (c.link == DoorProcess::Link::socket) {
        options.arguments.insert(options.arguments.end(), {"-HANDLE", "3"});
        options.socket_send_buffer = 4096;
    }
    options.directory = dir.path();
    options.link = c.link;
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for("\x1b[23;17H")) << "the main menu's prompt";

    // A hundred menus (well over 100 KB) that the caller never reads.
    door.send(std::string(100, '?'));
    int64_t started = now_ms();
    int limit_ms = 30000; // the timeout is 11 seconds
    if (c.ending != Ending::inactivity) {
        // Long enough for the warning to be waiting for room as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        started = now_ms();
        door.signal(c.ending == Ending::sigterm ? SIGTERM : SIGHUP);
        limit_ms = 5000; // "within a second", with room for a loaded machine
    }
    // The door's end of the line is left full: nothing is read until the door has ended.
    const int code = door.wait_exit(limit_ms, false);
    const int64_t elapsed = now_ms() - started;
    ASSERT_NE(code, -1) << c.name << ": the door still runs after " << elapsed << " ms";
    RecordProperty("ms_to_exit", static_cast<int>(elapsed)); // for the record, not a limit

    const bool by_signal = c.ending != Ending::inactivity;
    EXPECT_EQ(code, by_signal ? 1 : 4) << c.name;
    const std::string expected_end =
        by_signal ? "  Carrier lost, exiting door"
                  : "  User keyboard inactivity time limit exceeded, exiting door";
    const std::string last = last_line(dir.read("JXV30.LOG"));
    EXPECT_TRUE(
        last.size() > expected_end.size() &&
        last.compare(last.size() - expected_end.size(), expected_end.size(), expected_end) == 0)
        << c.name << ": the log ends with \"" << last << "\"";
    struct stat written {};
    ASSERT_EQ(stat(dir.file("DOOR.SYS").c_str(), &written), 0);
    EXPECT_GT(written.st_mtime, old_times.modtime) << c.name << ": drop file written back";
    EXPECT_NE(dir.read("DOOR.SYS").find("ANN ONE"), std::string::npos) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    LinksAndEndings, CallerNotReading,
    ::testing::Values(Case{"socket_inactivity", DoorProcess::Link::socket, Ending::inactivity},
                      Case{"socket_sigterm", DoorProcess::Link::socket, Ending::sigterm},
                      Case{"socket_sighup", DoorProcess::Link::socket, Ending::sighup},
                      Case{"pty_inactivity", DoorProcess::Link::pty, Ending::inactivity},
                      Case{"pty_sigterm", DoorProcess::Link::pty, Ending::sigterm},
                      Case{"pty_sighup", DoorProcess::Link::pty, Ending::sighup}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
