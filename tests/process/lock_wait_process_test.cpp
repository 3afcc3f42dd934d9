// Waiting for a data file that another process holds, on the real clock: the node waits in the
// kernel's queue for the lock (not in sleeps between tries), gets the file once it is let go,
// and a hang-up or termination signal during the wait ends the real door at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "door/data_files.h"
#include "door/records.h"
#include "tests/harness/process_harness.h"
#include "tests/process/voting_process_support.h"

namespace {

std::string one_question(const char *text) {
    QuestionRecord record{};
    set_field_text(record.text, QUESTION_TEXT_SIZE, text);
    record.answer_count = 2;
    set_field_text(record.answers[0], ANSWER_TEXT_SIZE, "Yes");
    set_field_text(record.answers[1], ANSWER_TEXT_SIZE, "No");
    set_field_text(record.creator, CREATOR_SIZE, "Bob");
    uint8_t raw[QUESTION_RECORD_SIZE];
    encode_question(record, raw);
    return std::string(reinterpret_cast<const char *>(raw), sizeof raw);
}

// The system call that process `pid` is blocked in, from /proc; -1 while it runs.
// Whether one of the threads of `pid` is blocked in the system call `number` (its waiter
// thread does the blocking flock()).
bool thread_blocked_in(pid_t pid, long number) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *directory = opendir(tasks.c_str());
    if (directory == nullptr) return false;
    bool found = false;
    while (dirent *entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(tasks + "/" + entry->d_name + "/syscall");
        std::string first;
        file >> first;
        if (!first.empty() && first != "running" && strtol(first.c_str(), nullptr, 10) == number)
            found = true;
    }
    closedir(directory);
    return found;
}

// Waits (up to a generous 10 s) until `pid` is seen blocked in flock(): in line for the lock.
bool seen_waiting_in_line(pid_t pid, DoorProcess *door = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (thread_blocked_in(pid, SYS_flock)) return true;
        if (door != nullptr) door->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// An exclusive lock held by the test, as another node would hold it.
int hold_lock(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(LockWaitTest, AWaitingNodeIsInTheKernelsQueueAndGetsTheFileWhenItIsLetGo) {
    ProcessDataDirectory directory;
    std::string before = one_question("before");
    std::ofstream("JXV30.QST", std::ios::binary).write(before.data(), before.size());
    int held = hold_lock("JXV30.QST");
    ASSERT_GE(held, 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(held); // the child's copy would keep the lock's description alive
        std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::read_write);
        QuestionRecord record{};
        if (!file || !read_question_at(*file, 0, record)) _exit(2);
        size_t length = strlen(record.text);
        _exit(write(result[1], record.text, length) == static_cast<ssize_t>(length) ? 0 : 3);
    }
    ASSERT_GT(pid, 0);
    close(result[1]);
    EXPECT_TRUE(seen_waiting_in_line(pid)) << "the node never blocked in flock()";
    // Changed under the lock: only a node that waited for the lock can read it.
    ASSERT_EQ(pwrite(held, "after", 6, 0), 6);
    close(held);
    char text[16] = {};
    EXPECT_EQ(read(result[0], text, sizeof text - 1), 5);
    EXPECT_STREQ(text, "after");
    EXPECT_EQ(wait_for(pid), 0);
    close(result[0]);
}

// A node killed while it waits in line stalls nobody: the next one in line gets the file.
TEST(LockWaitTest, ANodeKilledWhileItWaitsStallsNobody) {
    ProcessDataDirectory directory;
    std::string before = one_question("before");
    std::ofstream("JXV30.QST", std::ios::binary).write(before.data(), before.size());
    int held = hold_lock("JXV30.QST");
    ASSERT_GE(held, 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t waiters[2];
    for (pid_t &pid : waiters) {
        pid = fork();
        if (pid == 0) {
            close(held);
            std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::read_write);
            QuestionRecord record{};
            if (!file || !read_question_at(*file, 0, record)) _exit(2);
            _exit(write(result[1], record.text, 5) == 5 ? 0 : 3);
        }
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(seen_waiting_in_line(pid));
    }
    close(result[1]);
    kill(waiters[0], SIGKILL);
    EXPECT_EQ(wait_for(waiters[0]), -1);
    ASSERT_EQ(pwrite(held, "after", 6, 0), 6);
    close(held);
    char text[16] = {};
    EXPECT_EQ(read(result[0], text, sizeof text - 1), 5);
    EXPECT_STREQ(text, "after");
    EXPECT_EQ(wait_for(waiters[1]), 0);
    close(result[0]);
}

class SignalDuringLockWait : public ::testing::TestWithParam<int> {};

// The caller's BBS hangs up (or ends the node) while the door waits in line for the question
// file, which another node keeps: the door ends as on carrier loss long before the 20 seconds.
TEST_P(SignalDuringLockWait, EndsTheDoorAtOnceAsCarrierLoss) {
    TempDirectory dir;
    dir.write("DOOR.SYS", sample_door_sys());
    dir.write("JXV30.QST", one_question("Tea?"));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    dir.write("JXV30.CFG", "");
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX)) << "main menu";
    int held = hold_lock(dir.file("JXV30.QST"));
    ASSERT_GE(held, 0);
    door.send("V");
    EXPECT_TRUE(seen_waiting_in_line(door.pid(), &door)) << "the picker never waited in line";
    door.signal(GetParam());
    EXPECT_EQ(door.wait_exit(10000), 1);
    close(held);
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Carrier lost, exiting door\n"), std::string::npos) << log;
    EXPECT_NE(dir.read("DOOR.SYS").find("ANN ONE\r\n"), std::string::npos) << "written back";
    EXPECT_EQ(dir.read("JXV30.QST").size(), 1107u);
    EXPECT_EQ(visible_text(door.output()).find("No questions"), std::string::npos)
        << "the wait was not cut short by the signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringLockWait, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGHUP ? "hang_up" : "terminate");
                         });

} // namespace
