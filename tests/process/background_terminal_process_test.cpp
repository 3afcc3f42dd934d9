// A BBS left running in the background of a terminal (started with "&" from a shell) hands a
// node its caller's socket; the door inherits that terminal as its controlling terminal, in a
// process group that is not the terminal's foreground group. Taking over that terminal as the
// sysop's screen would stop the door (SIGTTOU) for good, before the caller saw anything. The
// door runs headless there instead: the caller gets the menu over the socket and quits.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

// The text without its ANSI colour and cursor sequences.
std::string visible(const std::string &bytes) {
    std::string text;
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at += 2;
            while (at < bytes.size() && !(bytes[at] >= '@' && bytes[at] <= '~'))
                ++at;
            continue;
        }
        text += bytes[at];
    }
    return text;
}

// The "shell": a session leader holding a pty (the sysop's terminal) as its controlling
// terminal in the foreground. The "BBS job": the door, run in a process group of its own in
// that session, so in the terminal's background, with the caller's socket as descriptor 3.
class BackgroundDoor {
  public:
    explicit BackgroundDoor(const std::string &directory) {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        caller_ = pair[0];
        int pid_pipe[2];
        if (pipe(pid_pipe) != 0) return;
        std::string program = built_program("JXVoTe");
        shell_ = fork();
        if (shell_ == 0) {
            close(master_);
            close(caller_);
            close(pid_pipe[0]);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);
                int devnull = open("/dev/null", O_RDWR);
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
                dup2(pair[1], 3);
                if (chdir(directory.c_str()) != 0) _exit(126);
                const char *argv[] = {program.c_str(), "JXV30.CFG", "-HANDLE", "3", nullptr};
                const char *envp[] = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC",
                                      "JXVOTE_SYSLOG_SOCKET=/nonexistent/jxvote-tests/syslog",
                                      nullptr};
                execve(argv[0], const_cast<char **>(argv), const_cast<char **>(envp));
                _exit(127);
            }
            setpgid(job, job);
            (void)!write(pid_pipe[1], &job, sizeof job);
            int status = 0;
            while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(slave);
        close(pair[1]);
        close(pid_pipe[1]);
        if (read(pid_pipe[0], &door_, sizeof door_) != sizeof door_) door_ = -1;
        close(pid_pipe[0]);
        fcntl(caller_, F_SETFL, O_NONBLOCK);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~BackgroundDoor() {
        if (door_ > 0) kill(door_, SIGKILL);
        if (shell_ > 0) {
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        close(caller_);
        close(master_);
    }
    bool started() const { return door_ > 0; }
    // Reads the caller's socket (and drains the terminal) until `text` arrives or 10 s pass.
    bool wait_for(const std::string &text) {
        for (int turn = 0; turn < 100; ++turn) {
            if (visible(received_).find(text) != std::string::npos) return true;
            pollfd fds[2] = {{caller_, POLLIN, 0}, {master_, POLLIN, 0}};
            poll(fds, 2, 100);
            char buffer[4096];
            ssize_t got = read(caller_, buffer, sizeof buffer);
            if (got > 0) received_.append(buffer, static_cast<size_t>(got));
            while (read(master_, buffer, sizeof buffer) > 0) {
            }
        }
        return visible(received_).find(text) != std::string::npos;
    }
    void send(const std::string &bytes) { (void)!write(caller_, bytes.data(), bytes.size()); }
    // The door's exit code as the "shell" saw it, or -1 when it has not ended within 10 s.
    int wait_exit() {
        for (int turn = 0; turn < 100; ++turn) {
            int status = 0;
            if (waitpid(shell_, &status, WNOHANG) == shell_) {
                shell_ = -1;
                door_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            wait_for("\x01never\x01");
        }
        return -1;
    }
    const std::string &received() const { return received_; }

  private:
    int master_ = -1;
    int caller_ = -1;
    pid_t shell_ = -1;
    pid_t door_ = -1;
    std::string received_;
};

TEST(BackgroundTerminal, DoorRunsHeadlessAndTheCallerIsServed) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "");
    dir.write("DOOR.SYS", sample_door_sys());
    BackgroundDoor door(dir.path());
    ASSERT_TRUE(door.started());
    ASSERT_TRUE(door.wait_for(MENU_BOX)) << "caller got: " << door.received();
    door.send("Q");
    ASSERT_TRUE(door.wait_for("Press [ENTER] to continue")) << door.received();
    door.send("\r");
    EXPECT_EQ(door.wait_exit(), 0);
}

} // namespace
