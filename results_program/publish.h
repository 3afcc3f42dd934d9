// One publishing pass of JxVRes, and the watch loop that repeats it on every change of the
// question file. A pass reads the question file (booth_reading), chooses the questions asked
// for, renders them (formats) and writes the output whole (output_file); what went wrong is
// told on standard error, one line each, beginning "JxVRes: " and naming the file.
#pragma once

#include <string>
#include <vector>

#include "results_program/formats.h"
#include "results_program/output_file.h"

// Exit codes, as the manual page lists them.
enum ExitCode {
    EXIT_WRITTEN = 0,
    EXIT_NOT_READ = 1, // data directory, question file or user file unreadable or held
    EXIT_USAGE = 2,    // a wrong option or value
    EXIT_NO_SUCH_QUESTION = 3,
    EXIT_NOT_WRITTEN = 4,      // the output could not be written
    EXIT_NO_QUESTION_FILE = 5, // written: "No questions have been created so far."
    EXIT_DAMAGED = 6           // written, and the question file holds records the door never writes
};

struct PublishSettings {
    std::string data_directory;
    Format format = Format::utf8;
    int question = 0; // -q: one question by its number (0: not asked)
    int newest = 0;   // -n: the newest questions (0: not asked)
    bool watching = false;
};

std::string question_file_path(const std::string &data_directory);
std::string user_file_path(const std::string &data_directory);

// Remembers what a watch already told the sysop, so that every rewrite does not repeat it.
struct PassMemory {
    std::vector<std::string> told;
};

// What a pass returns besides an exit code: a stop was asked for while it waited for a file
// or wrote the output; a node held the question file for longer than the door waits. Nothing
// was written then.
constexpr int PASS_STOPPED = -1;
constexpr int PASS_HELD = -2;

// One pass; returns its exit code, or PASS_STOPPED or PASS_HELD.
int publish_once(const PublishSettings &settings, OutputFile &output, PassMemory &memory);

// --new-for: the one line for the caller `name`.
int publish_new_questions(const PublishSettings &settings, const std::string &name,
                          OutputFile &output);

// --watch: a pass now, then one after every change of the question file, until SIGTERM or
// SIGINT (exit code 0). SIGHUP asks for a pass at once. Returns the exit code.
int watch_and_publish(const PublishSettings &settings, OutputFile &output);
