// The wait in line for a lock through the waiter thread (as on a network file system): one
// blocking request, never cut short, that stays in line across the slices of the wait; leaving
// the line lets the lock go the moment it is granted. And the local file system's wait in the
// kernel's line.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "terminal/lock_wait.h"

// Every flock() of this test program goes through here: the blocking requests are counted, and
// each one's end is noted with the error it returned.
std::atomic<int> blocking_requests{0};
std::atomic<int> requests_cut_short{0};
extern "C" int flock(int fd, int operation) {
    const bool blocking = (operation & (LOCK_NB | LOCK_UN)) == 0;
    if (blocking) ++blocking_requests;
    const long result = syscall(SYS_flock, fd, operation);
    if (blocking && result != 0 && errno == EINTR) ++requests_cut_short;
    return static_cast<int>(result);
}

namespace {

extern "C" void ignore_signal(int) {}

struct LockFile : testing::Test {
    void SetUp() override {
        char name[] = "/tmp/lock_wait_test.XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        holder = open(path.c_str(), O_RDWR | O_CLOEXEC);
        waiter = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_GE(waiter, 0);
        ASSERT_EQ(flock(holder, LOCK_EX), 0);
        blocking_requests = 0;
        requests_cut_short = 0;
        force_lock_line_for_tests(1);
    }
    void TearDown() override {
        force_lock_line_for_tests(-1);
        if (holder >= 0) close(holder);
        if (waiter >= 0) close(waiter);
        unlink(path.c_str());
    }
    // Whether a third open of the file gets the lock at once.
    bool lock_is_free() {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }
    std::string path;
    int holder = -1, waiter = -1;
};

TEST_F(LockFile, SlicesOfOneWaitMakeOneRequestThatIsNeverCutShort) {
    // A timer signal without SA_RESTART, as the program's own waits see signals.
    struct sigaction tick {};
    tick.sa_handler = ignore_signal;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    for (int slice = 0; slice < 6; ++slice) {
        alarm(0);
        ualarm(10000, 0); // cuts this slice's own wait short
        EXPECT_EQ(wait_in_line_for_lock(waiter, LOCK_EX, 50), Clock::LockWait::not_yet);
    }
    EXPECT_EQ(blocking_requests, 1);
    close(holder); // the holder lets go: the request in line is granted
    holder = -1;
    EXPECT_EQ(wait_in_line_for_lock(waiter, LOCK_EX, 5000), Clock::LockWait::acquired);
    EXPECT_EQ(blocking_requests, 1);
    EXPECT_EQ(requests_cut_short, 0);
    EXPECT_FALSE(lock_is_free()); // the waiter's descriptor holds it
    flock(waiter, LOCK_UN);
    EXPECT_TRUE(lock_is_free());
}

TEST_F(LockFile, AFreeLockIsTakenWithoutAWaiter) {
    close(holder);
    holder = -1;
    EXPECT_EQ(wait_in_line_for_lock(waiter, LOCK_SH, 100), Clock::LockWait::acquired);
    EXPECT_EQ(blocking_requests, 0);
}

TEST_F(LockFile, ALeftLineLetsTheLockGoOnceGranted) {
    EXPECT_EQ(wait_in_line_for_lock(waiter, LOCK_EX, 20), Clock::LockWait::not_yet);
    leave_lock_line(waiter);
    close(waiter);
    waiter = -1;
    close(holder); // granted to the abandoned request, which gives it back at once
    holder = -1;
    bool free = false;
    for (int i = 0; i < 500 && !free; ++i) {
        free = lock_is_free();
        if (!free) usleep(2000);
    }
    EXPECT_TRUE(free);
    EXPECT_EQ(requests_cut_short, 0);
}

TEST_F(LockFile, OnALocalFileSystemTheThreadWaitsInTheKernelsLineItself) {
    force_lock_line_for_tests(0);
    EXPECT_EQ(wait_in_line_for_lock(waiter, LOCK_EX, 30), Clock::LockWait::not_yet);
    EXPECT_EQ(blocking_requests, 1);
    EXPECT_EQ(requests_cut_short, 1); // the slice's timer, withdrawn by the kernel
    std::thread let_go([this] {
        usleep(20000);
        close(holder);
        holder = -1;
    });
    EXPECT_EQ(wait_in_line_for_lock(waiter, LOCK_EX, 5000), Clock::LockWait::acquired);
    let_go.join();
    EXPECT_FALSE(lock_is_free());
}

} // namespace
