// What the tests of the node's monitor socket share: the runtime directory the node is given,
// a monitor played by the test over a real Unix socket, and the fixture that starts a scripted
// session offering its socket in a temporary data directory.
#pragma once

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

namespace monitor_socket_testing {

// The runtime directory the node is given ($XDG_RUNTIME_DIR), private to the test.
inline std::string runtime_directory;

// The node's socket directory for the current directory (the data directory), and node 1's
// socket in it.
inline std::string socket_directory() {
    return runtime_directory + "/" + monitor_socket_directory_for(".");
}
inline std::string socket_path() {
    return socket_directory() + "/jxvmon-1.sock";
}

inline int connect_to(const std::string &name) {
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
inline void exchange(std::vector<TestMonitor *> monitors) {
    session_supervise();
    for (TestMonitor *monitor : monitors)
        monitor->read_available();
}

inline std::string attach_message(uint8_t flags = 0) {
    std::string bytes;
    encode_attach(flags, bytes);
    return bytes;
}

inline std::string keys_message(std::vector<uint16_t> keys) {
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

} // namespace monitor_socket_testing
