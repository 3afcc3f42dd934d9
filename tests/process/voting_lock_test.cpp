// Another process holding a data file: a short hold is waited out, a hold beyond 20 seconds
// fails with the operation's own message, and a node killed while holding a lock frees it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/data_files.h"
#include "door/records.h"
#include "tests/process/voting_process_support.h"

namespace {

void write_one_question(const char *text) {
    QuestionRecord record{};
    set_field_text(record.text, QUESTION_TEXT_SIZE, text);
    record.answer_count = 1;
    set_field_text(record.answers[0], ANSWER_TEXT_SIZE, "a");
    uint8_t raw[QUESTION_RECORD_SIZE];
    encode_question(record, raw);
    std::ofstream("JXV30.QST", std::ios::binary)
        .write(reinterpret_cast<const char *>(raw), sizeof raw);
}

// A child that locks the question file, reports on `ready`, and then runs `then`.
template <typename Then> int locking_child(int ready_fd, Then then) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = open("JXV30.QST", O_RDWR | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(2);
    char byte = 'r';
    if (write(ready_fd, &byte, 1) != 1) _exit(2);
    then(fd);
    close(fd);
    _exit(0);
}

TEST(VotingLockTest, FileHeldForAShortWhileIsReadOnceTheLockGoes) {
    ProcessDataDirectory directory;
    write_one_question("before");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int pid = locking_child(ready[1], [](int fd) {
        usleep(300 * 1000);
        // Changed under the lock: only a reader that waited for the lock sees it.
        if (pwrite(fd, "after", 6, 0) != 6) _exit(2);
    });
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::read_write);
    ASSERT_TRUE(file.has_value());
    QuestionRecord record;
    ASSERT_TRUE(read_question_at(*file, 0, record));
    EXPECT_STREQ(record.text, "after");
    file->close();
    EXPECT_EQ(wait_for(pid), 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(VotingLockTest, FileHeldBeyondTheLimitFailsWithTheOperationsMessage) {
    ProcessDataDirectory directory;
    write_one_question("held");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    int done_read = done[0];
    int pid = locking_child(ready[1], [done_read](int) {
        char byte;
        if (read(done_read, &byte, 1) != 1) _exit(2);
    });
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        ScriptedSession session;
        session.start();
        session.take_sent();
        session.script({caller("\r")});
        int64_t start = session.clock.now();
        QuestionRecord record;
        EXPECT_FALSE(read_question(0, record));
        // The fake clock stands for the 20 seconds; the door waited in line in slices of it.
        EXPECT_GE(session.clock.now() - start, 20);
        EXPECT_LE(session.clock.now() - start, 21);
        EXPECT_GE(session.clock.lock_waits, 78);
        EXPECT_EQ(session.clock.longest_lock_wait_ms, 250);
        EXPECT_EQ(visible_text(session.take_sent()),
                  "Unable to access the question file.\n\rPress [ENTER] to continue");
    }
    ASSERT_EQ(write(done[1], "x", 1), 1);
    EXPECT_EQ(wait_for(pid), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

TEST(VotingLockTest, NodeKilledWhileHoldingTheFileFreesIt) {
    ProcessDataDirectory directory;
    write_one_question("orphan");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int pid = locking_child(ready[1], [](int) { pause(); });
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_for(pid), -1);
    FakeClock clock;
    set_clock(&clock);
    std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::read_write);
    set_clock(nullptr);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(clock.waits, 0);
    close(ready[0]);
    close(ready[1]);
}

} // namespace
