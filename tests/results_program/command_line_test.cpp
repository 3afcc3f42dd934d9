// JxVRes as a sysop or a script runs it: its options, its messages and exit codes for wrong
// usage and bad input, and the output file replaced whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/door/door_test_support.h"
#include "tests/harness/process_harness.h"
#include "tests/results_program/results_support.h"

namespace {

// Sorted because readdir gives no fixed order, so a test can compare the whole list. Only "." and
// ".." are skipped: a temporary file with a hidden name would still be listed. A directory that
// cannot be opened gives an empty list, as the loop condition is then null from the start.
std::vector<std::string> names_in(const std::string &directory) {
    std::vector<std::string> names;
    DIR *listing = opendir(directory.c_str());
    while (dirent *entry = listing != nullptr ? readdir(listing) : nullptr)
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (listing != nullptr) closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// All 3 votes are on the first answer and the total agrees with them, which is why the CSV row
// expected below reads "vi",3,100.
std::string one_question_file() {
    QuestionRecord record = make_question("Best editor?", {"vi", "emacs"});
    record.votes[0] = 3;
    record.total_votes = 3;
    std::vector<uint8_t> bytes = question_bytes(record);
    return std::string(bytes.begin(), bytes.end());
}

TEST(CommandLine, UsageErrorsAndHelp) {
    TempDirectory data;
    data.write("JXV30.QST", one_question_file());
    // Both texts are searched for as substrings, and an empty one is found in any output. A row
    // with an empty text therefore checks nothing about that stream.
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        std::string out, err; // parts that must be there
    } cases[] = {
        {{"--help"}, 0, "Usage: JxVRes [OPTION]...", ""},
        {{"-h"}, 0, "  -f, --format FORMAT   utf8 (default), ansi, ascii, html, json or csv", ""},
        {{"--version"}, 0, "JxVRes (JaXL VoTe) 3.0", ""},
        {{"--colour"}, 2, "", "JxVRes: unknown option '--colour'\nTry 'JxVRes --help'"},
        {{"-x"}, 2, "", "JxVRes: unknown option '-x'"},
        {{"-f", "pdf"}, 2, "", "JxVRes: unknown format 'pdf'"},
        {{"--format"}, 2, "", "JxVRes: option '--format' needs a value"},
        {{"-q", "0"}, 2, "", "'0' is not a question number"},
        {{"-q", "two"}, 2, "", "'two' is not a question number"},
        {{"-n", "-3"}, 2, "", "'-3' is not a number of questions"},
        {{"-q", "1", "-n", "2"}, 2, "", "--question and --newest exclude each other"},
        {{"--new-for", "Ann", "-w"}, 2, "", "--new-for is a single line; it does not watch"},
        {{"--new-for", "Ann", "-f", "json"}, 2, "", "format utf8, ansi or ascii"},
        {{"stray"}, 2, "", "unexpected argument 'stray'"},
        {{"--data-dir=" + data.path(), "--format=csv", "--question=1"},
         0,
         "1,\"Best editor?\",\"vi\",3,100\r\n",
         ""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // A row that names the data directory itself runs as it stands, which tests the
        // --data-dir=PATH form; the others get -D in front. Inserting at the front keeps the row's
        // own last argument at the back, where the failure message below takes it from.
        if (arguments[0].rfind("--data-dir", 0) != 0)
            arguments.insert(arguments.begin(), {"-D", data.path()});
        RunResult run = run_jxvres(arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << arguments.back() << ": " << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // The search above passes for any output when the row's text is empty, so a usage error
        // needs this exact comparison to show that standard output stayed empty.
        if (c.exit_code == 2) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(CommandLine, BadDataDirectoryOrQuestionFile) {
    TempDirectory data;
    // Nothing is created under this name, so the expected message ends in the system's "No such
    // file or directory".
    const std::string missing = data.file("nowhere");
    data.write("plain", "x");
    TempDirectory directory_as_file;
    // Here the data directory itself can be read, but a directory stands in the question file's
    // place, so the message must name the file and not the directory.
    mkdir(directory_as_file.file("JXV30.QST").c_str(), 0755);
    const struct {
        std::string directory;
        int exit_code;
        std::string err;
    } cases[] = {
        {missing, 1,
         "JxVRes: cannot read the data directory " + missing + ": No such file or directory\n"},
        {data.file("plain"), 1,
         "JxVRes: cannot read the data directory " + data.file("plain") + ": not a directory\n"},
        {directory_as_file.path(), 1,
         "JxVRes: " + directory_as_file.file("JXV30.QST") + ": not a regular file\n"},
    };
    for (const auto &c : cases) {
        // Run in json too, because a structured format must not leave even an empty document
        // behind when reading fails.
        for (const char *format : {"utf8", "json"}) {
            RunResult run = run_jxvres({"-D", c.directory, "-f", format});
            EXPECT_EQ(run.exit_code, c.exit_code) << c.directory;
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.out, "") << "nothing is written when nothing could be read";
        }
    }
}

// -o: the output goes down whole under its name, keeping the permission bits of the file it
// replaces, no temporary file stays behind, and the data files can never be the output.
TEST(CommandLine, OutputFileIsReplacedWhole) {
    // The output gets a directory of its own, so that listing it later shows only what the output
    // runs left there.
    TempDirectory data, web;
    data.write("JXV30.QST", one_question_file());
    const std::string page = web.file("results.html");
    RunResult first = run_jxvres({"-D", data.path(), "-f", "html", "-o", page});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, "");
    struct stat info {};
    ASSERT_EQ(stat(page.c_str(), &info), 0);
    // A new output file gets 0666 less the umask, for example 0644 under 022. The umask can only
    // be read by setting it, so the lambda sets 0 and puts the old value back at once; JxVRes
    // inherits the same mask from the test.
    EXPECT_EQ(
        info.st_mode & 0777, 0666u & ~[] {
            mode_t mask = umask(0);
            umask(mask);
            return mask;
        }());
    EXPECT_NE(web.read("results.html").find("<td class=\"n\">3</td>"), std::string::npos);

    // A mode that the usual umask of 022 would not give, so that kept bits can be told from those
    // of a fresh file.
    chmod(page.c_str(), 0640);
    // Saved before the next stat overwrites info. Writing in place would keep this inode number,
    // while a rename brings another, since both files exist until that moment.
    const ino_t before = info.st_ino;
    ASSERT_EQ(run_jxvres({"-D", data.path(), "-f", "html", "-o", page}).exit_code, 0);
    ASSERT_EQ(stat(page.c_str(), &info), 0);
    EXPECT_NE(info.st_ino, before) << "a new file renamed into place";
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // This has to come before the links and their target are added to the same directory.
    EXPECT_EQ(names_in(web.path()), std::vector<std::string>{"results.html"})
        << "a temporary file was left";

    // A symbolic link in the output's place is replaced, not followed.
    web.write("target", "keep me");
    ASSERT_EQ(symlink(web.file("target").c_str(), web.file("link").c_str()), 0);
    ASSERT_EQ(run_jxvres({"-D", data.path(), "-o", web.file("link")}).exit_code, 0);
    EXPECT_EQ(web.read("target"), "keep me");
    EXPECT_NE(web.read("link").find("[=- Best editor? -=]"), std::string::npos);

    // Taken before the refused runs and compared after them.
    const std::string questions = data.read("JXV30.QST");
    // Unlike the link above, this one leads to a data file, so it must be refused and not
    // replaced.
    ASSERT_EQ(symlink(data.file("JXV30.QST").c_str(), web.file("to_data").c_str()), 0);
    // The second row spells the directory differently and names a user file that does not exist
    // yet, so the refusal cannot rest on comparing path text or on finding the file there.
    const struct {
        std::string output;
        std::string err;
    } refused[] = {
        {data.file("JXV30.QST"), "JxVRes: cannot write the output: it would replace a data file"},
        {data.path() + "/./JXV30.US1", "it would replace a data file of the door"},
        {web.file("to_data"), "it would replace a data file of the door"},
        {web.file("no/such/dir/out"), "JxVRes: cannot write " + web.file("no/such/dir/out") +
                                          ": cannot open its directory: No such file"},
    };
    for (const auto &c : refused) {
        RunResult run = run_jxvres({"-D", data.path(), "-o", c.output});
        EXPECT_EQ(run.exit_code, 4) << c.output;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(data.read("JXV30.QST"), questions);
    // The user file was absent from the start, so a refused run must not have created it either.
    EXPECT_FALSE(data.exists("JXV30.US1"));
}

} // namespace
