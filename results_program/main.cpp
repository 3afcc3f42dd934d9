// JxVRes, the voting booth's results outside the door: reads the question file of a data
// directory as the door reads it and writes the results as a bulletin for the BBS, a web
// page, JSON or CSV; or one line for a logon script saying how many questions are new to a
// caller. It never writes, creates or locks for writing a data file.
//
//   JxVRes [-D DIR] [-f utf8|ansi|ascii|html|json|csv] [-o FILE] [-q N | -n N] [-w]
//   JxVRes [-D DIR] [-o FILE] --new-for NAME
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "door/data_files.h"
#include "results_program/publish.h"
#include "results_program/signals.h"

#ifndef JX_VERSION
#define JX_VERSION "3.0"
#endif

namespace {

// The options are named in three places that must agree: here, in LONG_OPTIONS and, for those with
// a letter, in the string given to getopt_long.
const char USAGE[] =
    "Usage: JxVRes [OPTION]...\n"
    "Publishes the results of the JaXL VoTe voting booth from its data files.\n"
    "\n"
    "  -D, --data-dir DIR    the door's data directory (default: the current directory)\n"
    "  -f, --format FORMAT   utf8 (default), ansi, ascii, html, json or csv\n"
    "  -o, --output FILE     write FILE, replaced whole (default: standard output)\n"
    "  -q, --question N      only question N, numbered as the door's picker lists them\n"
    "  -n, --newest N        only the N newest questions, the newest first\n"
    "      --new-for NAME    one line saying how many questions NAME has not voted on\n"
    "  -w, --watch           keep running; write again after every change\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 a data file could not be read; 2 wrong usage;\n"
    "3 no such question; 4 the output could not be written; 5 no question file yet\n"
    "(the \"no questions\" form was written); 6 written, with damaged records reported.\n"
    "See JxVRes(1).\n";

int usage_error(const std::string &message) {
    fprintf(stderr, "JxVRes: %s\nTry 'JxVRes --help' for more information.\n", message.c_str());
    return EXIT_USAGE;
}

// A whole positive number, or 0.
int positive_number(const char *text) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    // Empty text needs its own test, since strtol then leaves end on the final null byte and seems
    // to have read everything. "12x" stops at the x, and 0, -3 and 100001 fall outside the range,
    // so all of them give 0, which the callers report as wrong usage.
    if (*text == '\0' || *end != '\0' || errno != 0 || value < 1 || value > 100000) return 0;
    return static_cast<int>(value);
}

// Numbering starts above the character codes so that these values cannot clash with an option
// letter in the switch.
enum LongOnly { OPTION_NEW_FOR = 256, OPTION_VERSION };

} // namespace

