// The node's monitor socket with the scripted session: real Unix sockets in a temporary data
// directory, a monitor played by the test. The node serves its monitors when supervision runs,
// so every exchange here is: the monitor writes, supervision runs, the monitor reads.
#include "tests/session/monitor_socket_support.h"

namespace {

using namespace monitor_socket_testing;

TEST_F(MonitorSocket, AnAttachedMonitorSeesTheScreenItsChangesAndTheBell) {
    start();
    struct stat info {};
    ASSERT_EQ(lstat(socket_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "owner only";
    ASSERT_EQ(lstat(socket_directory().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the directory is private to the door's user";
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_NE(access("jxvmon-1.sock", F_OK), 0) << "nothing in the data directory";

    TestMonitor monitor;
    attach(monitor);
    EXPECT_EQ(monitor.hello.node, 1);
    EXPECT_EQ(monitor.hello.name, "Test Caller");
    EXPECT_EQ(monitor.hello.location, "Testville");
    EXPECT_EQ(monitor.hello.minutes_left, 60);
    EXPECT_EQ(monitor.hello.process_id, static_cast<uint32_t>(getpid()));
    EXPECT_TRUE(monitor.screen == console_screen());

    int shows = session.console.shows, beeps = session.console.beeps;
    set_attribute(0x1E);
    display_string("Hello from the door\n\r");
    console_flush();
    monitor.read_available();
    EXPECT_EQ(monitor.count_of(MONITOR_UPDATE), 1u);
    EXPECT_TRUE(monitor.screen == console_screen());
    bool found = false;
    for (const auto &row : monitor.screen.cells) {
        std::string text;
        for (const Cell &cell : row)
            text += static_cast<char>(cell.character);
        size_t at = text.find("Hello from the door");
        if (at != std::string::npos) found = row[at].attribute == 0x1E;
    }
    EXPECT_TRUE(found) << "the text in its colour";

    console_beep();
    monitor.read_available();
    EXPECT_EQ(monitor.count_of(MONITOR_BELL), 1u);
    // The console's own front end is served as before.
    EXPECT_GT(session.console.shows, shows);
    EXPECT_EQ(session.console.beeps, beeps + 1);
    EXPECT_FALSE(monitor.malformed);
}

TEST_F(MonitorSocket, AttachingShowsTheStatusLineWhenTheNodeShowsNone) {
    start();
    set_status_line(8);
    TestMonitor monitor;
    // The flag asks the node to bring up its status line if it has none, which moves it from the 8
    // set above to page 0.
    attach(monitor, MONITOR_ATTACH_SHOW_STATUS);
    exchange({&monitor});
    EXPECT_EQ(door_control.status_page, 0);
    console_flush();
    monitor.read_available();
    std::string row24;
    // Rows are counted from zero, so index 23 is the 24th row of the screen.
    for (const Cell &cell : monitor.screen.cells[23])
        row24 += static_cast<char>(cell.character);
    EXPECT_NE(row24.find("[Node: 1]"), std::string::npos) << row24;
}

TEST_F(MonitorSocket, KeysFromAMonitorActAsKeysOfTheLocalKeyboard) {
    start();
    int shell_events = 0;
    static int *shell_counter;
    shell_counter = &shell_events;
    door_control.log_event_hook = [](int index) {
        if (index == 6) ++*shell_counter;
        return true;
    };
    TestMonitor monitor;
    attach(monitor);

    monitor.write(keys_message({PC_KEY_UP, PC_KEY_UP, PC_KEY_DOWN}));
    exchange({&monitor});
    EXPECT_EQ(door_control.user_time_left, 61);

    monitor.write(keys_message({alt_key_code('k'), alt_key_code('n')}));
    exchange({&monitor});
    EXPECT_EQ(door_control.user_keyboard_on, 0);
    EXPECT_EQ(door_control.sysop_next, 1);

    // The shell key does nothing from a monitor: the shell would need a terminal there.
    monitor.write(keys_message({door_control.key_shell}));
    exchange({&monitor});
    EXPECT_EQ(shell_events, 0);

    // Other keys are typed at the local keyboard.
    monitor.write(keys_message({'x'}));
    exchange({&monitor});
    EXPECT_EQ(get_key(false), 'x');
    EXPECT_TRUE(door_control.last_input_local);

    monitor.write(keys_message({alt_key_code('h')}));
    int code = run_until_exit([&] { exchange({&monitor}); });
    EXPECT_EQ(code, 2);
    monitor.read_available();
    ASSERT_FALSE(monitor.types.empty());
    EXPECT_EQ(monitor.types.back(), MONITOR_ENDED);
    EXPECT_TRUE(monitor.closed);
    EXPECT_NE(access(socket_path().c_str(), F_OK), 0) << "the socket goes with the session";
    EXPECT_NE(access(socket_directory().c_str(), F_OK), 0) << "and its directory, left empty";
}

struct BadInput {
    const char *what;
    std::string bytes;
};

class BadMonitor : public MonitorSocket, public ::testing::WithParamInterface<BadInput> {};

// Both monitors go through a normal attach first, so it is the input under test that gets one of
// them closed, and the other shows that the node still serves.
TEST_P(BadMonitor, IsClosedWhileTheSessionAndTheOtherMonitorGoOn) {
    start();
    TestMonitor good, bad;
    attach(good);
    attach(bad);
    bad.write(GetParam().bytes);
    exchange({&good, &bad});
    EXPECT_TRUE(bad.closed);
    // Nothing of what it sent reached the session.
    EXPECT_EQ(door_control.user_time_left, 60);
    EXPECT_EQ(door_control.session_started, 1);

    // A single Up key from the good monitor gives 61, which also shows that nothing from the bad
    // one was merely delayed.
    good.write(keys_message({PC_KEY_UP}));
    exchange({&good});
    EXPECT_EQ(door_control.user_time_left, 61);
    display_string("still here");
    console_flush();
    good.read_available();
    EXPECT_FALSE(good.closed);
    EXPECT_TRUE(good.screen == console_screen());
}

std::string repeated(const std::string &message, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += message;
    return bytes;
}

// Builds one message with all the keys in it, so they arrive together and not spread over several
// supervisions.
std::string many_up_keys(int count) {
    return keys_message(std::vector<uint16_t>(static_cast<size_t>(count), PC_KEY_UP));
}

// The byte strings are given with their lengths because a zero byte would otherwise end them. The
// third and fourth bytes hold the payload size, low byte first: 03 00 announces three bytes, an
// odd number for two-byte keys, and FF 7F announces 32767 while only four follow.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadMonitor,
    ::testing::Values(BadInput{"text", "GET / HTTP/1.0\r\n\r\n"},
                      BadInput{"unknown type", std::string("\x7F\0\0\0", 4)},
                      BadInput{"oversized keys", std::string("\x82\0\xFF\x7F", 4) + "xxxx"},
                      BadInput{"odd key bytes",
                               std::string("\x82\0\x03\0", 4) + std::string("\x48\0\x48", 3)},
                      BadInput{"a second attach", attach_message()},
                      BadInput{"a message of the node's", std::string("\x02\0\0\0", 4)},
                      BadInput{"empty keys messages", repeated(std::string("\x82\0\0\0", 4), 100)},
                      BadInput{"a key code 0", std::string("\x82\0\x04\0\x48\0\0\0", 8)},
                      BadInput{"Up keys faster than the node takes them", many_up_keys(1100)}),
    [](const ::testing::TestParamInfo<BadInput> &info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "a second attach" becomes
        // "a_second_attach".
        for (char c : std::string(info.param.what))
            name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(MonitorSocket, KeysBeforeAttachingCloseTheConnection) {
    start();
    TestMonitor monitor;
    // This round only accepts the connection and brings the greeting. The attach message is left
    // out on purpose, so the key that follows comes too early and must not add a minute.
    exchange({&monitor});
    monitor.write(keys_message({PC_KEY_UP}));
    exchange({&monitor});
    EXPECT_TRUE(monitor.closed);
    EXPECT_EQ(door_control.user_time_left, 60);
}

TEST_F(MonitorSocket, AMonitorThatDoesNotReadNeverHoldsTheNodeAndCatchesUpWithAFullScreen) {
    start();
    TestMonitor monitor;
    attach(monitor);
    // Far more than the socket and the node's buffer hold: every line scrolls the screen.
    for (int line = 0; line < 3000; ++line) {
        display_string(("line " + std::to_string(line) + " of a long screen\n\r").c_str());
        console_flush();
        // Rung while the monitor is already behind, so the bell has to be remembered until it can
        // be sent.
        if (line == 2000) console_beep();
    }
    // The monitor has read nothing since it attached, so this count is still the one screen from
    // then.
    size_t screens_before = monitor.count_of(MONITOR_SCREEN);
    // Each round moves only as much as the socket takes, so catching up needs several. The limit
    // makes a node that never catches up fail the test instead of hanging it.
    for (int round = 0; round < 1000 && !(monitor.screen == console_screen()); ++round)
        exchange({&monitor});
    EXPECT_TRUE(monitor.screen == console_screen());
    EXPECT_FALSE(monitor.malformed);
    EXPECT_FALSE(monitor.closed);
    // It fell behind and was sent a fresh screen instead of every update, with the bell that
    // rang meanwhile.
    EXPECT_GT(monitor.count_of(MONITOR_SCREEN), screens_before);
    EXPECT_LT(monitor.count_of(MONITOR_UPDATE), 3000u);
    EXPECT_GE(monitor.count_of(MONITOR_BELL), 1u);
}

TEST_F(MonitorSocket, AMonitorOfAnotherUserIsRefusedBeforeAnythingIsSent) {
    // What a peer of another user meets, seen from the node: a monitor that connected through
    // a socket whose mode was opened up, as root's test can do, then runs as nobody. The peer's
    // credentials are those of the connecting process, so connect as nobody in a child.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    start();
    ASSERT_EQ(chmod(directory.path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(runtime_directory.c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket_directory().c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket_path().c_str(), 0777), 0);
    const std::string path = socket_path();
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = connect_to(path);
        if (fd < 0) _exit(4);
        char byte = 1;
        if (::write(pipe_fds[1], &byte, 1) != 1) _exit(5);
        // The node closes it; nothing arrives before the end.
        char buffer[16];
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) _exit(6);
        ssize_t count = recv(fd, buffer, sizeof buffer, 0);
        _exit(count == 0 || (count < 0 && errno == ECONNRESET) ? 0 : 7);
    }
    close(pipe_fds[1]);
    char byte;
    ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);
    close(pipe_fds[0]);
    session_supervise();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3-5: setup failed, 6: not closed, 7: bytes were sent";
    // Its own user is still served.
    TestMonitor monitor;
    attach(monitor);
}

} // namespace
