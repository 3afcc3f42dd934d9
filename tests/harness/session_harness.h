// The scripted-session harness: door code runs in the test's own process with a fake clock, a
// fake link and a scripted headless console. A test writes a script of steps (bytes the caller
// types, keys the sysop presses); each step is released when the door next waits for input,
// as a person answering a prompt would. The test then checks the exact bytes the caller
// received and the cells of the local screen.
//
// Time only moves when the door waits: a wait with no step left advances the fake clock by the
// wait's timeout, so a script that runs out ends, in the end, with the inactivity timeout.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/link.h"

// Thrown by the harness's program-exit routine: the session ended and the program would exit.
struct SessionEnded {
    int code;
};

class FakeClock final : public Clock {
  public:
    int64_t now() override { return seconds_; }
    int64_t ticks_ms() override { return ms_; }
    void wait(int timeout_ms, const int *, int, const int *, int) override;
    // Counts the waits for a lock and their longest slice, then waits as the base clock does.
    LockWait wait_for_lock(int fd, int operation, int timeout_ms) override;
    void advance_ms(int64_t ms);
    void set_now(int64_t seconds) { seconds_ = seconds; }
    // Called by wait(); returns true when it released input (then time does not move).
    bool (*on_idle)(void *context) = nullptr;
    void *idle_context = nullptr;
    int64_t waits = 0;
    int64_t lock_waits = 0;       // calls of wait_for_lock that found the lock held
    int longest_lock_wait_ms = 0; // the longest slice one of them asked for

  private:
    int64_t seconds_ = 1700000000; // a Tuesday, 2023-11-14 22:13:20 UTC
    int64_t ms_ = 1000000;
    int64_t sub_second_ms_ = 0;
};

class FakeLink final : public LinkTransport {
  public:
    int read_some(uint8_t *buffer, int capacity) override;
    int write_some(const uint8_t *bytes, int count) override;
    bool carrier() override { return carrier_on; }
    // Dropping DTR hangs the line up, as a modem does (unless drops_line_with_dtr is off).
    void set_dtr(bool on) override {
        dtr_changes.push_back(on);
        if (!on && drops_line_with_dtr) carrier_on = false;
    }
    int read_fd() override { return -1; }
    int write_fd() override { return -1; }
    bool input_ready() override { return !incoming.empty(); }
    void close() override { closed = true; }

    std::string incoming; // bytes the caller has typed, not yet read by the door
    std::string sent;     // every byte the door sent to the caller
    bool carrier_on = true;
    bool drops_line_with_dtr = true; // false: a modem that keeps the line up when DTR drops
    bool closed = false;
    std::vector<bool> dtr_changes;
    int room = -1;  // bytes write_some may take per call (-1: all)
    int writes = 0; // calls of write_some: how often the door handed output over
};

class ScriptedConsole final : public ConsoleFrontEnd {
  public:
    void show(const ConsoleScreen &) override { ++shows; }
    bool key_pending() override { return !keys.empty(); }
    int read_key() override;
    int key_fd() override { return -1; }
    // A terminal for the sysop's shell (none: the shell does not run).
    int terminal_fd() override { return terminal; }
    void beep() override { ++beeps; }
    void suspend() override {
        ++suspends;
        if (on_suspend != nullptr) on_suspend(suspend_context);
    }
    void resume() override { ++resumes; }

    std::deque<int> keys;
    int terminal = -1;
    int shows = 0, beeps = 0, suspends = 0, resumes = 0;
    // Runs while the terminal is handed to the shell (tests let time pass there).
    void (*on_suspend)(void *context) = nullptr;
    void *suspend_context = nullptr;
};

// One step of a script.
struct Step {
    enum Kind { caller_bytes, sysop_key, hang_up, pause_ms } kind;
    std::string bytes; // caller_bytes
    int key = 0;       // sysop_key: 16-bit PC key code
    int64_t ms = 0;    // pause_ms: let this much time pass before the next step
};
Step caller(const std::string &bytes);
Step sysop(int key);
Step hang_up();
Step pause_for(int64_t ms);

class ScriptedSession {
  public:
    enum class Mode { remote_ansi, remote_avatar, remote_ascii, local };
    // Installs the fakes and prepares the session record for a session without configuration
    // file or drop file: caller "Test Caller", sysop "Sysop", 60 minutes, node 1.
    explicit ScriptedSession(Mode mode = Mode::remote_ansi);
    ~ScriptedSession();

    // Runs session_start().
    void start();
    // Queues steps to be released one per wait of the door.
    void script(std::vector<Step> steps);
    // Bytes the caller received since the last call (or since start). The door gathers its
    // output and hands it over before it waits; a test looks as the caller would once the door
    // waits, so what is gathered is handed over first.
    std::string take_sent();
    // All bytes the caller received (gathered output handed over first, as for take_sent).
    const std::string &sent();
    // One screen row (1-25) as its 80 characters.
    std::string screen_row(int row) const;
    const ConsoleScreen &screen() const;
    // Steps still waiting to be released.
    size_t steps_left() const { return steps.size(); }
    // Marks: the length of `sent()` when each step was released, so a test can see what the
    // caller had received before answering.
    std::vector<size_t> marks;

    FakeClock clock;
    FakeLink link;
    ScriptedConsole console;
    std::deque<Step> steps;

  private:
    static bool release_step(void *self);
    size_t taken_ = 0;
    int64_t pause_until_ms_ = -1;
    bool avatar_ = false;
};

// Runs `body` and returns the exit code when the session ended inside it, or -1 when it
// returned normally.
template <typename Body> int run_until_exit(Body body) {
    try {
        body();
    } catch (const SessionEnded &ended) {
        return ended.code;
    }
    return -1;
}

// Visible text: the bytes with ANSI sequences (ESC [ ... final) and AVATAR attribute codes
// (0x16 0x01 x) removed, for assertions about what the caller reads.
std::string visible_text(const std::string &bytes);
// UTF-8 decoded as a terminal would: its code points, or {-1} when it is not valid UTF-8.
std::vector<long> code_points(const std::string &utf8);
// Printable rendering of bytes for failure messages (ESC as \e, CR as \r, ...).
std::string printable(const std::string &bytes);