int main(int argc, char **argv) {
    static const option LONG_OPTIONS[] = {{"data-dir", required_argument, nullptr, 'D'},
                                          {"format", required_argument, nullptr, 'f'},
                                          {"output", required_argument, nullptr, 'o'},
                                          {"question", required_argument, nullptr, 'q'},
                                          {"newest", required_argument, nullptr, 'n'},
                                          {"new-for", required_argument, nullptr, OPTION_NEW_FOR},
                                          {"watch", no_argument, nullptr, 'w'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, OPTION_VERSION},
                                          {nullptr, 0, nullptr, 0}};

    PublishSettings settings;
    settings.data_directory = ".";
    std::string output_path;
    bool new_for = false;
    std::string caller_name;
    opterr = 0;
    int option;
    // The leading colon makes a missing value come back as ':' instead of '?', so that the two
    // errors can have their own messages. An option given twice keeps its last value.
    while ((option = getopt_long(argc, argv, ":D:f:o:q:n:wh", LONG_OPTIONS, nullptr)) != -1) {
        switch (option) {
        case 'D':
            settings.data_directory = optarg;
            if (settings.data_directory.empty()) return usage_error("an empty data directory");
            break;
        case 'f': {
            std::optional<Format> format = format_named(optarg);
            if (!format) return usage_error(std::string("unknown format '") + optarg + "'");
            settings.format = *format;
            break;
        }
        case 'o':
            output_path = optarg;
            // OutputFile takes an empty path to mean standard output, so an empty name, perhaps
            // from an unset shell variable, would print the results instead of writing a file.
            if (output_path.empty()) return usage_error("an empty output file name");
            break;
        case 'q':
            // In the settings 0 means that no question was chosen, so a bad number has to be
            // refused here or it would pass for no choice at all.
            settings.question = positive_number(optarg);
            if (settings.question == 0)
                return usage_error(std::string("'") + optarg + "' is not a question number");
            break;
        case 'n':
            settings.newest = positive_number(optarg);
            if (settings.newest == 0)
                return usage_error(std::string("'") + optarg + "' is not a number of questions");
            break;
        case OPTION_NEW_FOR:
            new_for = true;
            caller_name = optarg;
            if (caller_name.empty()) return usage_error("--new-for needs a caller's name");
            break;
        case 'w':
            settings.watching = true;
            break;
        case 'h':
            fputs(USAGE, stdout);
            return EXIT_WRITTEN;
        case OPTION_VERSION:
            printf("JxVRes (JaXL VoTe) %s\n", JX_VERSION);
            return EXIT_WRITTEN;
        case ':':
            return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc)
        return usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    // Checked after the loop because the options may come in any order.
    if (settings.question > 0 && settings.newest > 0)
        return usage_error("--question and --newest exclude each other");
    if (new_for) {
        if (settings.watching) return usage_error("--new-for is a single line; it does not watch");
        if (settings.question > 0 || settings.newest > 0)
            return usage_error("--new-for counts every question; no --question or --newest");
        if (!is_bulletin(settings.format))
            return usage_error("--new-for writes a line of text: format utf8, ansi or ascii");
    }

    // The data directory must be there and readable; its files may be missing.
    struct stat directory {};
    std::string why;
    // Listing the directory needs R_OK and reaching the files in it needs X_OK. stat follows
    // links, so a link to a directory is accepted.
    if (stat(settings.data_directory.c_str(), &directory) != 0)
        why = strerror(errno);
    else if (!S_ISDIR(directory.st_mode))
        why = "not a directory";
    else if (access(settings.data_directory.c_str(), R_OK | X_OK) != 0)
        why = strerror(errno);
    if (!why.empty()) {
        fprintf(stderr, "JxVRes: cannot read the data directory %s: %s\n",
                settings.data_directory.c_str(), why.c_str());
        return EXIT_NOT_READ;
    }

    install_signal_handling();
    OutputFile output(output_path);
    // So far only the output's directory has been opened; the file is made when it is written. A
    // bad path thus ends the program before any question is read.
    if (!output.usable()) {
        fprintf(stderr, "JxVRes: cannot write %s: %s\n", output_path.c_str(), output.error.c_str());
        return EXIT_NOT_WRITTEN;
    }
    // Must come before publishing: write compares its target with these two files and refuses to
    // replace them, even when the output name is a link that leads to one.
    output.protect(settings.data_directory, QUESTION_FILE_NAME, USER_FILE_NAME);

    int code;
    if (new_for) {
        code = publish_new_questions(settings, caller_name, output);
    } else if (settings.watching) {
        code = watch_and_publish(settings, output);
    } else {
        PassMemory memory;
        code = publish_once(settings, output, memory);
        // PASS_HELD is the result of a pass, not an exit status. Here there is no second pass, so
        // it counts as not read.
        if (code == PASS_HELD) code = EXIT_NOT_READ;
    }
    // A single run counts as stopped whenever a stop was requested, whatever its code. A watch
    // does so only when it returns PASS_STOPPED; otherwise its own code becomes the exit status.
    if (code == PASS_STOPPED || (!settings.watching && stop_requested())) {
        // Stopped by SIGTERM or SIGINT while waiting for a file or writing to a reader that
        // does not read: end as the signal ends a program.
        const int number = stop_signal() != 0 ? stop_signal() : SIGTERM;
        // The default action must be back before raise, or the handler installed above would take
        // the signal and the program would go on. The parent process then sees an end by signal,
        // not an exit code. The return below is reached only if the signal does not end the
        // process, for example because it is blocked.
        signal(number, SIG_DFL);
        raise(number);
        return EXIT_NOT_READ;
    }
    return code;
}
