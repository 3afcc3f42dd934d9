// Root's JxVMon against sockets another local user planted, beside a real node started as root
// in a data directory every user can write (0777, and 1777 with the sticky bit). The other
// user is made for the test (useradd) and plants listening sockets that replay a screen asking
// for the sysop's password: in the data directory (where nodes kept their sockets once), in a
// directory of the other user's under the name of root's socket directory in the shared
// temporary directory (where root's node would put its own), and one socket that root bound
// but a process of the other user serves. JxVMon must show none of them, send them nothing,
// name their owner and exit with its failure code; the node must still offer its own monitor,
// and JxVMon must attach to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/monitor_protocol.h"
#include "tests/harness/monitor_socket_place.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/tmux_pane.h"

namespace {

const char FAKE_TEXT[] = "SYSOP: TYPE YOUR PASSWORD";

// A local user of the test's own: made with useradd when it is not there, removed again after.
// Each test has a name of its own, as ctest may run them at once.
class OtherUser {
  public:
    explicit OtherUser(const std::string &name) : name_(name) {
        if (!lookup()) {
            std::string command = "useradd --system --no-create-home --shell /usr/sbin/nologin " +
                                  name_ + " >/dev/null 2>&1";
            made_ = system(command.c_str()) == 0;
            lookup();
        }
    }
    ~OtherUser() {
        if (made_) (void)!system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    const std::string &name() const { return name_; }
    bool ready() const { return found_; }
    uid_t uid = 0;
    gid_t gid = 0;
    // "user NAME (uid N)", as JxVMon names a user.
    std::string described() const { return "user " + name_ + " (uid " + std::to_string(uid) + ")"; }

  private:
    bool lookup() {
        struct passwd *entry = getpwnam(name_.c_str());
        if (entry == nullptr) return false;
        uid = entry->pw_uid;
        gid = entry->pw_gid;
        return found_ = true;
    }
    std::string name_;
    bool found_ = false;
    bool made_ = false;
};

int listening_socket(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return -1;
    chmod(path.c_str(), 0777);
    return fd;
}

// What a planted fake node sends every monitor that connects: its hello and a screen that asks
// for the sysop's password.
std::string fake_greeting(uint16_t node) {
    NodeHello hello;
    hello.node = node;
    hello.process_id = static_cast<uint32_t>(getpid());
    hello.minutes_left = 60;
    hello.name = FAKE_TEXT;
    hello.location = "Anytown";
    std::string out;
    encode_hello(hello, out);
    ConsoleScreen screen{};
    for (size_t i = 0; FAKE_TEXT[i] != '\0'; ++i)
        screen.cells[11][20 + i].character = static_cast<uint8_t>(FAKE_TEXT[i]);
    encode_screen(screen, out);
    return out;
}

// The other user's fake nodes, served by a child process running as that user. Sockets named
// in `root_bound` are bound while the child is still root (so their files are root's) and
// listened on once it is the other user (so SO_PEERCRED names the other user). The directories
// in `directories` are made by the other user, open to everyone. The parent learns of every
// connection and every byte that arrives.
class PlantedSockets {
  public:
    PlantedSockets(const OtherUser &user, const std::vector<std::string> &directories,
                   const std::vector<std::string> &as_user,
                   const std::vector<std::string> &root_bound) {
        int events[2];
        if (pipe(events) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(events[0]);
            serve(user, directories, as_user, root_bound, events[1]);
            _exit(0);
        }
        close(events[1]);
        events_ = events[0];
        char ready = 0;
        ready_ = read(events_, &ready, 1) == 1 && ready == 'r';
        fcntl(events_, F_SETFL, O_NONBLOCK);
    }
    ~PlantedSockets() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (events_ >= 0) close(events_);
    }
    bool ready() const { return ready_; }
    int connections() {
        drain();
        return connections_;
    }
    size_t bytes_received() {
        drain();
        return bytes_;
    }

