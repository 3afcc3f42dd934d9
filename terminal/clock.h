// The clock seam: wall-clock seconds, a monotonic millisecond counter, local time, and the
// program's blocking waits: the one wait for descriptors and the wait in line for a file lock.
// The program uses the system clock; tests install a fake clock whose waits advance time
// instead of sleeping, so time-driven behaviour runs instantly.
//
// Two clocks, never mixed. The wall clock (clock_now) is for what is a date or a time of day:
// log stamps, a question's creation time, the paging hours, the day's configuration. Every
// limit and interval (inactivity, the minute charge, stalled output, lock waits, the hang-up,
// the status line's refresh) runs on the monotonic clock (clock_ms, clock_seconds), which a
// step of the system time (an NTP correction, a resumed virtual machine, a sysop setting the
// date) never moves.
#pragma once

#include <cstdint>
#include <ctime>

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00 UTC, as time() gives it: for dates and times of day.
    virtual int64_t now() = 0;
    // Monotonic milliseconds, for timers.
    virtual int64_t ticks_ms() = 0;
    // The same counter as kept at the last clock tick: never ahead of ticks_ms(), at most a tick
    // behind it, and cheaper to read. For checks made at every print that only need to know
    // that a time has not come yet. This default reads ticks_ms() itself.
    virtual int64_t coarse_ticks_ms() { return ticks_ms(); }
    // Blocks until one of the descriptors is readable (or writable, for those in write_fds),
    // or timeout_ms has passed. A fake clock advances its time by timeout_ms instead.
    virtual void wait(int timeout_ms, const int *read_fds, int read_count, const int *write_fds,
                      int write_count) = 0;

    enum class LockWait { acquired, not_yet, failed };
    // Waits in line for a flock() lock (LOCK_SH or LOCK_EX) on `fd` for at most timeout_ms,
    // ending early when a signal arrives. not_yet: the time passed or a signal came first;
    // failed: the lock cannot be taken at all. This default tries once, waits in wait() and
    // tries again, which is what a fake clock needs; the system clock waits in the kernel's
    // line, where a request that returned not_yet stays until the next call for the same
    // descriptor or leave_lock_line (terminal/lock_wait.h).
    virtual LockWait wait_for_lock(int fd, int operation, int timeout_ms);
    // Gives up a wait_for_lock that returned not_yet, before `fd` is closed.
    virtual void leave_lock_line(int /*fd*/) {}
};

// The clock in use; the system clock unless a test installed another.
Clock &clock_source();
void set_clock(Clock *clock); // nullptr restores the system clock

inline int64_t clock_now() {
    return clock_source().now();
}
inline int64_t clock_ms() {
    return clock_source().ticks_ms();
}
// Whole seconds on the monotonic clock, for limits counted in seconds and minutes. Only
// differences between two of them mean anything.
inline int64_t clock_seconds() {
    return clock_ms() / 1000;
}
// Local broken-down time of a clock_now() value (follows TZ).
struct tm clock_local_time(int64_t seconds);

// A millisecond timer on the monotonic clock.
struct Timer {
    int64_t deadline_ms = 0;
    void start(int64_t duration_ms) { deadline_ms = clock_ms() + duration_ms; }
    bool expired() const { return clock_ms() >= deadline_ms; }
    int64_t remaining_ms() const {
        int64_t left = deadline_ms - clock_ms();
        return left > 0 ? left : 0;
    }
};
