// The sysop's operating-system shell: a real interpreter (a small script named by COMSPEC or
// SHELL) run on the front end's terminal descriptors, with the screen, text info, working
// directory, link and input queue checked around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "session/door_control.h"
#include "session/os_shell.h"
#include "terminal/console.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

// A front end standing for the sysop's terminal: the interpreter reads /dev/null and writes
// into a pipe the test reads afterwards.
class PipeTerminal final : public ConsoleFrontEnd {
  public:
    PipeTerminal() {
        in_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    }
    ~PipeTerminal() override {
        close(in_);
        close(pipe_[0]);
        close(pipe_[1]);
    }
    void show(const ConsoleScreen &screen) override {
        ++shows;
        last_shown = screen;
    }
    bool key_pending() override { return false; }
    int read_key() override { return -1; }
    int key_fd() override { return -1; }
    void beep() override {}
    void suspend() override {
        ++suspends;
        suspended_with = last_shown;
    }
    void resume() override { ++resumes; }
    int terminal_fd() override { return in_; }
    int terminal_out_fd() override { return pipe_[1]; }

    std::string output() {
        close(pipe_[1]);
        pipe_[1] = -1;
        std::string text;
        char buffer[256];
        ssize_t count;
        while ((count = read(pipe_[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, count);
        return text;
    }

    int shows = 0, suspends = 0, resumes = 0;
    ConsoleScreen last_shown, suspended_with;

  private:
    int in_ = -1;
    int pipe_[2] = {-1, -1};
};

class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/jx_shell_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        char *here = getcwd(nullptr, 0);
        start_directory = here;
        free(here);
        script = directory + "/interpreter";
        std::ofstream out(script);
        // Says what it was called and where it ran, and marks that it ran.
        out << "#!/bin/sh\necho \"ran as $0 in $(pwd)\"\ntouch " << directory << "/marker\n";
        out.close();
        chmod(script.c_str(), 0755);
        unsetenv("COMSPEC");
        unsetenv("SHELL");
    }
    void TearDown() override {
        ASSERT_EQ(chdir(start_directory.c_str()), 0);
        unlink((directory + "/marker").c_str());
        unlink(script.c_str());
        rmdir(directory.c_str());
    }
    bool ran() const { return access((directory + "/marker").c_str(), F_OK) == 0; }

    std::string directory, start_directory, script;
};

// Supervision runs while the input buffer is cleared after the shell; this hook stands for
// anything in the door that changes the working directory meanwhile.
void wander_off() {
    if (chdir("/") != 0) ADD_FAILURE() << "chdir";
}

void fill_screen() {
    console_set_window(1, 1, 80, 23);
    console_set_attribute(0x1E);
    console_set_cursor(1, 1);
    for (int row = 1; row <= 22; ++row)
        console_write_string("caller's text on the screen\r\n");
    console_set_cursor(12, 7);
}

// A session whose console shows on a pipe terminal, as a sysop's terminal would. The console
// goes back to the session's own front end before the terminal goes, also when an assertion
// ends a test early: the session's end still draws on the console.
struct ShellSession {
    explicit ShellSession(Mode mode) : session(mode) {
        session.start();
        console_set_front_end(&terminal);
    }
    ~ShellSession() { console_set_front_end(&session.console); }
    ScriptedSession session;
    PipeTerminal terminal;
};

TEST_F(Shell, RunsComspecOnTheSysopsTerminalAndRestoresEverything) {
    ShellSession shell(Mode::local);
    ScriptedSession &session = shell.session;
    PipeTerminal &terminal = shell.terminal;
    setenv("COMSPEC", script.c_str(), 1);
    setenv("SHELL", "/bin/false", 1);
    fill_screen();
    ConsoleScreen before = console_screen();
    TextInfo info_before = console_get_text_info();
    session.clock.advance_ms(500 * 1000);
    door_control.supervise_hook = wander_off;

    run_operating_system_shell();
    door_control.supervise_hook = nullptr;

    EXPECT_TRUE(ran());
    EXPECT_EQ(terminal.output(), "ran as " + script + " in " + start_directory + "\n");
    EXPECT_EQ(terminal.suspends, 1);
    EXPECT_EQ(terminal.resumes, 1);
    // The sysop saw a cleared screen in attribute 7 before the terminal was handed over.
    EXPECT_EQ(terminal.suspended_with.cells[0][0], (Cell{' ', 7}));
    EXPECT_EQ(terminal.suspended_with.cells[24][79], (Cell{' ', 7}));
    EXPECT_EQ(console_screen(), before);
    TextInfo info = console_get_text_info();
    EXPECT_EQ(info.window_bottom, info_before.window_bottom);
    EXPECT_EQ(info.attribute, 0x1E);
    EXPECT_EQ(info.cursor_column, 12);
    EXPECT_EQ(info.cursor_row, 7);
    EXPECT_EQ(terminal.last_shown, before); // and is shown the restored screen at once
    char *here = getcwd(nullptr, 0);
    EXPECT_EQ(std::string(here), start_directory);
    free(here);
    EXPECT_EQ(input_queue_last_activity(door_control.input_queue), session.clock.ticks_ms() / 1000);
}

TEST_F(Shell, FallsBackToShellWhenComspecIsUnsetOrEmpty) {
    ShellSession shell(Mode::local);
    setenv("COMSPEC", "", 1);
    setenv("SHELL", script.c_str(), 1);
    run_operating_system_shell();
    EXPECT_TRUE(ran());
}

TEST_F(Shell, FallsBackToBinShWhenNeitherIsSet) {
    ShellSession shell(Mode::local);
    PipeTerminal &terminal = shell.terminal;
    run_operating_system_shell(); // /bin/sh reads /dev/null and ends at once
    EXPECT_EQ(terminal.suspends, 1);
    EXPECT_EQ(terminal.resumes, 1);
    EXPECT_FALSE(ran());
}

TEST_F(Shell, InterpreterThatCannotStartIsReportedOnTheTerminal) {
    ShellSession shell(Mode::local);
    PipeTerminal &terminal = shell.terminal;
    setenv("COMSPEC", (directory + "/missing").c_str(), 1);
    fill_screen();
    ConsoleScreen before = console_screen();
    run_operating_system_shell();
    EXPECT_EQ(terminal.output(),
              "The command interpreter could not be started: " + directory + "/missing\r\n");
    EXPECT_EQ(console_screen(), before);
}

// The caller's link stays open across the shell, on every kind of link: nothing is closed or
// opened again (a telnet link would get its offer twice). Output waiting for the caller is
// drained first; keys waiting from before the shell are thrown away with the input buffer.
TEST_F(Shell, RemoteSessionKeepsTheLinkOpenAcrossTheShell) {
    ShellSession shell(Mode::remote_ansi);
    ScriptedSession &session = shell.session;
    setenv("COMSPEC", script.c_str(), 1);
    RemoteLink *link = door_control.remote_link;
    ASSERT_NE(link, nullptr);
    link->telnet = 1;
    ASSERT_EQ(input_queue_add(door_control.input_queue, InputEvent{0, 0, 1, 'x'}), QueueResult::ok);
    session.link.incoming = "typed before";
    session.take_sent();
    const size_t handed_over = session.link.sent.size();
    session.link.room = 0;
    const std::string waiting = "output for the caller";
    link_send_buffer(link, waiting.data(), waiting.size());
    session.link.room = -1;
    run_operating_system_shell();
    EXPECT_TRUE(ran());
    EXPECT_FALSE(session.link.closed);
    EXPECT_EQ(door_control.remote_link, link);
    EXPECT_EQ(link->open, 1);
    // What the door itself handed over (the harness's take_sent would hand over the rest).
    EXPECT_EQ(session.link.sent.substr(handed_over), waiting)
        << "drained before the shell, no second offer";
    EXPECT_FALSE(input_queue_pending(door_control.input_queue));
    EXPECT_EQ(link_get_byte(link, false), -1);
}

TEST_F(Shell, WithoutASysopTerminalNothingIsRun) {
    ScriptedSession session(Mode::remote_ansi);
    session.start();
    setenv("COMSPEC", script.c_str(), 1);
    console_set_front_end(nullptr); // headless
    fill_screen();
    ConsoleScreen before = console_screen();
    run_operating_system_shell();
    EXPECT_FALSE(ran());
    EXPECT_FALSE(session.link.closed);
    EXPECT_EQ(console_screen(), before);
    console_set_front_end(&session.console); // the scripted console has no terminal either
    run_operating_system_shell();
    EXPECT_FALSE(ran());
    EXPECT_EQ(session.console.suspends, 0);
}

} // namespace