  private:
    static void serve(const OtherUser &user, const std::vector<std::string> &directories,
                      const std::vector<std::string> &as_user,
                      const std::vector<std::string> &root_bound, int events) {
        std::vector<pollfd> polled;
        std::vector<int> listeners;
        for (const std::string &path : root_bound) {
            int fd = listening_socket(path);
            if (fd < 0) _exit(2);
            listeners.push_back(fd);
        }
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(3);
        // Goes with the test, however the test ends (set after the change of user, which
        // clears it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(0); // the test ended before that
        umask(0);
        for (const std::string &path : directories)
            if (mkdir(path.c_str(), 0777) != 0) _exit(4);
        for (const std::string &path : as_user) {
            int fd = listening_socket(path);
            if (fd < 0) _exit(5);
            listeners.push_back(fd);
        }
        for (int fd : listeners) {
            if (listen(fd, 8) != 0) _exit(6);
            polled.push_back(pollfd{fd, POLLIN, 0});
        }
        size_t listener_count = polled.size();
        if (write(events, "r", 1) != 1) _exit(7);
        for (;;) {
            if (poll(polled.data(), polled.size(), -1) < 0) continue;
            for (size_t i = 0; i < polled.size(); ++i) {
                if ((polled[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                if (i < listener_count) {
                    int connection = accept(polled[i].fd, nullptr, nullptr);
                    if (connection < 0) continue;
                    (void)!write(events, "c", 1);
                    std::string greeting = fake_greeting(static_cast<uint16_t>(i + 1));
                    (void)!send(connection, greeting.data(), greeting.size(), MSG_NOSIGNAL);
                    polled.push_back(pollfd{connection, POLLIN, 0});
                    continue;
                }
                char buffer[256];
                ssize_t count = recv(polled[i].fd, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    close(polled[i].fd);
                    polled[i].fd = -1; // poll passes over it from now on
                    continue;
                }
                std::string report(static_cast<size_t>(count), 'b');
                (void)!write(events, report.data(), report.size());
            }
        }
    }

    void drain() {
        char buffer[256];
        ssize_t count;
        while ((count = read(events_, buffer, sizeof buffer)) > 0)
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] == 'c') ++connections_;
                if (buffer[i] == 'b') ++bytes_;
            }
    }

