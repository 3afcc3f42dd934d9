// Signal flags, the wake-up pipe and the clock whose lock wait ends on a stop; see signals.h.
#include "results_program/signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "terminal/clock.h"

namespace {

volatile sig_atomic_t stop_number = 0;
volatile sig_atomic_t rewrite_wanted = 0;
int wake_pipe[2] = {-1, -1};

void on_signal(int number) {
    if (number == SIGHUP)
        rewrite_wanted = 1;
    else
        stop_number = number;
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        ssize_t written = write(wake_pipe[1], &byte, 1); // a full pipe is already awake
        (void)written;
    }
}

// The system clock, except that a wait for a lock ends as failed once a stop was asked for.
// The signal itself cuts the blocking flock() short (the handler has no SA_RESTART).
class StoppableClock final : public Clock {
  public:
    explicit StoppableClock(Clock &system) : system_(system) {}
    int64_t now() override { return system_.now(); }
    int64_t ticks_ms() override { return system_.ticks_ms(); }
    int64_t coarse_ticks_ms() override { return system_.coarse_ticks_ms(); }
    void wait(int timeout_ms, const int *read_fds, int read_count, const int *write_fds,
              int write_count) override {
        system_.wait(timeout_ms, read_fds, read_count, write_fds, write_count);
    }
    LockWait wait_for_lock(int fd, int operation, int timeout_ms) override {
        if (stop_requested()) return LockWait::failed;
        LockWait got = system_.wait_for_lock(fd, operation, timeout_ms);
        if (got == LockWait::not_yet && stop_requested()) return LockWait::failed;
        return got;
    }

  private:
    Clock &system_;
};

} // namespace

void install_signal_handling() {
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking lock wait or poll() returns at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    static StoppableClock clock(clock_source());
    set_clock(&clock);
}

bool stop_requested() {
    return stop_number != 0;
}

int stop_signal() {
    return stop_number;
}

bool take_rewrite_request() {
    if (!rewrite_wanted) return false;
    rewrite_wanted = 0;
    return true;
}

int signal_pipe() {
    return wake_pipe[0];
}

void drain_signal_pipe() {
    char bytes[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}
