// Helpers for the voting booth's multi-process tests: a data directory, a clock on real time
// that types a script of caller keys as the door waits for them, and a child door process that
// runs the real screens over the scripted link on the shared data files.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "terminal/clock.h"
#include "terminal/lock_wait.h"
#include "tests/harness/session_harness.h"

// A point that every node reaches before any goes on: nodes write one byte to `ready` and
// wait for one byte on `go`; the test releases them all once all are there.
struct Barrier {
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
    Barrier();
    ~Barrier();
    void release_when_all_ready(int nodes);
};
// A step that waits at the barrier instead of typing.
extern const char *const BARRIER_STEP;

// Real seconds and milliseconds; each wait first hands the next step of keys to the link when
// the door has read everything typed so far, else really waits. A wait for a lock really waits
// in line: the caller types while the door waits for keys, not while it waits for a file.
class TypingClock final : public Clock {
  public:
    explicit TypingClock(FakeLink &link) : link_(link) {}
    int64_t now() override;
    int64_t ticks_ms() override;
    void wait(int timeout_ms, const int *read_fds, int read_count, const int *write_fds,
              int write_count) override;
    LockWait wait_for_lock(int fd, int operation, int timeout_ms) override {
        return wait_in_line_for_lock(fd, operation, timeout_ms);
    }
    void leave_lock_line(int fd) override { ::leave_lock_line(fd); }
    std::deque<std::string> steps;
    Barrier *barrier = nullptr;

  private:
    FakeLink &link_;
};

// Makes a fresh directory and changes into it; removed on destruction.
class ProcessDataDirectory {
  public:
    ProcessDataDirectory();
    ~ProcessDataDirectory();

  private:
    std::string path_;
    std::string previous_;
};

// Forks a door process for the caller `name` that types `steps` into `body` (run inside a
// started session) and exits with 0 when the body returned with every step used, else 1.
// Returns the child's process id.
int spawn_door(const std::string &name, std::deque<std::string> steps,
               const std::function<void()> &body, Barrier *barrier = nullptr);
// Waits for the child; returns its exit status (or -1 when it did not exit normally).
int wait_for(int pid);
