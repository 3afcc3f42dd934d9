// Where the node offers its monitor socket, and what it does with what it finds there at start:
// a killed node's socket is replaced, anything else under the name or the directory's name is
// left as it is and said in the log, and a runtime directory others may write is not used.
#include "tests/session/monitor_socket_support.h"

namespace {

using namespace monitor_socket_testing;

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
