// How JxVRes touches the data files: it reads them as the door does and nothing more. It never
// opens one for writing (inotify would report a close after writing), never creates, changes
// or removes one, and takes only the shared lock: a reader's lock does not hold it up, while a
// node's exclusive lock makes it wait in line, as long as the door waits (20 seconds) and not
// longer, and a SIGTERM ends that wait at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/door/door_test_support.h"
#include "tests/harness/process_harness.h"
#include "tests/results_program/results_support.h"

namespace {

std::string questions_and_users(TempDirectory &data) {
    QuestionRecord record = make_question("Tea?", {"yes", "no"});
    record.votes[1] = 2;
    record.total_votes = 2;
    std::vector<uint8_t> bytes = question_bytes(record);
    data.write("JXV30.QST", std::string(bytes.begin(), bytes.end()));
    UserRecord user{};
    set_field_text(user.name, USER_NAME_SIZE, "Ann Lee");
    std::vector<uint8_t> users = user_bytes(user);
    data.write("JXV30.US1", std::string(users.begin(), users.end()) + "torn");
    return data.read("JXV30.QST") + data.read("JXV30.US1");
}

// A lock held by a child process of the test on `path` until it is killed.
pid_t hold_lock(const std::string &path, int operation) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDONLY);
        flock(fd, operation);
        char byte = 1;
        ssize_t written = write(ready[1], &byte, 1);
        (void)written;
        pause();
        _exit(0);
    }
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    return pid;
}

void release(pid_t holder) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

TEST(DataFileAccess, NeverOpensADataFileForWriting) {
    TempDirectory data, out;
    const std::string before = questions_and_users(data);
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, data.path().c_str(),
                                IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_NOWRITE),
              0);
    const std::vector<std::vector<std::string>> runs = {
        {"-f", "utf8"},
        {"-f", "ansi"},
        {"-f", "ascii"},
        {"-f", "html"},
        {"-f", "json"},
        {"-f", "csv"},
        {"-q", "1"},
        {"-n", "1"},
        {"--new-for", "Ann Lee"},
        {"--new-for", "Someone Else"},
        {"-o", out.file("bulletin.ans"), "-f", "ansi"}};
    for (const auto &arguments : runs) {
        std::vector<std::string> all = {"-D", data.path()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        RunResult run = run_jxvres(all);
        EXPECT_EQ(run.exit_code, 0) << arguments[1] << ": " << run.err;
    }
    // Reads show as closes without writing (inotify merges repeated ones, so not one a run).
    std::set<std::string> read_files;
    alignas(inotify_event) char buffer[65536];
    ssize_t got;
    while ((got = read(events, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            at += sizeof(inotify_event) + event->len;
            const std::string name = event->len > 0 ? event->name : "";
            if (event->mask & IN_CLOSE_NOWRITE) {
                read_files.insert(name);
                continue;
            }
            ADD_FAILURE() << "event " << std::hex << event->mask << " on '" << name << "'";
        }
    }
    close(events);
    // Both files were read, and are as they were.
    EXPECT_EQ(read_files.count("JXV30.QST"), 1u);
    EXPECT_EQ(read_files.count("JXV30.US1"), 1u);
    EXPECT_EQ(data.read("JXV30.QST") + data.read("JXV30.US1"), before);
}

TEST(DataFileAccess, NeverCreatesAMissingDataFile) {
    TempDirectory data;
    EXPECT_EQ(run_jxvres({"-D", data.path()}).exit_code, 5);
    EXPECT_EQ(run_jxvres({"-D", data.path(), "--new-for", "Ann"}).out, "");
    QuestionRecord record = make_question("Tea?", {"yes"});
    std::vector<uint8_t> bytes = question_bytes(record);
    data.write("JXV30.QST", std::string(bytes.begin(), bytes.end()));
    RunResult fresh = run_jxvres({"-D", data.path(), "--new-for", "Ann"});
    EXPECT_EQ(fresh.out, "There is 1 new question in the voting booth.\n");
    EXPECT_FALSE(data.exists("JXV30.US1"));
}

// A reader's shared lock does not stop JxVRes: it reads at once. An exclusive lock would
// have made it wait the door's 20 seconds and fail.
TEST(DataFileAccess, TakesOnlyTheSharedLock) {
    TempDirectory data;
    questions_and_users(data);
    pid_t question_reader = hold_lock(data.file("JXV30.QST"), LOCK_SH);
    pid_t user_reader = hold_lock(data.file("JXV30.US1"), LOCK_SH);
    RunResult run = run_jxvres({"-D", data.path(), "-f", "json"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"votes\": 2"), std::string::npos);
    RunResult line = run_jxvres({"-D", data.path(), "--new-for", "Ann Lee"});
    EXPECT_EQ(line.out, "There is 1 new question in the voting booth.\n");
    release(question_reader);
    release(user_reader);
}

// A node holds the file for a moment: JxVRes waits in line and then reads it.
TEST(DataFileAccess, WaitsInLineWhileANodeHoldsTheFile) {
    TempDirectory data;
    questions_and_users(data);
    pid_t node = hold_lock(data.file("JXV30.QST"), LOCK_EX);
    std::thread let_go([node] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        release(node);
    });
    RunResult run = run_jxvres({"-D", data.path(), "-f", "csv"});
    let_go.join();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("1,\"Tea?\",\"no\",2,100\r\n"), std::string::npos) << run.out;
}

