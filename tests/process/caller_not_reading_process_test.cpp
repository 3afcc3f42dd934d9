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

// The door in `dir` on a pty or on a socket with a small send buffer, so that output the
// caller does not read soon fills the line.
DoorProcess::Options door_options(const TempDirectory &dir, DoorProcess::Link link) {
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    if (link == DoorProcess::Link::socket) {
        options.arguments.insert(options.arguments.end(), {"-HANDLE", "3"});
        options.socket_send_buffer = 4096;
    }
    options.directory = dir.path();
    options.link = link;
    return options;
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
    dir.write("DOOR.SYS", sample_door_sys());
    // An old time stamp: a drop file written back has a new one.
    struct utimbuf old_times {
        946684800, 946684800
    };
    ASSERT_EQ(utime(dir.file("DOOR.SYS").c_str(), &old_times), 0);

    DoorProcess door(door_options(dir, c.link));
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
        by_signal ? "] Carrier lost, exiting door"
                  : "] User keyboard inactivity time limit exceeded, exiting door";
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

// A caller who reads slowly, a few bytes a second, while the door ends on its own: the menus
// and the quit screen typed ahead for still wait in the link's transmit ring when the door
// closes it, and closing hands them over for up to two seconds. A signal from the BBS during
// that hand-over ends the door at once; the log and the drop file were already done, the exit
// code is the session's own.
struct SlowCase {
    const char *name;
    DoorProcess::Link link;
    int signal;
    int menus; // redrawn menus typed ahead: more than the line and the ring hold together
};

class SlowReaderAtTheEnd : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowReaderAtTheEnd, SignalDuringTheLastHandOverEndsTheDoorAtOnce) {
    const SlowCase &c = GetParam();
    TempDirectory dir;
    // A large transmit ring: everything the door prints fits in the line and the ring, so the
    // door reaches its end without waiting for the caller and closes with the ring full.
    dir.write("JXV30.CFG", "TransmitBuffer 60000\n");
    dir.write("DOOR.SYS", sample_door_sys());

    DoorProcess door(door_options(dir, c.link));
    ASSERT_TRUE(door.wait_for("\x1b[23;17H")) << "the main menu's prompt";

    // The menu again and again, then the quit and the Enter its screen asks for: all typed
    // ahead, none of it read yet.
    door.send(std::string(static_cast<size_t>(c.menus), '?') + "Q\r");
    const std::string end_line = "] Exiting door with errorlevel 0";
    const int64_t typed = now_ms();
    while (dir.read("JXV30.LOG").find(end_line) == std::string::npos && now_ms() - typed < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(dir.read("JXV30.LOG").find(end_line), std::string::npos) << "the door's last line";

    // From now on the caller reads one byte every 200 ms. A quarter of a second later the door
    // is still handing over what waits in its ring: it has not ended.
    auto read_slowly_for = [&](int ms) {
        const int64_t until = now_ms() + ms;
        int64_t next_read = now_ms();
        while (now_ms() < until && door.running()) {
            if (now_ms() >= next_read) {
                door.read_at_most(1);
                next_read += 200;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    read_slowly_for(250);
    ASSERT_TRUE(door.running()) << "the door had nothing left to hand over";
    const size_t read_before = door.output().size();

    const int64_t signalled = now_ms();
    door.signal(c.signal);
    read_slowly_for(10000);
    const int64_t elapsed = now_ms() - signalled;
    ASSERT_FALSE(door.running()) << c.name << ": still running " << elapsed << " ms after";
    RecordProperty("ms_to_exit", static_cast<int>(elapsed));
    // Closing would otherwise go on for the rest of its two seconds.
    EXPECT_LT(elapsed, 1000) << c.name;
    EXPECT_EQ(door.wait_exit(1000, false), 0) << c.name;
    EXPECT_LT(door.output().size() - read_before, 10u) << c.name << ": the caller read slowly";
    EXPECT_NE(dir.read("DOOR.SYS").find("ANN ONE"), std::string::npos) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    LinksAndSignals, SlowReaderAtTheEnd,
    ::testing::Values(SlowCase{"socket_sigterm", DoorProcess::Link::socket, SIGTERM, 30},
                      SlowCase{"socket_sighup", DoorProcess::Link::socket, SIGHUP, 30},
                      SlowCase{"pty_sigterm", DoorProcess::Link::pty, SIGTERM, 40}),
    [](const ::testing::TestParamInfo<SlowCase> &info) { return std::string(info.param.name); });

} // namespace
