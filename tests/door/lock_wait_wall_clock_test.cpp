// The 20-second wait for a data file another node holds, with the wall clock stepped two hours
// either way while the door waits: the wait still lasts 20 seconds of real time, neither giving
// up at once nor waiting on past them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "door/data_files.h"
#include "session/door_control.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/session_harness.h"

namespace {

// Steps the wall clock at the first wait, and back once 60 seconds have really passed (so that a
// wait the step made endless ends after all, and the test sees how long it lasted).
struct StepAtFirstWait {
    FakeClock *clock;
    int64_t step_s;
    int64_t started_ms;
    bool stepped = false, undone = false;
};
StepAtFirstWait wall_step;

bool step_the_wall_clock(void *) {
    StepAtFirstWait &w = wall_step;
    if (!w.stepped) {
        w.clock->set_now(w.clock->now() + w.step_s);
        w.stepped = true;
    } else if (!w.undone && w.clock->ticks_ms() - w.started_ms >= 60000) {
        w.clock->set_now(w.clock->now() - w.step_s);
        w.undone = true;
    }
    return false; // time passes as the wait asked
}

TEST(LockWaitWallClockStep, TwentySecondsOfRealTime) {
    for (int64_t step : {7200, -7200}) {
        SCOPED_TRACE(step > 0 ? "wall clock +2 h" : "-2 h");
        door_control_reset();
        TempDataDirectory directory;
        FakeClock clock;
        set_clock(&clock);
        write_questions({make_question("Q", {"a"})});
        int other_node = open("JXV30.QST", O_RDWR | O_CLOEXEC);
        ASSERT_GE(other_node, 0);
        ASSERT_EQ(flock(other_node, LOCK_EX | LOCK_NB), 0);
        wall_step = StepAtFirstWait{&clock, step, clock.ticks_ms()};
        clock.on_idle = step_the_wall_clock;

        EXPECT_FALSE(open_with_retry("JXV30.QST", OpenMode::read_write).has_value());
        const int64_t waited_ms = clock.ticks_ms() - wall_step.started_ms;
        EXPECT_GE(waited_ms, 20000);
        EXPECT_LE(waited_ms, 21000);
        EXPECT_FALSE(wall_step.undone);
        close(other_node);
        set_clock(nullptr);
    }
}

} // namespace
