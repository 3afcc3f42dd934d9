// The sysop's operating-system shell: the local screen and text info are saved and the
// screen cleared, the caller's output is drained, the terminal front end hands the sysop's
// terminal to the command interpreter (COMSPEC, else SHELL, else /bin/sh), and when it ends
// everything is put back: the front end redrawn, the input queue marked active and emptied,
// the screen, text info and working directory restored. The caller's link stays open
// throughout, whatever kind it is: the door only stops reading it while the shell runs. (A
// -CONNECT link closed for the shell could not be made again where the BBS accepts a single
// connection, and a telnet link would be offered its options a second time.)
//
// The interpreter only ever runs on the sysop's own terminal, the one the front end draws
// on: with no such terminal (a headless or silent console) nothing is run, because the only
// other descriptors are the caller's link. Logging, hooks and the time credit around the shell
// belong to supervision.
#include "session/os_shell.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "session/door_control.h"
#include "session/input.h"
#include "session/link_drain.h"
#include "session/supervise.h"
#include "terminal/console.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"

namespace {

const char *interpreter() {
    const char *names[] = {"COMSPEC", "SHELL"};
    for (const char *name : names) {
        const char *value = getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "/bin/sh";
}

void close_inherited_descriptors() {
    if (close_range(3, ~0U, 0) == 0) return;
    long last = sysconf(_SC_OPEN_MAX);
    if (last < 0 || last > 65536) last = 65536;
    for (int fd = 3; fd < last; ++fd)
        close(fd);
}

// Waits for the interpreter to end. The door must still end within a second when a signal
// asks it to (the caller hung up, the BBS ends the node): the interpreter is then hung up as
// a terminal would hang it up (SIGHUP), and killed if it is still there half a second later.
// The wait wakes at least every QUARTER_SECOND_MS, so a signal that comes just before it
// blocks is not missed.
void wait_for_interpreter(pid_t child) {
    constexpr int QUARTER_SECOND_MS = 250;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    int status;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) break;
        if (end_signal_pending()) {
            kill(child, SIGHUP);
            for (int tick = 0; tick < 50; ++tick) {
                if (waitpid(child, &status, WNOHANG) != 0) {
                    if (pidfd >= 0) close(pidfd);
                    return;
                }
                usleep(10 * 1000);
            }
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        pollfd p{pidfd, POLLIN, 0};
        poll(&p, pidfd >= 0 ? 1 : 0, QUARTER_SECOND_MS);
    }
    if (pidfd >= 0) close(pidfd);
}

// Runs the interpreter with the terminal as its standard input, output and error, and waits
// for it. The door ignores the terminal's interrupt keys meanwhile, as system() does.
void run_interpreter(int in_fd, int out_fd) {
    const char *program = interpreter();
    struct sigaction ignore {
    }, old_interrupt{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t child = fork();
    if (child == 0) {
        if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0) _exit(127);
        close_inherited_descriptors();
        const int defaults[] = {SIGINT,   SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE,
                                SIGWINCH, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU};
        for (int signal_number : defaults)
            signal(signal_number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl(program, program, static_cast<char *>(nullptr));
        const char *message = "The command interpreter could not be started: ";
        ssize_t ignored = write(2, message, strlen(message));
        ignored = write(2, program, strlen(program));
        ignored = write(2, "\r\n", 2);
        (void)ignored;
        _exit(127);
    }
    if (child > 0) {
        wait_for_interpreter(child);
        // An interactive shell may have moved the terminal to its own process group; take it
        // back so that the door can read its keys again.
        if (isatty(in_fd) && tcgetpgrp(in_fd) != getpgrp() && tcgetsid(in_fd) == getsid(0)) {
            struct sigaction old_ttou {};
            sigaction(SIGTTOU, &ignore, &old_ttou);
            tcsetpgrp(in_fd, getpgrp());
            sigaction(SIGTTOU, &old_ttou, nullptr);
        }
    }
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
}

} // namespace

void run_operating_system_shell() {
    ConsoleFrontEnd *front_end = console_front_end();
    if (front_end == nullptr || console_is_silent()) return;
    int in_fd = front_end->terminal_fd(), out_fd = front_end->terminal_out_fd();
    if (in_fd < 0 || out_fd < 0) return;

    // On the heap for the shell's time only: a static screen would stay with every node.
    std::vector<Cell> saved_screen(SCREEN_ROWS * SCREEN_COLUMNS);
    console_get_block(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved_screen.data());
    TextInfo saved_info = console_get_text_info();
    console_set_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
    console_set_attribute(7);
    console_clear();
    console_flush();

    char *directory = getcwd(nullptr, 0);
    std::string saved_directory = directory != nullptr ? directory : "";
    free(directory);

    DoorControl &d = door_control;
    if (d.bps != 0 && d.remote_link != nullptr) wait_output_drain(10000);

    front_end->suspend();
    run_interpreter(in_fd, out_fd);
    front_end->resume();

    if (d.input_queue != nullptr) input_queue_touch(d.input_queue);
    clear_input_buffer();

    if (!saved_directory.empty() && chdir(saved_directory.c_str()) != 0) {
        // The directory has gone: the door goes on where it is.
    }
    console_put_block(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved_screen.data());
    console_set_text_info(saved_info);
    console_flush();
}
