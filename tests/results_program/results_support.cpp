// JxVRes's test helpers (see results_support.h).
#include "tests/results_program/results_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "door/results.h"
#include "terminal/cp437.h"
#include "terminal/printable_text.h"
#include "terminal/utf8.h"
#include "tests/door/booth_session.h"
#include "tests/harness/process_harness.h"
#include "tests/results_program/json_reader.h"

extern char **environ;

namespace {

// Gives the array that execve wants, closed by a null pointer. The pointers lead into the given
// strings, so these must live on unchanged until the call.
std::vector<char *> c_strings(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child gets this small fixed environment and nothing of the test's own. UTC makes its times
// comparable with those worked out here.
std::vector<std::string> child_environment(const std::vector<std::string> &extra) {
    std::vector<std::string> environment = {"TZ=UTC", "PATH=/usr/bin:/bin", "LC_ALL=C"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// One read at most. At the end of the pipe or on an error nothing is added, which the caller takes
// as the sign to close it.
void read_into(int fd, std::string &out) {
    char buffer[65536];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) out.append(buffer, static_cast<size_t>(got));
}

// A file that cannot be opened gives an empty text, from which records_of makes no records.
std::string file_contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Counts the bytes that do not continue a character, those not of the form 10xxxxxx. The two bytes
// C3 A9 count as one.
size_t characters(const std::string &utf8) {
    size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// A UTF-8 text cut or padded with blanks to 30 characters, as the door's answer column.
std::string answer_column(const std::string &utf8) {
    std::string out;
    size_t count = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Counts only at the first byte of a character and stops at the first byte of the 31st, so
        // the cut does not fall inside a character.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++count > 30) break;
        out += utf8[i];
    }
    // Padded by characters, not bytes: "caf\xC3\xA9" has 5 bytes but 4 characters and gets 26
    // blanks.
    return out + std::string(30 - std::min<size_t>(30, characters(out)), ' ');
}

std::string trimmed(const std::string &text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the door's results screen shows of one question, read off its lines.
struct DoorRow {
    std::string line;   // the whole line as the caller sees it
    std::string answer; // the 30-column answer field (CP437 or ASCII)
    unsigned votes;
    unsigned percent;
};
// The question line and heading line are kept whole for the bulletins, which repeat them. The text
// and creator are also cut out of their frames for JSON, CSV and HTML.
struct DoorScreen {
    bool nobody = false; // "Nobody has voted on this question yet." and nothing else
    std::string question_line, heading_line, text, creator;
    std::vector<DoorRow> rows;
};

// Goes through the lines once. The answers have no mark of their own: they are the lines between
// the first and the second 78-column rule, so the count of rules is what tells them from the rest.
DoorScreen read_door_screen(const std::vector<std::string> &lines) {
    DoorScreen screen;
    int rules = 0;
    for (const std::string &line : lines) {
        if (line.find("Nobody has voted on this question yet.") != std::string::npos)
            screen.nobody = true;
        if (line.rfind("[=- ", 0) == 0 && screen.question_line.empty()) {
            screen.question_line = line;
            // Takes off the four characters of the frame on each side: "[=- two -=]" has 11
            // characters, and 3 are left from position 4.
            screen.text = line.substr(4, line.size() - 8);
        } else if (line.rfind("Question created by [=- ", 0) == 0) {
            const size_t end = line.find(" -=] on ");
            // The 24 characters skipped are the fixed words up to and including "[=- ".
            screen.creator = line.substr(24, end - 24);
        } else if (line.rfind("Response", 0) == 0) {
            screen.heading_line = line;
        } else if (line.size() == 78 &&
                   (line == std::string(78, '\xC4') || line == std::string(78, '-'))) {
            // The rule is drawn with the CP437 line character for ANSI callers and with hyphens
            // for plain ones.
            ++rules;
        } else if (rules == 1) {
            DoorRow row;
            row.line = line;
            row.answer = line.substr(0, 30);
            // Columns 32 to 36 hold the votes, wide enough for 65535, and columns 39 to 41 the
            // percentage up to 100. stoul throws when no digits stand there, so a changed layout
            // does not pass unnoticed.
            row.votes = static_cast<unsigned>(std::stoul(trimmed(line.substr(32, 5))));
            row.percent = static_cast<unsigned>(std::stoul(trimmed(line.substr(39, 3))));
            screen.rows.push_back(row);
        }
    }
    return screen;
}

// A question that is not deleted, with its number counted from 1 among such questions and the
// door's screen in both modes.
struct Listed {
    int number;
    QuestionRecord record;
    DoorScreen ansi;  // as an ANSI caller sees it
    DoorScreen plain; // as a plain caller sees it
};

// Uses gmtime_r, so the closing Z holds in any time zone: 0 gives 1970-01-01T00:00:00Z.
std::string iso(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The bulletin in one form against the door's screens.
void check_bulletin(const char *format, const std::vector<Listed> &listed, int expected_exit,
                    const std::string &directory) {
    SCOPED_TRACE(std::string("format ") + format);
    RunResult run = run_jxvres({"-D", directory, "-f", format});
    EXPECT_EQ(run.exit_code, expected_exit) << run.err;
    const std::string form = format;
    const std::string end = form == "utf8" ? "\n" : "\r\n";
    // Only the ANSI form may hold escape sequences, so only it goes through visible_text. In the
    // other forms an escape byte reaches the check below and fails it.
    std::string shown = form == "ansi" ? visible_text(run.out) : run.out;
    for (unsigned char c : shown) {
        const bool line_end = c == '\r' || c == '\n';
        ASSERT_FALSE(is_control_byte(c) && !line_end) << "a raw control byte " << int(c);
        if (form == "ascii") {
            ASSERT_LT(c, 0x80) << "a byte above 7 bits";
        }
    }
    if (form == "utf8") {
        EXPECT_EQ(shown.find('\r'), std::string::npos);
    } else {
        for (size_t i = shown.find('\n'); i != std::string::npos; i = shown.find('\n', i + 1))
            ASSERT_TRUE(i > 0 && shown[i - 1] == '\r') << "a line not ended by CR LF";
    }
    const std::vector<std::string> lines = split_lines(shown, end);
    // In UTF-8 a character may take several bytes, so characters are counted. In the other forms
    // one byte is one column.
    for (const std::string &line : lines)
        EXPECT_LE(form == "utf8" ? characters(line) : line.size(), 80u) << line;

    // The door's lines are CP437. The ansi form is compared byte for byte and the ascii form with
    // the door's plain screen, so only utf8 needs converting.
    auto as_shown = [&](const std::string &door_line) {
        return form == "utf8" ? glyphs_in_utf8(door_line) : door_line;
    };
    // Moves only forward, so the questions must also stand in the door's order.
    size_t at = 0;
    for (const Listed &question : listed) {
        const DoorScreen &door = form == "ascii" ? question.plain : question.ansi;
        const std::string title =
            "Question " + std::to_string(question.number) + " of " + std::to_string(listed.size());
        while (at < lines.size() && lines[at] != title)
            ++at;
        // Makes sure of the lines behind the title before they are read by index.
        ASSERT_LT(at + 6, lines.size()) << title << " is not in the bulletin";
        size_t line = at + 1;
        // The creator's line may go on to the next when it would pass 80 columns.
        std::string creator = lines[line + 1];
        // The heading shows whether the creator took one line or two. If two, they are joined
        // again with the blank at which they were broken.
        const size_t heading = lines[line + 2].rfind("Response", 0) == 0 ? line + 2 : line + 3;
        if (heading == line + 3) creator += " " + lines[line + 2];
        // Without votes the door shows no creator: then it is the record's, as the form shows
        // a stored text.
        std::string expected_creator = as_shown(door.creator);
        if (door.nobody) {
            expected_creator.clear();
            for (unsigned char c : without_control_bytes(question.record.creator))
                expected_creator +=
                    static_cast<char>(form == "ascii" ? cp437_ascii_stand_in(c) : c);
            expected_creator = as_shown(expected_creator);
        }
        EXPECT_NE(creator.find("Question created by [=- " + expected_creator + " -=]"),
                  std::string::npos)
            << creator;
        // The first 24 characters of the ctime form are the date and time, without the line feed
        // that ends it.
        EXPECT_NE(creator.find(" on " + ctime_text(created_time(question.record)).substr(0, 24)),
                  std::string::npos)
            << creator;
        if (door.nobody) {
            // The door shows only its notice; the bulletin lists the answers without votes.
            size_t notice = heading + 2;
            for (int i = 0; i < answers_in_use(question.record); ++i, ++notice)
                EXPECT_TRUE(lines[notice].size() >= 18 &&
                            lines[notice].substr(lines[notice].size() - 18) == "  0        0%     ")
                    << lines[notice];
            ++notice; // the rule
            EXPECT_EQ(lines[notice], "Nobody has voted on this question yet.");
            at = notice;
            continue;
        }
        EXPECT_EQ(lines[line], as_shown(door.question_line));
        EXPECT_EQ(lines[heading], as_shown(door.heading_line));
        ASSERT_LT(heading + 2 + door.rows.size(), lines.size());
        for (size_t i = 0; i < door.rows.size(); ++i)
            EXPECT_EQ(lines[heading + 2 + i], as_shown(door.rows[i].line)) << "answer " << i + 1;
        // Leaves the position on the line behind the last answer, where the search for the next
        // title goes on.
        at = heading + 2 + door.rows.size();
    }
}

// The answer of the door's screen as a data text shows it: the same within the 30 columns.
void expect_same_answer(const std::string &published, const DoorRow &door) {
    // The door cuts an answer at 30 columns while the data forms may publish it whole, so the
    // published text is brought to the same width first.
    EXPECT_EQ(answer_column(published), glyphs_in_utf8(door.answer)) << published;
}

void check_json(const std::vector<Listed> &listed, int expected_exit,
                const std::string &directory) {
    SCOPED_TRACE("format json");
    RunResult run = run_jxvres({"-D", directory, "-f", "json"});
    EXPECT_EQ(run.exit_code, expected_exit) << run.err;
    JsonValue all;
    JsonReader reader;
    ASSERT_TRUE(reader.read(run.out, all)) << reader.error;
    // Compares the names and their order, so a member that is added, dropped or moved fails here.
    EXPECT_EQ(all.keys, (std::vector<std::string>{"generated", "questions"}));
    ASSERT_EQ(all["questions"].array.size(), listed.size());
    for (size_t q = 0; q < listed.size(); ++q) {
        const JsonValue &question = all["questions"][q];
        const Listed &door = listed[q];
        EXPECT_EQ(question.keys,
                  (std::vector<std::string>{"number", "text", "creator", "created",
                                            "own_answers_allowed", "total_votes", "answers"}));
        EXPECT_EQ(question["number"].number, door.number);
        EXPECT_EQ(question["created"].string, iso(created_time(door.record)));
        EXPECT_EQ(question["own_answers_allowed"].boolean, door.record.allow_own_answers != 0);
        // The total comes from the record, not from a sum: in the fixture with a total of 7 it
        // must be 7, though the answers hold 14.
        EXPECT_EQ(question["total_votes"].number, door.record.total_votes);
        const JsonValue &answers = question["answers"];
        ASSERT_EQ(answers.array.size(), static_cast<size_t>(answers_in_use(door.record)));
        if (door.ansi.nobody) {
            // The door shows no question line without votes, so the text is taken from the record,
            // without its control bytes.
            EXPECT_EQ(question["text"].string,
                      glyphs_in_utf8(without_control_bytes(door.record.text)));
            for (const JsonValue &answer : answers.array)
                EXPECT_TRUE(answer["votes"].number == 0 && answer["percent"].number == 0);
            continue;
        }
        EXPECT_EQ(question["text"].string, glyphs_in_utf8(door.ansi.text));
        EXPECT_EQ(question["creator"].string, glyphs_in_utf8(door.ansi.creator));
        for (size_t i = 0; i < door.ansi.rows.size(); ++i) {
            expect_same_answer(answers[i]["text"].string, door.ansi.rows[i]);
            EXPECT_EQ(answers[i]["votes"].number, door.ansi.rows[i].votes);
            EXPECT_EQ(answers[i]["percent"].number, door.ansi.rows[i].percent);
        }
    }
}

// Walks the rows and the door's answers side by side, one row for each answer.
void check_csv(const std::vector<Listed> &listed, int expected_exit, const std::string &directory) {
    SCOPED_TRACE("format csv");
    RunResult run = run_jxvres({"-D", directory, "-f", "csv"});
    EXPECT_EQ(run.exit_code, expected_exit) << run.err;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(read_csv(run.out, rows));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"question_number", "question_text", "answer_text",
                                                 "votes", "percent"}));
    size_t at = 1;
    for (const Listed &door : listed) {
        // The row number moves on in the loop's head, so the continue below for questions without
        // votes steps to the next row as well.
        for (int i = 0; i < answers_in_use(door.record); ++i, ++at) {
            ASSERT_LT(at, rows.size());
            const std::vector<std::string> &row = rows[at];
            ASSERT_EQ(row.size(), 5u);
            EXPECT_EQ(row[0], std::to_string(door.number));
            if (door.ansi.nobody) {
                EXPECT_EQ(row[3], "0");
                EXPECT_EQ(row[4], "0");
                continue;
            }
            EXPECT_EQ(row[1], glyphs_in_utf8(door.ansi.text));
            expect_same_answer(row[2], door.ansi.rows[static_cast<size_t>(i)]);
            EXPECT_EQ(row[3], std::to_string(door.ansi.rows[static_cast<size_t>(i)].votes));
            EXPECT_EQ(row[4], std::to_string(door.ansi.rows[static_cast<size_t>(i)].percent));
        }
    }
    // All rows must be used up, so a deleted question or an answer too many fails here.
    EXPECT_EQ(at, rows.size());
}

void check_html(const std::vector<Listed> &listed, int expected_exit,
                const std::string &directory) {
    SCOPED_TRACE("format html");
    RunResult run = run_jxvres({"-D", directory, "-f", "html"});
    EXPECT_EQ(run.exit_code, expected_exit) << run.err;
    // Only the page's own elements: none came from a text.
    EXPECT_EQ(run.out.find("<script"), std::string::npos);
    EXPECT_EQ(run.out.find("<img"), std::string::npos);
    EXPECT_EQ(run.out.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
    const std::string text = html_text(run.out);
    size_t at = 0;
    // Looks for the text from the last find onwards and then steps behind it, so the texts must
    // come in the door's order with anything in between. When one is not found the position stays,
    // and the later checks still have a fair start.
    auto next = [&](const std::string &wanted) {
        size_t found = text.find(wanted, at);
        EXPECT_NE(found, std::string::npos) << "'" << wanted << "' after byte " << at;
        if (found != std::string::npos) at = found + wanted.size();
    };
    for (const Listed &door : listed) {
        if (door.ansi.nobody) {
            next(std::to_string(door.number) + ". " +
                 glyphs_in_utf8(without_control_bytes(door.record.text)));
            next("Nobody has voted on this question yet.");
            continue;
        }
        next(std::to_string(door.number) + ". " + glyphs_in_utf8(door.ansi.text));
        next("Created by " + glyphs_in_utf8(door.ansi.creator));
        for (const DoorRow &row : door.ansi.rows) {
            // The door pads the answer to 30 columns. Those blanks are no part of the published
            // text.
            next(glyphs_in_utf8(trimmed(row.answer)));
            next(std::to_string(row.votes));
            next(std::to_string(row.percent) + "%");
        }
    }
}

} // namespace

RunResult run_jxvres(const std::vector<std::string> &arguments,
                     const std::vector<std::string> &environment) {
    int out[2], err[2];
    // Close-on-exec keeps the pipes' own descriptors out of the program. The copies that dup2
    // makes as 1 and 2 do not carry the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    std::vector<std::string> argv = {built_program("JxVRes")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = child_environment(environment);
    pid_t pid = fork();
    if (pid == 0) {
        // Standard input is at its end from the start, so the program cannot wait for the terminal
        // of whoever runs the tests.
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char *> a = c_strings(argv), e = c_strings(envp);
        execve(a[0], a.data(), e.data());
        // Reached only when execve fails. _exit leaves without flushing the output buffers or
        // running the exit handlers copied from the test process. 127 is the shell's code for a
        // command not found.
        _exit(127);
    }
    // The parent must give up its write ends, or the pipes would not report their end when the
    // child exits.
    close(out[1]);
    close(err[1]);
    RunResult result;
    // Both pipes are watched together. Reading one to its end first could block for good, with the
    // child stuck on the other one full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_pipes = 2;
    // The 60 seconds are for one wait without any event, not for the whole run: each output starts
    // them anew.
    while (open_pipes > 0 && poll(fds, 2, 60000) > 0) {
        for (pollfd &fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) continue;
            std::string &into = &fd == &fds[0] ? result.out : result.err;
            size_t before = into.size();
            read_into(fd.fd, into);
            if (into.size() == before) {
                close(fd.fd);
                // poll passes over entries with a negative descriptor, so the closed pipe is not
                // reported again.
                fd.fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd &fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, as in a shell: SIGTERM, 15, gives 143.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Starts the program and returns at once. The caller gets the child's pid and has to collect it,
// for example with wait_for_exit.
pid_t start_jxvres(const std::vector<std::string> &arguments, const std::string &log) {
    std::vector<std::string> argv = {built_program("JxVRes")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = child_environment({});
    pid_t pid = fork();
    if (pid == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        // Opened for appending, so several starts can share one log. Output and errors go through
        // the same open file and land in the order they are written.
        int to = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(nothing, 0);
        dup2(to, 1);
        dup2(to, 2);
        std::vector<char *> a = c_strings(argv), e = c_strings(envp);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    return pid;
}

// Asks every 10 ms and gives -1 when the time is up, with the child still running, so it may be
// called again. Once it has returned an exit code the child is collected, and a second call for
// that pid can only end in -1.
int wait_for_exit(pid_t pid, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Tested after waitpid, so even a timeout of 0 asks once.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads the file's bytes without JxVRes, to the same limits: a rest shorter than a record is left
// out, and reading stops at MAX_QUESTIONS.
std::vector<QuestionRecord> records_of(const std::string &file_bytes) {
    std::vector<QuestionRecord> records;
    for (size_t at = 0; at + QUESTION_RECORD_SIZE <= file_bytes.size() &&
                        records.size() < static_cast<size_t>(MAX_QUESTIONS);
         at += QUESTION_RECORD_SIZE) {
        uint8_t raw[QUESTION_RECORD_SIZE];
        memcpy(raw, file_bytes.data() + at, sizeof raw);
        QuestionRecord record;
        decode_question(raw, record);
        records.push_back(record);
    }
    return records;
}

std::vector<std::string> door_results_screen(const QuestionRecord &record,
                                             ScriptedSession::Mode mode) {
    BoothSession booth(mode);
    // Throws away what the session has sent so far, so that only the results screen is read below.
    booth.session.take_sent();
    // Handed over before the call, since show_results runs in this same thread and leaves no later
    // chance to press a key.
    booth.keys({"\r"});
    show_results(record);
    std::string shown = visible_text(booth.session.take_sent());
    std::string lines;
    for (char c : shown)
        if (c != '\f') lines += c;
    // The creator's line holds the ctime form's own line feed before the screen's "\n\r".
    std::vector<std::string> split = split_lines(lines, "\n\r");
    // A date followed by "\n\n\r" is split at the second line feed, so the first one is still at
    // the end of the line and is taken off here.
    for (std::string &line : split)
        if (!line.empty() && line.back() == '\n') line.pop_back();
    return split;
}

// Bytes below 0x80 are copied unchanged and the rest go through the CP437 table, so \x82 becomes
// C3 A9.
std::string glyphs_in_utf8(const std::string &cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            append_utf8(cp437_to_unicode(c), out);
    }
    return out;
}

// Empty lines are kept, and text behind the last line end counts as a line of its own. With "\n",
// "a\n\nb" gives three lines and "a\n" gives one.
std::vector<std::string> split_lines(const std::string &text, const std::string &end) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t found; (found = text.find(end, at)) != std::string::npos; at = found + end.size())
        lines.push_back(text.substr(at, found - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// A strict reader: false for an open quote, a quote or lone line feed in a bare field, or a record
// not ended by CR LF. An empty text is accepted with no rows, so callers must check for the
// heading row themselves.
bool read_csv(const std::string &text, std::vector<std::vector<std::string>> &rows) {
    rows.clear();
    std::vector<std::string> row;
    std::string field;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return false; // quote not closed
                if (text[i] == '"') {
                    // A doubled quote stands for one quote within the field, while a single one
                    // ends it. Commas and line ends inside quotes are copied as they are.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"' || text[i] == '\n') return false;
                field += text[i++];
            }
        }
        row.push_back(field);
        field.clear();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "\r\n") != 0) return false; // every record ends in CR LF
        i += 2;
        rows.push_back(row);
        row.clear();
    }
    // A row still open here means that the text stopped after a comma, as in "a,".
    return row.empty();
}

// Leaves out everything from < to the next > and decodes the entities, which gives the text a
// browser would show for the names it knows.
std::string html_text(const std::string &html) {
    std::string text;
    bool in_tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (in_tag) {
            in_tag = c != '>';
            continue;
        }
        if (c == '<') {
            in_tag = true;
            continue;
        }
        if (c == '&') {
            static const std::pair<const char *, const char *> ENTITIES[] = {
                {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                {"&quot;", "\""}, {"&#39;", "'"}, {"&middot;", "\xC2\xB7"}};
            bool known = false;
            for (const auto &entity : ENTITIES) {
                const size_t length = strlen(entity.first);
                if (html.compare(i, length, entity.first) == 0) {
                    text += entity.second;
                    // One less than the entity's length, as the loop's own step adds the last one.
                    // The decoded text is not read again, so &amp;lt; gives &lt; and not <.
                    i += length - 1;
                    known = true;
                    break;
                }
            }
            // The mark breaks up the text at this place, so a wanted text running across it is not
            // found.
            if (!known) text += "\x01"; // an entity this reader does not know
            continue;
        }
        text += c;
    }
    return text;
}

void expect_every_format_holds_the_door_results(const std::string &directory, int expected_exit) {
    // The door's screens are made in this process and show local times. It needs the same zone
    // that child_environment gives to JxVRes.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::vector<QuestionRecord> records = records_of(file_contents(directory + "/JXV30.QST"));
    std::vector<Listed> listed;
    for (const QuestionRecord &record : records) {
        if (record.deleted != 0) continue;
        // The number is taken before the question is added, so the first one listed gets 1 and
        // deleted records use up none.
        Listed question{static_cast<int>(listed.size()) + 1, record, {}, {}};
        question.ansi =
            read_door_screen(door_results_screen(record, ScriptedSession::Mode::remote_ansi));
        question.plain =
            read_door_screen(door_results_screen(record, ScriptedSession::Mode::remote_ascii));
        // Guards the comparison itself: a screen with neither the notice nor an answer means that
        // read_door_screen did not recognise it, and the checks on its rows would then pass
        // without comparing anything.
        EXPECT_TRUE(question.ansi.nobody || !question.ansi.rows.empty());
        listed.push_back(question);
    }
    for (const char *format : {"ansi", "ascii", "utf8"})
        check_bulletin(format, listed, expected_exit, directory);
    check_json(listed, expected_exit, directory);
    check_csv(listed, expected_exit, directory);
    check_html(listed, expected_exit, directory);
}
