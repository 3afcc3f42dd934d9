// The session's limits with the wall clock stepped two hours either way in the middle of the
// session, as an NTP correction, a resumed virtual machine or a sysop setting the date steps it:
// the fake clock's wall seconds jump while its monotonic milliseconds go on as before. The
// inactivity timeout, the minute-by-minute time charge, the output stall rule, the hang-up's
// wait, the status line's refresh and the minutes an EXITINFO.BBS is charged all keep to the
// time that really passed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/status_line.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"
#include "tests/session/drop_files/test_support.h"

namespace {

constexpr int64_t TWO_HOURS = 2 * 3600;
constexpr int KEY_HANGUP = 0x2300;

// Steps the fake wall clock by `step_s` once `at_ms` of real time have passed since it was
// installed, and steps it back after `undo_ms`, so that a wait that the step made endless ends
// after all (and the test then sees how long it lasted). Runs at every wait of the door, then
// hands the wait to the session's own script.
class WallClockStep {
  public:
    WallClockStep(ScriptedSession &session, int64_t step_s, int64_t at_ms = 1000,
                  int64_t undo_ms = 400000)
        : clock_(session.clock), step_s_(step_s), at_ms_(at_ms), undo_ms_(undo_ms),
          started_ms_(session.clock.ticks_ms()), inner_(session.clock.on_idle),
          inner_context_(session.clock.idle_context) {
        clock_.on_idle = on_idle;
        clock_.idle_context = this;
    }
    ~WallClockStep() {
        clock_.on_idle = inner_;
        clock_.idle_context = inner_context_;
    }
    WallClockStep(const WallClockStep &) = delete;
    WallClockStep &operator=(const WallClockStep &) = delete;

    // Real milliseconds since the step was installed.
    int64_t elapsed_ms() const { return clock_.ticks_ms() - started_ms_; }
    bool undone() const { return undone_; }

  private:
    static bool on_idle(void *context) {
        auto *self = static_cast<WallClockStep *>(context);
        self->apply();
        return self->inner_ != nullptr && self->inner_(self->inner_context_);
    }
    void apply() {
        if (!stepped_ && elapsed_ms() >= at_ms_) {
            clock_.set_now(clock_.now() + step_s_);
            stepped_ = true;
        }
        if (stepped_ && !undone_ && elapsed_ms() >= undo_ms_) {
            clock_.set_now(clock_.now() - step_s_);
            undone_ = true;
        }
    }