// Held for longer than the door waits: a message naming the file and exit code 1, nothing
// written. The user file held the same way fails --new-for.
TEST(DataFileAccess, GivesUpAfterTheDoorsTwentySeconds) {
    TempDirectory data, out;
    questions_and_users(data);
    pid_t node = hold_lock(data.file("JXV30.QST"), LOCK_EX);
    const auto start = std::chrono::steady_clock::now();
    RunResult run = run_jxvres({"-D", data.path(), "-o", out.file("results.txt")});
    const auto waited = std::chrono::steady_clock::now() - start;
    release(node);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "JxVRes: " + data.file("JXV30.QST") +
                           ": held by another process for more than 20 seconds\n");
    EXPECT_FALSE(out.exists("results.txt"));
    EXPECT_GE(waited, std::chrono::seconds(19)) << "it gave up before the door would have";

    pid_t users = hold_lock(data.file("JXV30.US1"), LOCK_EX);
    RunResult line = run_jxvres({"-D", data.path(), "--new-for", "Ann Lee"});
    release(users);
    EXPECT_EQ(line.exit_code, 1);
    EXPECT_EQ(line.err, "JxVRes: " + data.file("JXV30.US1") +
                            ": held by another process for more than 20 seconds\n");
    EXPECT_EQ(line.out, "");
}

// SIGTERM while waiting for a held file ends JxVRes by that signal, having written nothing.
TEST(DataFileAccess, SigtermEndsTheWaitForAHeldFile) {
    TempDirectory data, out;
    questions_and_users(data);
    pid_t node = hold_lock(data.file("JXV30.QST"), LOCK_EX);
    pid_t publisher =
        start_jxvres({"-D", data.path(), "-o", out.file("results.txt")}, out.file("log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(publisher, SIGTERM);
    EXPECT_EQ(wait_for_exit(publisher, 3000), 128 + SIGTERM) << "still waiting for the file";
    release(node);
    EXPECT_FALSE(out.exists("results.txt"));
    EXPECT_EQ(out.read("log"), "");
}

} // namespace

namespace {

// A reader that stops reading (a pipe nobody empties) does not keep JxVRes from ending on
// SIGINT.
TEST(DataFileAccess, SigintEndsAWriteToAReaderThatDoesNotRead) {
    TempDirectory data;
    std::string file;
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> answers(30, "an answer of thirty characters");
        QuestionRecord record = make_question("Question " + std::to_string(i), answers);
        std::vector<uint8_t> bytes = question_bytes(record);
        file.append(bytes.begin(), bytes.end());
    }
    data.write("JXV30.QST", file);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t publisher = fork();
    if (publisher == 0) {
        dup2(pipe_ends[1], 1);
        close(pipe_ends[0]);
        const std::string program = built_program("JxVRes");
        execl(program.c_str(), program.c_str(), "-D", data.path().c_str(), nullptr);
        _exit(127);
    }
    close(pipe_ends[1]);
    // The output (some 300 KiB) fills the pipe and JxVRes waits to write the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(wait_for_exit(publisher, 0), -1) << "it should still be writing";
    kill(publisher, SIGINT);
    EXPECT_EQ(wait_for_exit(publisher, 3000), 128 + SIGINT);
    close(pipe_ends[0]);
}

} // namespace
