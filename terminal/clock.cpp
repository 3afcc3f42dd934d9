// The system clock: time(), CLOCK_MONOTONIC, poll(), and the wait in line for a lock
// (terminal/lock_wait).
#include "terminal/clock.h"

#include "terminal/lock_wait.h"

#include <poll.h>

namespace {

class SystemClock final : public Clock {
  public:
    int64_t now() override { return static_cast<int64_t>(time(nullptr)); }
    int64_t ticks_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Widened before the multiplication so the product is 64-bit; 12 s and 345678901 ns give
        // 12345.
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    int64_t coarse_ticks_ms() override {
        timespec ts{};
        if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return ticks_ms();
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    void wait(int timeout_ms, const int *read_fds, int read_count, const int *write_fds,
              int write_count) override {
        // Read descriptors take slots first; a negative one is skipped and uses none.
        pollfd fds[32];
        int count = 0;
        for (int i = 0; i < read_count && count < 32; ++i)
            if (read_fds[i] >= 0) fds[count++] = pollfd{read_fds[i], POLLIN, 0};
        for (int i = 0; i < write_count && count < 32; ++i)
            if (write_fds[i] >= 0) fds[count++] = pollfd{write_fds[i], POLLOUT, 0};
        // poll() takes a negative timeout as no limit, so it becomes 0, a check that returns at
        // once.
        if (timeout_ms < 0) timeout_ms = 0;
        // A signal ends the wait early; the caller re-checks its state and waits again.
        poll(fds, static_cast<nfds_t>(count), timeout_ms);
    }

    LockWait wait_for_lock(int fd, int operation, int timeout_ms) override {
        return wait_in_line_for_lock(fd, operation, timeout_ms);
    }
    // The leading :: picks the free function; without it this method would call itself.
    void leave_lock_line(int fd) override { ::leave_lock_line(fd); }
};

SystemClock system_clock;
Clock *current_clock = &system_clock;

} // namespace

// A zero or negative timeout makes this a single try, and acquired or failed returns without
// waiting. Otherwise the second try alone decides the result, however early wait() ended.
Clock::LockWait Clock::wait_for_lock(int fd, int operation, int timeout_ms) {
    LockWait first = try_lock_once(fd, operation);
    if (first != LockWait::not_yet || timeout_ms <= 0) return first;
    wait(timeout_ms, nullptr, 0, nullptr, 0);
    return try_lock_once(fd, operation);
}

Clock &clock_source() {
    return *current_clock;
}

// Only the pointer is kept, so the installed clock must outlive its use here.
void set_clock(Clock *clock) {
    current_clock = clock != nullptr ? clock : &system_clock;
}

struct tm clock_local_time(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    // Zeroed first, so a failed conversion does not return indeterminate fields; localtime_r fills
    // this copy rather than a shared buffer.
    struct tm result {};
    localtime_r(&t, &result);
    return result;
}
