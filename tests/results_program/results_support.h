// Helpers for JxVRes's tests: running the built program, what the door's own results screen
// shows for a question (the door's show_results in a scripted session), readers for the CSV
// and HTML outputs, and the check that every output form of a data directory holds what the
// door's results screen shows for each of its questions.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "door/records.h"
#include "tests/harness/session_harness.h"

struct RunResult {
    int exit_code = -1; // 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs the built JxVRes with these arguments and TZ=UTC (plus `environment`), standard input
// empty; waits for it and gathers what it printed.
RunResult run_jxvres(const std::vector<std::string> &arguments,
                     const std::vector<std::string> &environment = {});

// Starts the built JxVRes in the background (TZ=UTC, standard output and error into the file
// `log`); the test signals and reaps it.
pid_t start_jxvres(const std::vector<std::string> &arguments, const std::string &log);
// Waits up to timeout_ms for the child to end: its exit code, 128 + signal, or -1 on timeout.
int wait_for_exit(pid_t pid, int timeout_ms);

// Question records of the file's bytes: the whole records of the first 700.
std::vector<QuestionRecord> records_of(const std::string &file_bytes);

// The lines the door's results screen shows a caller for this record (colour codes removed;
// ANSI caller: CP437 rules and bars; plain caller: "-", "=" and ASCII stand-ins).
std::vector<std::string> door_results_screen(const QuestionRecord &record,
                                             ScriptedSession::Mode mode);

// CP437 bytes as UTF-8, every byte its glyph (the door's glyph table).
std::string glyphs_in_utf8(const std::string &cp437);
// The lines of a text, split at `end`.
std::vector<std::string> split_lines(const std::string &text, const std::string &end);
// RFC 4180 records; false when the text is not well-formed CSV.
bool read_csv(const std::string &text, std::vector<std::vector<std::string>> &rows);
// The text of an HTML page as shown: tags left out, the five entities and &middot; decoded.
std::string html_text(const std::string &html);

// Runs JxVRes on `directory` in every form and checks each against the door's results screen
// for every question the door lists there, in the door's numbering. `expected_exit` is the
// code each run must end with.
void expect_every_format_holds_the_door_results(const std::string &directory, int expected_exit);
