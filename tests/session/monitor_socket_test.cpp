// The node's monitor socket with the scripted session: real Unix sockets in a temporary data
// directory, a monitor played by the test. The node serves its monitors when supervision runs,
// so every exchange here is: the monitor writes, supervision runs, the monitor reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "session/door_control.h"
#include "session/input.h"
#include "session/log.h"
#include "session/monitor_socket.h"
#include "session/output.h"
#include "session/status_line.h"
#include "session/supervise.h"
#include "terminal/console.h"
#include "terminal/keys.h"
#include "terminal/monitor_protocol.h"
#include "tests/harness/monitor_socket_place.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

// The runtime directory the node is given ($XDG_RUNTIME_DIR), private to the test.
std::string runtime_directory;

// The node's socket directory for the current directory (the data directory), and node 1's
// socket in it.
std::string socket_directory() {
    return runtime_directory + "/" + monitor_socket_directory_for(".");
}
std::string socket_path() {
    return socket_directory() + "/jxvmon-1.sock";
}

int connect_to(const std::string &name) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A monitor played by the test: it writes messages and reads what the node sent, keeping the
// screen the node's messages describe.
struct TestMonitor {
    int fd = -1;
    MonitorReader reader{MonitorReader::Direction::to_monitor};
    std::vector<uint8_t> types; // every message received, in order
    NodeHello hello;
    ConsoleScreen screen;
    bool closed = false;
    bool malformed = false;

    TestMonitor() : fd(connect_to(socket_path())) {}
    explicit TestMonitor(const std::string &path) : fd(connect_to(path)) {}
    ~TestMonitor() {
        if (fd >= 0) close(fd);
    }
    void write(const std::string &bytes) const {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads everything the socket has now.
    void read_available() {
        while (!closed) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            ssize_t count = recv(fd, reader.space(), reader.space_size(), MSG_DONTWAIT);
            if (count <= 0) {
                if (count < 0 && errno == EAGAIN) break;
                closed = true;
                break;
            }
            reader.commit(static_cast<size_t>(count));
            take();
        }
    }
    void take() {
        MonitorFrame frame;
        for (;;) {
            MonitorReader::Result result = reader.next(frame);
            if (result == MonitorReader::Result::incomplete) return;
            if (result == MonitorReader::Result::malformed) {
                malformed = true;
                return;
            }
            types.push_back(frame.type);
            bool ok = true;
            if (frame.type == MONITOR_HELLO) ok = decode_hello(frame, hello);
            if (frame.type == MONITOR_SCREEN) ok = apply_screen(frame, screen);
            if (frame.type == MONITOR_UPDATE) ok = apply_update(frame, screen);
            if (!ok) malformed = true;
        }
    }
    size_t count_of(uint8_t type) const {
        size_t count = 0;
        for (uint8_t t : types)
            count += t == type;
        return count;
    }
};

// Runs supervision (the node serves its monitors) and lets each monitor read.
void exchange(std::vector<TestMonitor *> monitors) {
    session_supervise();
    for (TestMonitor *monitor : monitors)
        monitor->read_available();
}

std::string attach_message(uint8_t flags = 0) {
    std::string bytes;
    encode_attach(flags, bytes);
    return bytes;
}

std::string keys_message(std::vector<uint16_t> keys) {
    std::string bytes;
    encode_keys(keys.data(), static_cast<int>(keys.size()), bytes);
    return bytes;
}

class MonitorSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(directory.path().c_str()), 0);
        runtime_directory = runtime.path();
        ASSERT_EQ(chmod(runtime_directory.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime_directory.c_str(), 1);
        enable_monitor_socket();
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    void start() {
        session.start();
        door_control.inactivity_timeout = 0;
        ASSERT_TRUE(monitor_socket_offered());
    }
    // A monitor that has attached and holds the node's screen.
    void attach(TestMonitor &monitor, uint8_t flags = 0) {
        ASSERT_GE(monitor.fd, 0) << strerror(errno);
        exchange({&monitor});
        ASSERT_EQ(monitor.count_of(MONITOR_HELLO), 1u);
        monitor.write(attach_message(flags));
        exchange({&monitor});
        ASSERT_EQ(monitor.count_of(MONITOR_SCREEN), 1u);
    }

    TempDirectory runtime;
    TempDirectory directory;
    ScriptedSession session;
};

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
    attach(monitor, MONITOR_ATTACH_SHOW_STATUS);
    exchange({&monitor});
    EXPECT_EQ(door_control.status_page, 0);
    console_flush();
    monitor.read_available();
    std::string row24;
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

