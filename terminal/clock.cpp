// The system clock: time(), CLOCK_MONOTONIC, poll(), and blocking flock() cut short by a timer.
#include "terminal/clock.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/file.h>
#include <sys/time.h>

namespace {

// One try without blocking: acquired, not_yet (held elsewhere, or a signal) or failed.
Clock::LockWait try_lock(int fd, int operation) {
    if (flock(fd, operation | LOCK_NB) == 0) return Clock::LockWait::acquired;
    return errno == EWOULDBLOCK || errno == EINTR ? Clock::LockWait::not_yet
                                                  : Clock::LockWait::failed;
}

void timer_tick(int) {} // only there to cut a blocking flock() short with EINTR

// SIGALRM serves the lock wait alone; the handler has no SA_RESTART, so the interrupted
// flock() returns instead of being restarted.
void install_timer_tick() {
    static bool installed = false;
    if (installed) return;
    struct sigaction tick {};
    tick.sa_handler = timer_tick;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    installed = true;
}

void set_timer(int first_ms, int then_ms) {
    itimerval value{};
    value.it_value.tv_sec = first_ms / 1000;
    value.it_value.tv_usec = (first_ms % 1000) * 1000;
    value.it_interval.tv_sec = then_ms / 1000;
    value.it_interval.tv_usec = (then_ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &value, nullptr);
}

class SystemClock final : public Clock {
  public:
    int64_t now() override { return static_cast<int64_t>(time(nullptr)); }
    int64_t ticks_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    int64_t coarse_ticks_ms() override {
        timespec ts{};
        if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return ticks_ms();
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    void wait(int timeout_ms, const int *read_fds, int read_count, const int *write_fds,
              int write_count) override {
        pollfd fds[32];
        int count = 0;
        for (int i = 0; i < read_count && count < 32; ++i)
            if (read_fds[i] >= 0) fds[count++] = pollfd{read_fds[i], POLLIN, 0};
        for (int i = 0; i < write_count && count < 32; ++i)
            if (write_fds[i] >= 0) fds[count++] = pollfd{write_fds[i], POLLOUT, 0};
        if (timeout_ms < 0) timeout_ms = 0;
        // A signal ends the wait early; the caller re-checks its state and waits again.
        poll(fds, static_cast<nfds_t>(count), timeout_ms);
    }

    LockWait wait_for_lock(int fd, int operation, int timeout_ms) override {
        return wait_in_line_for_lock(fd, operation, timeout_ms);
    }
};

SystemClock system_clock;
Clock *current_clock = &system_clock;

} // namespace

Clock::LockWait wait_in_line_for_lock(int fd, int operation, int timeout_ms) {
    // In the kernel's queue for the lock, the lock is taken the moment its holder lets go. A
    // timer cuts the wait short after timeout_ms; it repeats every 10 ms after that, in case
    // its first tick came just before flock() started to block.
    Clock::LockWait first = try_lock(fd, operation);
    if (first != Clock::LockWait::not_yet || timeout_ms <= 0) return first;
    install_timer_tick();
    set_timer(timeout_ms, 10);
    int result = flock(fd, operation);
    int error = errno;
    set_timer(0, 0);
    if (result == 0) return Clock::LockWait::acquired;
    return error == EINTR ? Clock::LockWait::not_yet : Clock::LockWait::failed;
}

Clock::LockWait Clock::wait_for_lock(int fd, int operation, int timeout_ms) {
    LockWait first = try_lock(fd, operation);
    if (first != LockWait::not_yet || timeout_ms <= 0) return first;
    wait(timeout_ms, nullptr, 0, nullptr, 0);
    return try_lock(fd, operation);
}

Clock &clock_source() {
    return *current_clock;
}

void set_clock(Clock *clock) {
    current_clock = clock != nullptr ? clock : &system_clock;
}

struct tm clock_local_time(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm result {};
    localtime_r(&t, &result);
    return result;
}
