// Output throughput helper: a remote session on the descriptor given with -HANDLE (no drop
// file: the rate and port are given on the command line) that prints a 1 MiB burst of text
// through display_bytes, in pieces of 2048 bytes as a door prints a screen, mirrored on the
// headless local console, and then ends the session. bench/door_process.py reads the other
// end of the socket and times the burst beside `cat` of the same bytes.
//   output_burst -HANDLE <fd>
#include <cstring>
#include <string>
#include <vector>

#include "session/command_line.h"
#include "session/door_control.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"

int main(int argc, char **argv) {
    std::vector<std::string> words = {"output_burst", "-B",    "38400",  "-P",        "1",
                                      "-USERNAME",    "Bench", "Caller", "-TIMELEFT", "60"};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    std::vector<char *> arguments;
    for (std::string &word : words)
        arguments.push_back(&word[0]);
    arguments.push_back(nullptr);
    parse_command_line(static_cast<int>(words.size()), arguments.data());
    session_start();

    // Lines of text, as a door sends them; no 0xFF, so telnet escaping adds nothing.
    std::string burst;
    while (burst.size() < (1u << 20))
        burst += "The quick brown fox jumps over the lazy dog, again and again and again.\r\n";
    burst.resize(1u << 20);
    for (size_t at = 0; at < burst.size(); at += 2048)
        display_bytes(burst.data() + at, 2048, true);
    session_exit(0, false);
    return 0;
}
