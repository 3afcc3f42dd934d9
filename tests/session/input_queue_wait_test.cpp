// Waiting for the input queue's next event through supervision, without spinning.
#include <gtest/gtest.h>

#include "session/door_control.h"
#include "session/input.h"
#include "terminal/input_queue.h"
#include "tests/harness/session_harness.h"

namespace {

InputEvent key_event(char character, bool remote = true) {
    InputEvent event{};
    event.from_remote = remote ? 1 : 0;
    event.character = static_cast<uint8_t>(character);
    return event;
}

TEST(InputQueueWait, InvalidArgumentsAreRefused) {
    InputEvent event{};
    EXPECT_EQ(input_queue_next(nullptr, &event, 0), QueueResult::invalid_argument);
}

// Waiting runs in a started session: supervision moves the caller's bytes into the queue.
int supervision_runs = 0;
int64_t waits_at_first_supervision = -1;
ScriptedSession *running_session = nullptr;
void note_supervision() {
    if (supervision_runs++ == 0) waits_at_first_supervision = running_session->clock.waits;
}

struct WaitFixture : testing::Test {
    void SetUp() override {
        session.start();
        supervision_runs = 0;
        waits_at_first_supervision = -1;
        running_session = &session;
        door_control.supervise_hook = note_supervision;
        waits_before = session.clock.waits;
    }
    void TearDown() override { door_control.supervise_hook = nullptr; }
    ScriptedSession session;
    int64_t waits_before = 0;
};

TEST_F(WaitFixture, PendingEventIsTakenWithoutSupervisionOrWait) {
    InputQueue *queue = door_control.input_queue;
    input_queue_add(queue, key_event('k'));
    InputEvent event{};
    ASSERT_EQ(input_queue_next(queue, &event, 1000), QueueResult::ok);
    EXPECT_EQ(event.character, 'k');
    EXPECT_EQ(supervision_runs, 0);
    EXPECT_EQ(session.clock.waits, waits_before);
}

TEST_F(WaitFixture, FirstPassSupervisesBeforeAnyWait) {
    // The byte is already in the link: the first supervision run finds it, no wait is needed.
    session.link.incoming = "z";
    InputEvent event{};
    ASSERT_EQ(input_queue_next(door_control.input_queue, &event, 0), QueueResult::ok);
    EXPECT_EQ(event.character, 'z');
    EXPECT_EQ(event.from_remote, 1);
    EXPECT_EQ(waits_at_first_supervision, waits_before);
    EXPECT_EQ(session.clock.waits, waits_before);
}

TEST_F(WaitFixture, TimesOutAfterTheLimitWithoutSpinning) {
    int64_t started = session.clock.ticks_ms();
    InputEvent event{};
    EXPECT_EQ(input_queue_next(door_control.input_queue, &event, 2000), QueueResult::timed_out);
    int64_t waited = session.clock.ticks_ms() - started;
    EXPECT_GE(waited, 2000);
    EXPECT_LT(waited, 2100);
    // Each wait blocks for at least 50 ms of the (fake) clock.
    EXPECT_LE(session.clock.waits - waits_before, 2000 / 50 + 1);
    EXPECT_GE(supervision_runs, 2);
}

TEST_F(WaitFixture, WithoutLimitWaitsUntilAKeyArrives) {
    for (uint32_t no_limit : {0u, 0xFFFFFFFFu}) {
        session.script({pause_for(5000), caller("q")});
        int64_t started = session.clock.ticks_ms();
        InputEvent event{};
        ASSERT_EQ(input_queue_next(door_control.input_queue, &event, no_limit), QueueResult::ok);
        EXPECT_EQ(event.character, 'q');
        EXPECT_GE(session.clock.ticks_ms() - started, 5000);
    }
}

TEST_F(WaitFixture, KeyArrivingBeforeTheLimitIsReturned) {
    // The caller types while the door waits: the step is released by the first wait.
    session.script({caller("r")});
    int64_t started = session.clock.ticks_ms();
    InputEvent event{};
    ASSERT_EQ(input_queue_next(door_control.input_queue, &event, 1000), QueueResult::ok);
    EXPECT_EQ(event.character, 'r');
    EXPECT_EQ(session.clock.waits - waits_before, 1);
    EXPECT_LT(session.clock.ticks_ms() - started, 1000);
}

} // namespace