std::string many_up_keys(int count) {
    return keys_message(std::vector<uint16_t>(static_cast<size_t>(count), PC_KEY_UP));
}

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
        for (char c : std::string(info.param.what))
            name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(MonitorSocket, KeysBeforeAttachingCloseTheConnection) {
    start();
    TestMonitor monitor;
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
        if (line == 2000) console_beep();
    }
    size_t screens_before = monitor.count_of(MONITOR_SCREEN);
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

// What the node finds under its socket's name at start, and what it leaves there.
struct FoundName {
    const char *what;
    enum Kind { stale_socket, live_socket, regular_file, deep_directory } kind;
};

class NameAtStart : public MonitorSocket, public ::testing::WithParamInterface<FoundName> {};

int bound_socket(const std::string &name, bool listening) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return -1;
    if (listening && listen(fd, 1) != 0) return -1;
    return fd;
}

TEST_P(NameAtStart, IsReplacedOnlyWhenItIsAKilledNodesSocket) {
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    int other = -1;
    const std::string SOCKET_NAME = socket_path();
    if (GetParam().kind != FoundName::deep_directory) {
        ASSERT_EQ(mkdir(socket_directory().c_str(), 0700), 0);
    }
    switch (GetParam().kind) {
    case FoundName::stale_socket:
        other = bound_socket(SOCKET_NAME, true);
        ASSERT_GE(other, 0);
        close(other); // as a killed node leaves it: the name stays, nothing listens
        other = -1;
        break;
    case FoundName::live_socket:
        other = bound_socket(SOCKET_NAME, true);
        ASSERT_GE(other, 0);
        break;
    case FoundName::regular_file:
        std::ofstream(SOCKET_NAME) << "not a socket";
        break;
    case FoundName::deep_directory: {
        // Far deeper than a socket's full path may be (about 108 bytes).
        std::string deep(60, 'd');
        for (int level = 0; level < 4; ++level) {
            ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
            ASSERT_EQ(chdir(deep.c_str()), 0);
        }
        break;
    }
    }
    session.start();
    std::string log = directory.read("DOOR.LOG");
    bool offered =
        GetParam().kind == FoundName::stale_socket || GetParam().kind == FoundName::deep_directory;
    EXPECT_EQ(monitor_socket_offered(), offered);
    if (offered) {
        TestMonitor monitor;
        attach(monitor);
        EXPECT_EQ(monitor.hello.node, 1);
        EXPECT_EQ(log.find("No sysop monitor"), std::string::npos) << log;
        return;
    }
    // Someone else's name stays as it was, and the log says once why there is no monitor.
    size_t first = log.find("No sysop monitor: ");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("No sysop monitor", first + 1), std::string::npos) << log;
    if (GetParam().kind == FoundName::live_socket) {
        EXPECT_NE(log.find("jxvmon-1.sock is in use by another running node"), std::string::npos)
            << log;
        int fd = connect_to(SOCKET_NAME);
        EXPECT_GE(fd, 0);
        pollfd p{other, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 5000), 1) << "the other listener still owns the name";
        if (fd >= 0) close(fd);
        close(other);
    } else {
        std::ifstream planted(SOCKET_NAME);
        std::string text((std::istreambuf_iterator<char>(planted)),
                         std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "not a socket");
    }
    // The door's session runs on without a monitor.
    display_string("on we go");
    console_flush();
    EXPECT_EQ(door_control.session_started, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, NameAtStart,
                         ::testing::Values(FoundName{"stale", FoundName::stale_socket},
                                           FoundName{"live", FoundName::live_socket},
                                           FoundName{"file", FoundName::regular_file},
                                           FoundName{"deep", FoundName::deep_directory}),
                         [](const ::testing::TestParamInfo<FoundName> &info) {
                             return std::string(info.param.what);
                         });

TEST_F(MonitorSocket, NoSocketInSilentMode) {
    door_control.silent_mode = 1;
    session.start();
    EXPECT_FALSE(monitor_socket_offered());
    EXPECT_NE(access(socket_path().c_str(), F_OK), 0);
}

// What the node finds under its socket directory's name at start: anything that is not a
// private directory of the door's user is left as it is, said in the log, and the node offers
// its socket in a directory of its own beside it, which a monitor finds by the same name.
struct FoundDirectory {
    const char *what;
    enum Kind { symbolic_link, open_to_others, another_owner, regular_file } kind;
    const char *logged;
};

class DirectoryAtStart : public MonitorSocket,
                         public ::testing::WithParamInterface<FoundDirectory> {};