    FakeClock &clock_;
    int64_t step_s_, at_ms_, undo_ms_, started_ms_;
    bool (*inner_)(void *);
    void *inner_context_;
    bool stepped_ = false, undone_ = false;
};

// Waits for keys until the session ends; returns the exit code.
int keys_until_exit() {
    return run_until_exit([] {
        for (;;)
            get_key(true);
    });
}

struct LimitCase {
    const char *name;
    int16_t inactivity_timeout; // seconds; 0 off
    int16_t time_left;          // minutes
    bool reads_nothing;         // the caller takes no output at all
    int code;
    int64_t least_ms, most_ms; // how long the session lasts, in real time
    int16_t time_left_at_exit; // the minutes the drop file gets back
};

TEST(WallClockStep, LimitsEndTheSessionOnTimeNeverEarly) {
    const LimitCase cases[] = {
        {"inactivity", 50, 60, false, 4, 50000, 52000, 60},
        // Two minutes are charged, at 60 and 120 seconds, then inactivity ends the session.
        {"minute by minute", 150, 60, false, 4, 150000, 152000, 58},
        {"time limit", 0, 1, false, 3, 60000, 61000, 0},
        // Output nobody takes for a minute is a lost carrier.
        {"output stall", 200, 60, true, 1, 60000, 62000, 59},
    };
    for (const LimitCase &c : cases) {
        for (int64_t step : {TWO_HOURS, -TWO_HOURS}) {
            SCOPED_TRACE(std::string(c.name) + (step > 0 ? ", wall clock +2 h" : ", -2 h"));
            ScriptedSession session;
            door_control.user_time_left = c.time_left;
            session.start();
            door_control.inactivity_timeout = c.inactivity_timeout;
            if (c.reads_nothing) session.link.room = 0;
            WallClockStep wall(session, step);
            const std::string screenful(5000, 'x'); // more than the transmit ring holds
            const int code = run_until_exit([&] {
                if (c.reads_nothing) display_string(screenful.c_str());
                for (;;)
                    get_key(true);
            });
            EXPECT_EQ(code, c.code);
            EXPECT_GE(wall.elapsed_ms(), c.least_ms);
            EXPECT_LE(wall.elapsed_ms(), c.most_ms);
            EXPECT_FALSE(wall.undone()) << "the session outlasted its limit";
            EXPECT_EQ(door_control.user_time_left, c.time_left_at_exit);
        }
    }
}

// The hang-up holds DTR low for at most five seconds while the line stays up.

TEST(WallClockStep, HangUpHoldsTheLineDownFiveSeconds) {
    for (int64_t step : {TWO_HOURS, -TWO_HOURS}) {
        SCOPED_TRACE(step > 0 ? "wall clock +2 h" : "-2 h");
        ScriptedSession session;
        session.start();
        door_control.inactivity_timeout = 0;
        // A modem that keeps the line up whatever DTR does.
        session.link.drops_line_with_dtr = false;
        WallClockStep wall(session, step, 0, 60000);
        session.console.keys = {KEY_HANGUP};
        EXPECT_EQ(keys_until_exit(), 2);
        EXPECT_GE(wall.elapsed_ms(), 5000);
        EXPECT_LE(wall.elapsed_ms(), 6200);
        ASSERT_GE(session.link.dtr_changes.size(), 2u);
        EXPECT_FALSE(session.link.dtr_changes[session.link.dtr_changes.size() - 2]);
        EXPECT_TRUE(session.link.dtr_changes.back());
    }
}

// The status line's time and flags are refreshed once the three seconds after the last refresh
// are over, in whole seconds: every four seconds at most. (A step forward makes at most one
// refresh come early; a step back must not stop them.)
std::vector<int64_t> refreshed_at_ms;
FakeClock *refresh_clock = nullptr;

void counting_status_line(int command) {
    if (command == 10) refreshed_at_ms.push_back(refresh_clock->ticks_ms());
    builtin_status_line(command);
}

TEST(WallClockStep, StatusLineRefreshGoesOnAfterAStepBack) {
    ScriptedSession session;
    session.start();
    door_control.inactivity_timeout = 0;
    refreshed_at_ms.clear();
    refresh_clock = &session.clock;
    door_control.status_line_function = counting_status_line;
    WallClockStep wall(session, -TWO_HOURS);
    session.script({pause_for(30000), caller("q")});
    EXPECT_EQ(get_answer("q"), 'q');
    ASSERT_GE(refreshed_at_ms.size(), 7u);
    int64_t previous = refreshed_at_ms.front();
    for (int64_t at : refreshed_at_ms) {
        EXPECT_LE(at - previous, 4000);
        previous = at;
    }
    EXPECT_GE(refreshed_at_ms.back() - (session.clock.ticks_ms() - wall.elapsed_ms()), 26000);
}

// An EXITINFO.BBS is charged the minutes the caller really spent in the door.
class ExitinfoMinutes : public drop_test::DropFileTest {};

TEST_F(ExitinfoMinutes, ChargedForTheTimeReallySpent) {
    for (int64_t step : {TWO_HOURS, -TWO_HOURS}) {
        SCOPED_TRACE(step > 0 ? "wall clock +2 h" : "-2 h");
        door_control_reset();
        std::vector<uint8_t> record(476, 0);
        record[387] = 30; // minutes used today
        record[435] = 90; // this call's limit
        drop_test::write_file(path("EXITINFO.BBS"), std::string(record.begin(), record.end()));
        drop_test::write_file(path("DORINFO1.DEF"),
                              drop_test::join_lines({"My BBS", "ALICE", "SYSOP", "COM1", "38400",
                                                     "0", "JOHN", "SMITH", "HERE", "1", "50", "60"},
                                                    "\n"));
        ScriptedSession s(ScriptedSession::Mode::remote_ascii);
        DoorControl &d = door_control;
        d.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
        d.bps = 0;
        d.port = 0;
        d.user_name[0] = d.user_location[0] = '\0';
        d.user_time_left = 0;
        s.start();
        ASSERT_EQ(door_control.drop_file_type, DROP_EXITINFO_BASIC);
        // Five minutes in the door, charged by supervision as they passed; the wall clock
        // stepped meanwhile.
        s.clock.advance_ms(5 * 60 * 1000);
        s.clock.set_now(s.clock.now() + step);
        door_control.user_time_left = 55;
        EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
        std::string written = drop_test::read_file(path("EXITINFO.BBS"));
        ASSERT_EQ(written.size(), 476u);
        // The minutes were charged as they passed: nothing more to add, nothing to give back.
        EXPECT_EQ(static_cast<uint8_t>(written[387]) | static_cast<uint8_t>(written[388]) << 8, 30);
        EXPECT_EQ(static_cast<uint8_t>(written[435]) | static_cast<uint8_t>(written[436]) << 8, 90);
    }
}

} // namespace
