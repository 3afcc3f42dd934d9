// The sysop's shell on a -CONNECT link. The BBS listens on a loopback port and accepts exactly
// one connection, as a BBS that hands over one caller does. The door runs on a pty that stands
// for the sysop's terminal; Alt-J there starts the shell (a script that returns at once). The
// caller's connection stays up across the shell, the telnet offer is made once, and the
// caller goes on to quit the door normally.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

#include "tests/harness/process_harness.h"

namespace {

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The BBS's side: a loopback listener that takes one connection and then stops listening.
class OneConnectionListener {
  public:
    OneConnectionListener() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~OneConnectionListener() {
        if (listener_ >= 0) close(listener_);
        if (peer_ >= 0) close(peer_);
    }
    uint16_t port() const { return port_; }

    // Accepts the one connection, then closes the listener: a second connect is refused.
    bool accept_one(int timeout_ms) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return false;
        peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        close(listener_);
        listener_ = -1;
        return peer_ >= 0;
    }
    bool wait_for(const std::string &text, int timeout_ms = 10000) {
        const int64_t deadline = now_ms() + timeout_ms;
        while (received_.find(text) == std::string::npos) {
            const int64_t left = deadline - now_ms();
            if (left <= 0) return false;
            pollfd p{peer_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left < 50 ? left : 50)) != 1) continue;
            char buffer[4096];
            const ssize_t n = read(peer_, buffer, sizeof buffer);
            if (n > 0) received_.append(buffer, static_cast<size_t>(n));
            if (n == 0) return false; // the door closed the connection
        }
        return true;
    }
    void send(const std::string &bytes) {
        ssize_t ignored = write(peer_, bytes.data(), bytes.size());
        (void)ignored;
    }
    const std::string &received() const { return received_; }

  private:
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
    std::string received_;
};

TEST(SysopShell, ConnectLinkStaysUpAcrossTheShell) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    const std::string marker = dir.file("shell-ran");
    const std::string script = dir.write("shell.sh", "#!/bin/sh\necho ran > '" + marker + "'\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);

    OneConnectionListener bbs;
    ASSERT_NE(bbs.port(), 0);
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-CONNECT", std::to_string(bbs.port()), "-TELNET"};
    options.directory = dir.path();
    options.environment = {"COMSPEC=" + script};
    DoorProcess door(options); // on a pty: the sysop's terminal
    ASSERT_TRUE(bbs.accept_one(10000)) << "the door connects";
    ASSERT_TRUE(bbs.wait_for("\x1b[23;17H")) << "the main menu's prompt";

    door.send("\x1bj"); // Alt-J on the sysop's keyboard
    ASSERT_TRUE(bbs.wait_for("Press [?] to continue...")) << bbs.received();
    struct stat st {};
    EXPECT_EQ(stat(marker.c_str(), &st), 0) << "the shell ran";

    bbs.send("Q");
    ASSERT_TRUE(bbs.wait_for("ENTER"));
    bbs.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
    EXPECT_EQ(count_of(bbs.received(), "\xFF\xFB\x01"), 1u) << "one telnet offer";
    EXPECT_EQ(dir.read("JXV30.LOG").find("Carrier lost"), std::string::npos);
}

// The BBS ends the node while the sysop is in the shell: the shell is hung up and the door
// ends as on carrier loss, at once, not when the sysop leaves the shell.
class SignalInTheShell : public ::testing::TestWithParam<int> {};

TEST_P(SignalInTheShell, EndsTheDoorAsCarrierLoss) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    struct utimbuf old_times {
        946684800, 946684800
    };
    ASSERT_EQ(utime(dir.file("DOOR.SYS").c_str(), &old_times), 0);
    const std::string marker = dir.file("shell-ran");
    const std::string script =
        dir.write("shell.sh", "#!/bin/sh\necho ran > '" + marker + "'\nexec sleep 60\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);

    OneConnectionListener bbs;
    ASSERT_NE(bbs.port(), 0);
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-CONNECT", std::to_string(bbs.port())};
    options.directory = dir.path();
    options.environment = {"COMSPEC=" + script};
    DoorProcess door(options);
    ASSERT_TRUE(bbs.accept_one(10000));
    ASSERT_TRUE(bbs.wait_for("\x1b[23;17H"));
    door.send("\x1bj");
    struct stat st {};
    const int64_t deadline = now_ms() + 10000;
    while (stat(marker.c_str(), &st) != 0 && now_ms() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(stat(marker.c_str(), &st), 0) << "the shell runs";

    const int64_t signalled = now_ms();
    door.signal(GetParam());
    const int code = door.wait_exit(5000); // "within a second", with room for a loaded machine
    ASSERT_NE(code, -1) << "still in the shell after " << now_ms() - signalled << " ms";
    EXPECT_EQ(code, 1);
    const std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Carrier lost, exiting door\n"), std::string::npos) << log;
    ASSERT_EQ(stat(dir.file("DOOR.SYS").c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, old_times.modtime) << "drop file written back";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInTheShell, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "sigterm" : "sighup");
                         });

} // namespace
