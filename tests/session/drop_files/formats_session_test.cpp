// Each text drop file, as a Linux BBS writes it (lower-case name, CR LF line ends), starts a
// session with the caller it names; the formats that are written back come back under the
// same name, in the same line-end style, with the time left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

// The last line gets its CR LF too, so the text ends as a finished line: {"A", "B"} gives the six
// bytes "A\r\nB\r\n". An empty list gives an empty file.
std::string crlf(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

struct Format {
    const char *name;
    const char *file;
    std::vector<std::string> lines;
    const char *caller;
    const char *location; // nullptr: not given by the format
    int minutes;
    bool written_back;
    const char *written_line; // a line the write-back holds ("" for none)
};

class DropFileFormatSession : public ::testing::TestWithParam<Format> {};

TEST_P(DropFileFormatSession, StartsTheSessionAndWritesBack) {
    const Format &format = GetParam();
    TempDirectory dir;
    const std::string original = crlf(format.lines);
    dir.write(format.file, original);

    ScriptedSession session;
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
    // Name and location are emptied first, so that a match after start() cannot be a value left
    // from before.
    copy_text(door_control.user_name, "");
    copy_text(door_control.user_location, "");
    // Only the directory is given, so the session has to find the format by the name of the file
    // in it.
    copy_text(door_control.drop_file_path, dir.path().c_str());
    session.start();
    EXPECT_STREQ(door_control.user_name, format.caller) << format.name;
    if (format.location != nullptr) {
        EXPECT_STREQ(door_control.user_location, format.location);
    }
    EXPECT_EQ(door_control.user_time_left, format.minutes) << format.name;

    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
    // Read only after the exit has run, since the write-back belongs to the end of the session.
    const std::string written = dir.read(format.file);
    if (!format.written_back) {
        EXPECT_EQ(written, original) << format.name << " is not written back";
        return;
    }
    // Without this check a file with no line end at all would pass the loop below, which then has
    // nothing to visit.
    EXPECT_NE(written.find("\r\n"), std::string::npos);
    // Each search starts one past the last LF, so a single bare LF anywhere fails: in "a\r\nb\n"
    // the second LF, at index 4, has 'b' before it.
    for (size_t at = written.find('\n'); at != std::string::npos; at = written.find('\n', at + 1)) {
        EXPECT_EQ(written[at - 1], '\r') << format.name << ": every line ends in CR LF";
    }
    // The expected text carries the line ends on both sides, so "3600" must be a whole line and
    // "13600" does not match.
    EXPECT_NE(written.find(format.written_line), std::string::npos) << written;
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, hence "chain_txt"
// beside the file name "chain.txt".
INSTANTIATE_TEST_SUITE_P(
    Formats, DropFileFormatSession,
    ::testing::Values(
        Format{"chain_txt",
               "chain.txt",
               {"12",         "JOHNNY",   "JOHN DOE", "",          "30",          "M",
                "100",        "01/01/26", "80",       "24",        "50",          "0",
                "0",          "1",        "1",        "3600",      "/bbs/gfiles", "/bbs/data",
                "CALLER.LOG", "38400",    "1",        "THE BOARD", "PASS",        "x",
                "x",          "x",        "x",        "x",         "x",           "x"},
               "John Doe",
               nullptr,
               60,
               true,
               "\r\n3600\r\n"}, // the time left as the BBS wrote it: the session took none
        Format{"sfdoors_dat",
               "sfdoors.dat",
               {"5",     "JANE ROE", "SECRET", "JANE", "38400", "1", "45",       "x",
                "x",     "TRUE",     "20",     "0",    "0",     "x", "600",      "x",
                "FALSE", "x",        "x",      "x",    "TRUE",  "0", "0",        "1",
                "x",     "x",        "x",      "0",    "0",     "0", "555-1234", "SPRINGFIELD"},
               "Jane Roe",
               "Springfield",
               45,
               true,
               "\r\n45\r\n"},
        Format{"dorinfo1_def",
               "dorinfo1.def",
               {"THE BOARD", "JACK", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "ANN", "OTHER",
                "SOMEWHERE", "1", "100", "33"},
               "Ann Other",
               "Somewhere",
               33,
               false,
               ""},
        Format{"callinfo_bbs",
               "callinfo.bbs",
               {"BOB SMITH", "x", "SMALLVILLE", "30", "25",   "COLOR", "PW",   "x",
                "x",         "x", "x",          "x",  "x",    "x",     "x",    "x",
                "555-9999",  "x", "x",          "x",  "x",    "x",     "24",   "x",
                "x",         "x", "x",          "x",  "COM1", "x",     "38400"},
               "Bob Smith",
               "Smallville",
               25,
               false,
               ""}),
    [](const ::testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

} // namespace
