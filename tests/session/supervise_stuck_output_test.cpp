// A caller who takes no output: the door's output and supervision's own texts wait for room
// in the transmit side, and supervision still ends the session, for the right reason, after
// the right time. The fake link takes nothing; the fake clock moves as the door waits.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "session/supervise.h"
#include "terminal/link.h"
#include "tests/harness/session_harness.h"

namespace {

// More than the 3072-byte transmit ring holds, so that sending it waits for room.
std::string screenful() {
    return std::string(5000, 'x');
}

struct Case {
    const char *name;
    int16_t inactivity_timeout;
    int16_t time_left; // minutes
    bool keeps_typing; // a key every 5 seconds
    int code;          // exit code
    int64_t least_s;   // the session lasts at least
    int64_t most_s;    // and at most
};

TEST(StuckOutput, SupervisionEndsTheSessionWhileOutputWaitsForRoom) {
    const Case cases[] = {
        // Nothing taken for a minute is a lost carrier, before the 200-second timeout.
        {"neither reads nor types", 200, 60, false, 1, 60, 62},
        // The timeout is shorter than a minute: its warning waits for room, the timeout ends
        // the session as inactivity.
        {"short timeout", 11, 60, false, 4, 11, 13},
        // Keys keep inactivity away; taking nothing for the timeout's length does not.
        {"types but reads nothing", 30, 60, true, 1, 30, 32},
        {"types, no timeout", 0, 60, true, 1, 60, 62},
        // The last minute runs out before the minute of stalled output.
        {"time limit", 0, 1, false, 3, 60, 61},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession session;
        door_control.user_time_left = c.time_left;
        session.start();
        door_control.inactivity_timeout = c.inactivity_timeout;
        session.link.room = 0;
        if (c.keeps_typing) {
            for (int i = 0; i < 40; ++i)
                session.script({pause_for(5000), caller("k")});
        }
        const int64_t started = session.clock.now();
        const std::string text = screenful();
        const int code = run_until_exit([&] {
            display_string(text.c_str());
            for (;;)
                get_key(true);
        });
        EXPECT_EQ(code, c.code);
        const int64_t lasted = session.clock.now() - started;
        EXPECT_GE(lasted, c.least_s);
        EXPECT_LE(lasted, c.most_s);
        EXPECT_TRUE(session.link.closed);
    }
}

// SIGTERM while output waits for room: the session ends as carrier loss at the next
// supervision run, and the exit spends no time on output the caller will not take (closing
// the link would otherwise try for two seconds to hand it over).
ScriptedSession *signalled_session = nullptr;
int64_t raised_ms = -1;

void raise_after_five_seconds() {
    if (raised_ms < 0 && signalled_session->steps_left() == 0) {
        raised_ms = signalled_session->clock.ticks_ms();
        raise(SIGTERM);
    }
}

TEST(StuckOutput, SignalEndsTheSessionWithoutWaitingOnTheCaller) {
    ScriptedSession session;
    session.start();
    install_signal_handlers();
    session.link.room = 0;
    signalled_session = &session;
    door_control.supervise_hook = raise_after_five_seconds;
    session.script({pause_for(5000)});
    const std::string text = screenful();
    const int code = run_until_exit([&] { display_string(text.c_str()); });
    EXPECT_EQ(code, 1);
    ASSERT_GE(raised_ms, 0);
    EXPECT_LT(session.clock.ticks_ms() - raised_ms, 1000);
    EXPECT_TRUE(session.link.closed);
}

} // namespace