TEST_P(DirectoryAtStart, IsPassedOverAndTheNodeStillOffersItsSocket) {
    if (GetParam().kind == FoundDirectory::another_owner && geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory to another user";
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    const std::string plain = socket_directory();
    std::string elsewhere = runtime_directory + "/elsewhere";
    switch (GetParam().kind) {
    case FoundDirectory::symbolic_link:
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        ASSERT_EQ(symlink(elsewhere.c_str(), plain.c_str()), 0);
        break;
    case FoundDirectory::open_to_others:
        ASSERT_EQ(mkdir(plain.c_str(), 0700), 0);
        ASSERT_EQ(chmod(plain.c_str(), 0777), 0);
        break;
    case FoundDirectory::another_owner:
        ASSERT_EQ(mkdir(plain.c_str(), 0700), 0);
        ASSERT_EQ(chown(plain.c_str(), 65534, 65534), 0);
        break;
    case FoundDirectory::regular_file:
        std::ofstream(plain) << "not a directory";
        break;
    }
    struct stat before {};
    ASSERT_EQ(lstat(plain.c_str(), &before), 0);

    start();
    std::string log = directory.read("DOOR.LOG");
    EXPECT_EQ(log.find("No sysop monitor"), std::string::npos) << log;
    size_t said = log.find("Sysop monitor in " + plain + ".");
    ASSERT_NE(said, std::string::npos) << log;
    EXPECT_NE(log.find(": " + plain + " " + GetParam().logged + "\n", said), std::string::npos)
        << log;

    // The node's own directory: the plain name with a suffix, private to the door's user.
    std::vector<std::string> own;
    for (const auto &entry : std::filesystem::directory_iterator(runtime_directory)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(monitor_socket_directory_for(".") + ".", 0) == 0)
            own.push_back(entry.path().string());
    }
    ASSERT_EQ(own.size(), 1u);
    struct stat info {};
    ASSERT_EQ(lstat(own[0].c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    TestMonitor monitor(own[0] + "/jxvmon-1.sock");
    attach(monitor);
    EXPECT_EQ(monitor.hello.node, 1);

    // What was found stays as it was, and holds no socket of the node.
    struct stat after {};
    ASSERT_EQ(lstat(plain.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_NE(access((plain + "/jxvmon-1.sock").c_str(), F_OK), 0);
    if (GetParam().kind == FoundDirectory::symbolic_link) {
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directories, DirectoryAtStart,
    ::testing::Values(FoundDirectory{"link", FoundDirectory::symbolic_link, "is a symbolic link"},
                      FoundDirectory{"open", FoundDirectory::open_to_others,
                                     "can be written by other users"},
                      FoundDirectory{"owner", FoundDirectory::another_owner,
                                     "belongs to user nobody (uid 65534)"},
                      FoundDirectory{"file", FoundDirectory::regular_file, "is not a directory"}),
    [](const ::testing::TestParamInfo<FoundDirectory> &info) {
        return std::string(info.param.what);
    });

// A runtime directory that others may write (and that is not sticky) is not used: the node
// takes the next place a Linux user's programs use, /run/user/<uid> or $TMPDIR.
TEST_F(MonitorSocket, ARuntimeDirectoryOpenToOthersIsNotUsed) {
    ASSERT_EQ(chmod(runtime_directory.c_str(), 0777), 0);
    TempDirectory temporary;
    setenv("TMPDIR", temporary.path().c_str(), 1);
    start();
    unsetenv("TMPDIR");
    std::string base = clean_environment_socket_base();
    if (base == "/tmp") base = temporary.path();
    std::string expected = base + "/" + monitor_socket_directory_for(".") + "/jxvmon-1.sock";
    EXPECT_NE(access(socket_path().c_str(), F_OK), 0) << "not in the open runtime directory";
    TestMonitor monitor(expected);
    attach(monitor);
    EXPECT_EQ(monitor.hello.node, 1);
}

// Only names that mkdtemp() makes count as a node's own directories beside the plain one: a
// name another user planted with control bytes in it is neither used nor shown in the log.
TEST_F(MonitorSocket, APlantedNameBesideTheDirectoryIsNeitherUsedNorLogged) {
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    const std::string planted = socket_directory() + ".\x1b[2J\x1b]0;owned\x07X";
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    start();
    std::string log = directory.read("DOOR.LOG");
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find("Sysop monitor in"), std::string::npos) << log;
    EXPECT_EQ(access((planted + "/jxvmon-1.sock").c_str(), F_OK), -1);
    TestMonitor monitor(socket_path());
    attach(monitor);
    EXPECT_EQ(monitor.hello.node, 1);
}

} // namespace