    pid_t child_ = -1;
    int events_ = -1;
    bool ready_ = false;
    int connections_ = 0;
    size_t bytes_ = 0;
};

// Root's own socket directory for the data directory in `base`: the plain name when it is
// root's, else the one with a suffix beside it.
std::string roots_socket_directory(const std::string &base, const std::string &data) {
    std::string plain = monitor_socket_directory_for(data, 0);
    for (const auto &entry : std::filesystem::directory_iterator(base)) {
        std::string name = entry.path().filename().string();
        struct stat info {};
        if (name.rfind(plain, 0) == 0 && lstat(entry.path().c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode) && info.st_uid == 0)
            return entry.path().string();
    }
    return std::string();
}

bool screen_shows(const TmuxPane &pane, const std::string &text) {
    return pane.dump().find(text) != std::string::npos;
}

TEST(MonitorTrust, RootsJxVMonUsesNoSocketOfAnotherUserAndStillWatchesTheNode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the test makes another local user (useradd) and acts as it";
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    OtherUser other("jxvtestother");
    if (!other.ready()) GTEST_SKIP() << "could not make the local user " << other.name();
    const std::string monitor_program = built_program("JxVMon");

    for (mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        SCOPED_TRACE(mode == 0777 ? "data directory 0777" : "data directory 1777");
        TempDirectory top;
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        const std::string data = top.file("data"), temporary = top.file("tmp");
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        ASSERT_EQ(chmod(data.c_str(), mode), 0);
        ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
        ASSERT_EQ(chmod(temporary.c_str(), 01777), 0);
        top.write("data/JXV30.CFG", "LogFileName JXV30.LOG\nInactivityTimeout 600\n");
        top.write("data/DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));

        // Before the node starts, the other user plants fake nodes 1 and 2 in the data directory
        // and in a directory of its own under the name root's socket directory has in the
        // temporary directory.
        const std::string squatted = temporary + "/" + monitor_socket_directory_for(data, 0);
        PlantedSockets planted(other, {squatted},
                               {data + "/jxvmon-1.sock", data + "/jxvmon-2.sock",
                                squatted + "/jxvmon-1.sock", squatted + "/jxvmon-2.sock"},
                               {});
        ASSERT_TRUE(planted.ready());

        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = data;
        options.environment = {"TMPDIR=" + temporary};
        DoorProcess door(options);
        Caller caller{door};
        ASSERT_TRUE(caller.expect(MENU_BOX)) << door.output();

        // Fake node 3: a socket file of root's, in root's socket directory where the node's own
        // is (and in the data directory), served by a process of the other user.
        std::string base = clean_environment_socket_base();
        if (base == "/tmp") base = temporary;
        std::vector<std::string> root_bound = {data + "/jxvmon-3.sock"};
        std::string own_directory = roots_socket_directory(base, data);
        if (!own_directory.empty()) root_bound.push_back(own_directory + "/jxvmon-3.sock");
        PlantedSockets served(other, {}, {}, root_bound);
        ASSERT_TRUE(served.ready());

        const std::string environment =
            "env -u XDG_RUNTIME_DIR LANG=C.UTF-8 LC_ALL=C.UTF-8 TMPDIR='" + temporary + "' ";
        // JxVMon on a terminal of its own; what it says goes to a file, whole lines.
        auto pane_command = [&](const std::string &node) {
            return "cd '" + data + "' && " + environment + monitor_program + " " + node + " 2>'" +
                   top.file("said-" + node) + "'; echo MON-EXIT=$?; sleep 60";
        };

        // The list shows the node and nothing of the fakes, and says whose they are.
        CommandResult list = run_command("cd '" + data + "' && " + environment + monitor_program);
        EXPECT_EQ(list.status, 0) << list.output;
        EXPECT_NE(list.output.find("   1  John Doe"), std::string::npos) << list.output;
        EXPECT_EQ(list.output.find(FAKE_TEXT), std::string::npos) << list.output;
        EXPECT_NE(list.output.find("skipped node 3: "), std::string::npos) << list.output;
        EXPECT_NE(list.output.find("is served by a process of " + other.described()),
                  std::string::npos)
            << list.output;

        // Fake nodes 2 and 3: nothing shown, nothing sent, the owner named, failure code 2.
        const struct {
            const char *node;
            std::string says;
        } fakes[] = {
            {"2", squatted + " belongs to " + other.described() + ": not used"},
            {"3", "is served by a process of " + other.described()},
        };
        for (const auto &fake : fakes) {
            SCOPED_TRACE(std::string("fake node ") + fake.node);
            TmuxPane pane(pane_command(fake.node));
            ASSERT_TRUE(pane.started());
            pane.text("hunter2");
            pane.keys("Enter");
            EXPECT_TRUE(pane.wait_for_text("MON-EXIT=")) << pane.dump();
            EXPECT_TRUE(screen_shows(pane, "MON-EXIT=2")) << pane.dump();
            std::string said = top.read(std::string("said-") + fake.node);
            EXPECT_NE(said.find(fake.says), std::string::npos) << said;
            EXPECT_FALSE(screen_shows(pane, FAKE_TEXT)) << pane.dump();
        }

        // Node 1 is the real one: JxVMon attaches to it and its keys reach it.
        {
            TmuxPane pane(pane_command("1"));
            ASSERT_TRUE(pane.started());
            EXPECT_TRUE(pane.wait_for_row(24, "[Node: 1]")) << pane.dump();
            EXPECT_TRUE(pane.wait_for_row(21, "(Q)")) << pane.dump();
            EXPECT_FALSE(screen_shows(pane, FAKE_TEXT)) << pane.dump();
            pane.keys("Up");
            EXPECT_TRUE(pane.wait_for_row(25, "Time: 61 mins")) << pane.dump();
            pane.keys("C-]");
            EXPECT_TRUE(pane.wait_for_text("MON-EXIT=0")) << pane.dump();
        }

        EXPECT_EQ(planted.connections(), 0) << "root's JxVMon connected to the other user's socket";
        EXPECT_EQ(planted.bytes_received(), 0u) << "keys went to the other user's socket";
        EXPECT_EQ(served.bytes_received(), 0u) << "keys went to the other user's process";

        caller.type("Q");
        ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
        caller.type("\r");
        EXPECT_EQ(door.wait_exit(15000), 0);
        std::string log = top.read("data/JXV30.LOG");
        EXPECT_EQ(log.find("No sysop monitor"), std::string::npos) << log;
        if (base == temporary) {
            EXPECT_NE(log.find(": " + squatted + " belongs to " + other.described() + "\n"),
                      std::string::npos)
                << log;
        }
        // What the other user planted is still there: the node removed nothing of theirs.
        EXPECT_EQ(access((data + "/jxvmon-1.sock").c_str(), F_OK), 0);
        EXPECT_EQ(access((squatted + "/jxvmon-1.sock").c_str(), F_OK), 0);
    }
}

// The usual installation: the BBS runs the door as its own user, who owns the data directory.
// Root's JxVMon finds that node (in that user's socket directory) and watches it; so does
// JxVMon run as that user.
TEST(MonitorTrust, RootWatchesANodeThatRunsAsTheDataDirectorysOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the test makes another local user (useradd) and acts as it";
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    OtherUser bbs("jxvtestnode");
    if (!bbs.ready()) GTEST_SKIP() << "could not make the local user " << bbs.name();
    const std::string monitor_program = built_program("JxVMon");
    const std::string as_bbs = "/usr/bin/setpriv --reuid=" + std::to_string(bbs.uid) +
                               " --regid=" + std::to_string(bbs.gid) + " --clear-groups ";

    TempDirectory top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string data = top.file("data");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(chown(data.c_str(), bbs.uid, bbs.gid), 0);
    top.write("data/JXV30.CFG", "LogFileName JXV30.LOG\nInactivityTimeout 600\n");
    top.write("data/DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));

    DoorProcess::Options options;
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=" + std::to_string(bbs.uid), "--regid=" + std::to_string(bbs.gid),
                         "--clear-groups", built_program("JXVoTe"), "JXV30.CFG"};
    options.directory = data;
    DoorProcess door(options);
    Caller caller{door};
    ASSERT_TRUE(caller.expect(MENU_BOX)) << door.output();

    std::string socket = clean_environment_socket_base(bbs.uid) + "/" +
                         monitor_socket_directory_for(data, bbs.uid) + "/jxvmon-1.sock";
    struct stat info {};
    ASSERT_EQ(lstat(socket.c_str(), &info), 0) << socket;
    EXPECT_EQ(info.st_uid, bbs.uid);

    const std::string environment = "env -u XDG_RUNTIME_DIR -u TMPDIR LANG=C.UTF-8 LC_ALL=C.UTF-8 ";
    for (const std::string &who : {std::string(), as_bbs}) {
        SCOPED_TRACE(who.empty() ? "root" : bbs.name());
        CommandResult list =
            run_command("cd / && " + environment + who + monitor_program + " -D " + data);
        EXPECT_EQ(list.status, 0) << list.output;
        EXPECT_NE(list.output.find("   1  John Doe"), std::string::npos) << list.output;
    }
    {
        TmuxPane pane("cd / && " + environment + monitor_program + " -D " + data +
                      " 1; echo MON-EXIT=$?; sleep 60");
        ASSERT_TRUE(pane.started());
        EXPECT_TRUE(pane.wait_for_row(24, "[Node: 1]")) << pane.dump();
        pane.keys("Up");
        EXPECT_TRUE(pane.wait_for_row(25, "Time: 61 mins")) << pane.dump();
        pane.keys("C-]");
        EXPECT_TRUE(pane.wait_for_text("MON-EXIT=0")) << pane.dump();
    }

    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(15000), 0);
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the session removed its socket";
}

} // namespace
