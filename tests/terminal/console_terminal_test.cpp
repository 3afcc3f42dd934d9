// The ncursesw front end on a real pseudo-terminal: a child process opens it on the pty's
// slave side, draws a screen and reports every key it decodes; the test holds the master side
// as the sysop's terminal would, reads what is drawn and types key sequences.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "terminal/console.h"
#include "terminal/console_terminal.h"

namespace {

// The child: front end on its standard descriptors (the pty slave), reporting keys as
// "XXXX\n" hex lines on `report`, until it reads 'q'. Its exit status says whether the
// terminal was given back in the modes it had.
[[noreturn]] void run_front_end(int report) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    struct termios before {};
    tcgetattr(0, &before);
    ConsoleFrontEnd *front_end = console_open_terminal(0, 1);
    if (front_end == nullptr) _exit(2);
    console_set_front_end(front_end);
    console_initialise(false);
    console_set_attribute(0x1E);
    // A caller's control bytes and CP437 line drawing, shown as glyphs; the bell written
    // through console_write rings instead.
    const char text[] = "\x01\x1b\x07 \xc9\xcd\xbb Hi \xb1";
    console_write(text, sizeof text - 1);
    console_put_text(1, 2, "\x07\x7f", 2, 0x07);
    console_flush();
    if (write(report, "READY\n", 6) != 6) _exit(3);
    for (;;) {
        while (console_key_pending()) {
            int key = console_read_key();
            char line[16];
            int length = snprintf(line, sizeof line, "%04X\n", key);
            if (write(report, line, static_cast<size_t>(length)) != length) _exit(3);
            if (key == 'q') {
                console_set_front_end(nullptr);
                delete front_end;
                struct termios after {};
                tcgetattr(0, &after);
                bool restored = (after.c_lflag & (ECHO | ICANON | ISIG)) ==
                                (before.c_lflag & (ECHO | ICANON | ISIG));
                _exit(restored ? 0 : 4);
            }
        }
        console_flush();
        int timeout = front_end->key_timeout_ms();
        struct pollfd fd {
            front_end->key_fd(), POLLIN, 0
        };
        poll(&fd, 1, timeout >= 0 ? timeout : 200);
    }
}

class TerminalFrontEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        child = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_fds[0]);
            run_front_end(pipe_fds[1]);
        }
        close(pipe_fds[1]);
        report = pipe_fds[0];
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close(master);
        close(report);
    }

    // Reads both sides until `done` holds or the bound of ten seconds passes.
    bool pump(const std::function<bool()> &done, int rounds = 200) {
        for (int round = 0; round < rounds && !done(); ++round) {
            struct pollfd fds[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0) continue;
            char buffer[4096];
            if (fds[0].revents & POLLIN) {
                ssize_t count = read(master, buffer, sizeof buffer);
                if (count > 0) screen_output.append(buffer, static_cast<size_t>(count));
            }
            if (fds[1].revents & POLLIN) {
                ssize_t count = read(report, buffer, sizeof buffer);
                if (count > 0) reports.append(buffer, static_cast<size_t>(count));
            }
        }
        return done();
    }

    bool reported(const std::string &line) { return reports.find(line) != std::string::npos; }

    void type(const std::string &bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    pid_t child = -1;
    int master = -1, report = -1;
    std::string screen_output, reports;
};

TEST_F(TerminalFrontEnd, DrawsGlyphsDecodesKeysAndGivesTheTerminalBack) {
    ASSERT_TRUE(pump([&] { return reported("READY\n"); })) << screen_output;
    ASSERT_TRUE(pump([&] { return screen_output.find("Hi") != std::string::npos; }));
    pump([&] { return screen_output.find("\xe2\x96\x92") != std::string::npos; });

    // Glyphs, never the caller's control bytes themselves.
    EXPECT_NE(screen_output.find("\xe2\x98\xba"), std::string::npos); // 1 as a face
    EXPECT_NE(screen_output.find("\xe2\x86\x90"), std::string::npos); // ESC as an arrow
    EXPECT_NE(screen_output.find("\xe2\x80\xa2"), std::string::npos); // bell as a dot
    EXPECT_NE(screen_output.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"), std::string::npos);
    EXPECT_NE(screen_output.find("\xe2\x96\x92"), std::string::npos); // 177 shaded block
    EXPECT_EQ(screen_output.find('\x01'), std::string::npos);
    EXPECT_NE(screen_output.find('\x07'), std::string::npos); // the bell rang

    // F1, Up, Alt-K, Enter, F9 (xterm), F10 (VT220 form), Backspace.
    type("\x1bOP\x1b[A\x1bk\r\x1b[20~\x1b[21~\x7f");
    ASSERT_TRUE(pump([&] { return reported("0008\n"); })) << reports;
    EXPECT_EQ(reports, "READY\n3B00\n4800\n2500\n000D\n4300\n4400\n0008\n");

    // A lone Escape is told from a prefix once the short delay has passed.
    type("\x1b");
    ASSERT_TRUE(pump([&] { return reported("001B\n"); })) << reports;

    // A terminal smaller than the console: the top-left part shows, and the sysop is told.
    struct winsize small {};
    small.ws_row = 20;
    small.ws_col = 60;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &small), 0);
    EXPECT_TRUE(pump([&] {
        return screen_output.find("smaller than the 80x25 console") != std::string::npos;
    })) << screen_output.substr(screen_output.size() > 400 ? screen_output.size() - 400 : 0);

    type("q");
    ASSERT_TRUE(pump([&] { return reported("0071\n"); }));
    int status = 0;
    for (int round = 0; round < 200; ++round) {
        pump([] { return false; }, 1);
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    child = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "terminal modes not restored";
}

TEST(TerminalFrontEndOpen, RefusesDescriptorsThatAreNoTerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(console_open_terminal(fds[0], fds[1]), nullptr);
    EXPECT_EQ(console_open_terminal(-1, 1), nullptr);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
