// JxVMon on a real terminal (tmux) attached to a node's socket that the test serves itself, so
// that the node's side does exactly one thing: after the screen it closes the monitor's
// connection. A node that closes it and goes on (as a node does when more keys came at once
// than it takes) still answers on its socket with the same process: JxVMon says that the node
// goes on and exits 1. A node that went away with its socket: JxVMon says the node has ended.
#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "terminal/console.h"
#include "terminal/monitor_protocol.h"
#include "tests/harness/monitor_socket_place.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/tmux_pane.h"

namespace {

void send_all(int fd, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<size_t>(count);
    }
}

// Waits (at most 20 s) for bytes from the monitor; false when none came.
bool wait_readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 20000) == 1;
}

int accept_one(int listener) {
    if (!wait_readable(listener)) return -1;
    return accept(listener, nullptr, nullptr);
}

std::string hello_message() {
    NodeHello hello;
    hello.node = 1;
    hello.process_id = static_cast<uint32_t>(getpid());
    hello.minutes_left = 60;
    hello.name = "John Doe";
    hello.location = "Anytown";
    std::string out;
    encode_hello(hello, out);
    return out;
}

// The node's side: hello and a screen, the monitor's attach read, then the connection closed.
// `goes_on`: the socket stays, and the next connection is greeted with the same hello.
void serve(int listener, const std::string &path, bool goes_on) {
    int monitor = accept_one(listener);
    if (monitor < 0) return;
    ConsoleScreen screen{};
    std::string out = hello_message();
    encode_screen(screen, out);
    send_all(monitor, out);
    char buffer[256];
    if (wait_readable(monitor)) (void)!read(monitor, buffer, sizeof buffer);
    if (!goes_on) {
        unlink(path.c_str());
        close(listener);
    }
    close(monitor);
    if (!goes_on) return;
    int again = accept_one(listener);
    if (again < 0) return;
    send_all(again, hello_message());
    while (wait_readable(again) && read(again, buffer, sizeof buffer) > 0) {
    }
    close(again);
}

TEST(MonitorConnectionLost, JxVMonTellsANodeThatGoesOnFromOneThatEnded) {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    const struct {
        bool goes_on;
        const char *says;
        const char *never;
        const char *exit;
    } cases[] = {
        {true, "closed this monitor's connection", "the node has ended", "MON-EXIT=1"},
        {false, "the node has ended", "the node goes on", "MON-EXIT=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.goes_on ? "the node goes on" : "the node went away");
        TempDirectory dir;
        // Where a node of this user serving this data directory has its socket, with the
        // runtime directory JxVMon is given.
        std::string runtime = dir.file("run");
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        std::string sockets = runtime + "/" + monitor_socket_directory_for(dir.path());
        ASSERT_EQ(mkdir(sockets.c_str(), 0700), 0);
        std::string path = sockets + "/jxvmon-1.sock";
        int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        chmod(path.c_str(), 0600);
        ASSERT_EQ(listen(listener, 4), 0);
        std::thread node(serve, listener, path, c.goes_on);

        TmuxPane monitor("cd '" + dir.path() + "' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
                         "XDG_RUNTIME_DIR='" + runtime + "' " + built_program("JxVMon") +
                         " 1; echo MON-EXIT=$?; sleep 60");
        EXPECT_TRUE(monitor.wait_for_text(c.exit)) << monitor.dump();
        EXPECT_TRUE(monitor.wait_for_text(c.says)) << monitor.dump();
        // The message came before the exit code, so all of it is on the screen now.
        EXPECT_EQ(monitor.dump().find(c.never), std::string::npos) << monitor.dump();
        node.join();
        if (c.goes_on) close(listener);
    }
}

} // namespace
