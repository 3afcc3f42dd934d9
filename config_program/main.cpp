// JxVcFg: the configuration program. The sysop runs it by hand; it asks its
// questions on the terminal (or reads the answers from standard input) and
// writes the door's configuration file for one node. It takes no arguments.
#include "ansi_console.h"
#include "interview.h"

#include <csignal>

#include <unistd.h>

int main() {
    // A screen that goes away (a closed pipe) must not stop the interview
    // halfway through writing the file.
    std::signal(SIGPIPE, SIG_IGN);
    int code;
    {
        jxcfg::Console console(STDIN_FILENO, STDOUT_FILENO);
        code = jxcfg::run_interview(console);
    }
    return code;
}
