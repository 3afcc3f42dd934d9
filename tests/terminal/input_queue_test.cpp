// The input queue ring: capacity - 1 events, drops when full, activity time, taking without
// waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/input_queue.h"
#include "tests/harness/session_harness.h"

namespace {

// Value-initialising the event leaves `kind` and `reserved` at 0, and the cast to `uint8_t` keeps
// a character above 127 as its byte value even where `char` is signed.
InputEvent key_event(char character, bool remote = true) {
    InputEvent event{};
    event.from_remote = remote ? 1 : 0;
    event.character = static_cast<uint8_t>(character);
    return event;
}

// Takes every waiting event's character without waiting.
std::string drain(InputQueue *queue) {
    // The pending check before each take means an empty queue gives an empty string, and the
    // result shows the order in which events come out.
    std::string characters;
    InputEvent event{};
    while (input_queue_pending(queue)) {
        EXPECT_EQ(input_queue_take(queue, &event), QueueResult::ok);
        characters += static_cast<char>(event.character);
    }
    return characters;
}

struct QueueFixture : testing::Test {
    // The fake clock must be in place before a test creates its queue, because creation already
    // records an activity time.
    void SetUp() override { set_clock(&clock); }
    void TearDown() override {
        // `queue` is still null when creation was refused, which the destroy call accepts.
        input_queue_destroy(queue);
        // The clock is a member of the fixture, so the global pointer to it has to be dropped
        // before the fixture goes.
        set_clock(nullptr);
    }
    FakeClock clock;
    InputQueue *queue = nullptr;
};

TEST_F(QueueFixture, HoldsCapacityMinusOneEvents) {
    ASSERT_EQ(input_queue_create(4, &queue), QueueResult::ok);
    EXPECT_FALSE(input_queue_pending(queue));
    EXPECT_EQ(input_queue_add(queue, key_event('a')), QueueResult::ok);
    EXPECT_EQ(input_queue_add(queue, key_event('b')), QueueResult::ok);
    EXPECT_EQ(input_queue_add(queue, key_event('c')), QueueResult::ok);
    // With capacity 4 the fourth add is refused and overwrites nothing: the drain below still
    // gives "abc".
    EXPECT_EQ(input_queue_add(queue, key_event('d')), QueueResult::full);
    EXPECT_TRUE(input_queue_pending(queue));
    EXPECT_EQ(drain(queue), "abc");
}

TEST_F(QueueFixture, NewSlotsAreZeroAndIndicesStartAtZero) {
    ASSERT_EQ(input_queue_create(8, &queue), QueueResult::ok);
    EXPECT_EQ(queue->capacity, 8);
    EXPECT_EQ(queue->read_index, 0);
    EXPECT_EQ(queue->write_index, 0);
    for (int i = 0; i < 8; ++i) {
        const InputEvent &slot = queue->slots[i];
        // The OR is 0 only if all four fields are 0, so one check covers the whole slot.
        EXPECT_EQ(slot.kind | slot.reserved | slot.from_remote | slot.character, 0) << i;
    }
    EXPECT_EQ(input_queue_last_activity(queue), clock.ticks_ms() / 1000); // monotonic seconds
}

TEST_F(QueueFixture, IndicesWrapAroundTheRing) {
    // Three slots hold two events, so each round moves both indices on by two, from 0 to 2 to 1
    // and back to 0. Pairs therefore also straddle the end of the ring.
    ASSERT_EQ(input_queue_create(3, &queue), QueueResult::ok);
    std::string taken;
    for (int round = 0; round < 10; ++round) {
        char first = static_cast<char>('a' + 2 * round);
        ASSERT_EQ(input_queue_add(queue, key_event(first)), QueueResult::ok);
        ASSERT_EQ(input_queue_add(queue, key_event(static_cast<char>(first + 1))), QueueResult::ok);
        ASSERT_EQ(input_queue_add(queue, key_event('!')), QueueResult::full);
        taken += drain(queue);
        ASSERT_LT(queue->write_index, 3);
        ASSERT_LT(queue->read_index, 3);
    }
    // Ten rounds of two letters run from 'a' to 't'; a refused '!' must not turn up among them.
    EXPECT_EQ(taken, "abcdefghijklmnopqrst");
}

// The room left is what add still takes: counted across the ring's wrap, 0 exactly when an
// add would be refused.
TEST_F(QueueFixture, RoomIsWhatAddStillTakes) {
    ASSERT_EQ(input_queue_create(5, &queue), QueueResult::ok);
    EXPECT_EQ(input_queue_room(queue), 4);
    InputEvent event{};
    for (int round = 0; round < 7; ++round) { // the indices go round the ring several times
        int added = 0;
        while (input_queue_room(queue) > 0) {
            ASSERT_EQ(input_queue_add(queue, key_event('a')), QueueResult::ok) << round;
            ++added;
        }
        EXPECT_EQ(input_queue_add(queue, key_event('b')), QueueResult::full) << round;
        // The first round fills all four places. Three takes then leave one event behind, so each
        // later round finds room for three only.
        EXPECT_EQ(added, round == 0 ? 4 : 3) << round;
        ASSERT_EQ(input_queue_take(queue, &event), QueueResult::ok);
        ASSERT_EQ(input_queue_take(queue, &event), QueueResult::ok);
        ASSERT_EQ(input_queue_take(queue, &event), QueueResult::ok);
        EXPECT_EQ(input_queue_room(queue), 3) << round;
    }
    EXPECT_EQ(input_queue_room(nullptr), 0);
}

TEST_F(QueueFixture, EventsComeOutWhole) {
    ASSERT_EQ(input_queue_create(4, &queue), QueueResult::ok);
    // The byte 0xE9 may be negative as a `char`; it has to come back as 0xE9, with the local
    // origin intact.
    input_queue_add(queue, key_event('\xe9', false));
    InputEvent event{};
    ASSERT_EQ(input_queue_take(queue, &event), QueueResult::ok);
    EXPECT_EQ(event.kind, 0);
    EXPECT_EQ(event.reserved, 0);
    EXPECT_EQ(event.from_remote, 0);
    EXPECT_EQ(event.character, 0xE9);
}

TEST_F(QueueFixture, EveryAddCountsAsActivityEvenWhenDropped) {
    ASSERT_EQ(input_queue_create(2, &queue), QueueResult::ok);
    int64_t created = clock.ticks_ms() / 1000;
    // Steps of whole seconds keep the division by 1000 exact, whatever millisecond the clock
    // started at.
    clock.advance_ms(5000);
    EXPECT_EQ(input_queue_add(queue, key_event('a')), QueueResult::ok);
    EXPECT_EQ(input_queue_last_activity(queue), created + 5);
    clock.advance_ms(7000);
    // Capacity 2 holds a single event, so 'b' is dropped, yet the activity time still moves on to
    // 12 seconds after creation.
    EXPECT_EQ(input_queue_add(queue, key_event('b')), QueueResult::full);
    EXPECT_EQ(input_queue_last_activity(queue), created + 12);
    clock.advance_ms(3000);
    // A touch moves the activity time without queuing anything, so the drain finds only 'a'.
    input_queue_touch(queue);
    EXPECT_EQ(input_queue_last_activity(queue), created + 15);
    EXPECT_EQ(drain(queue), "a");
}

TEST_F(QueueFixture, ClearEmptiesTheQueueAndItFillsAgain) {
    ASSERT_EQ(input_queue_create(4, &queue), QueueResult::ok);
    input_queue_add(queue, key_event('a'));
    input_queue_add(queue, key_event('b'));
    input_queue_clear(queue);
    EXPECT_FALSE(input_queue_pending(queue));
    // Three more events fit only if the clear gave back the places of 'a' and 'b'.
    for (char c : std::string("xyz"))
        EXPECT_EQ(input_queue_add(queue, key_event(c)), QueueResult::ok);
    EXPECT_EQ(drain(queue), "xyz");
}

TEST_F(QueueFixture, InvalidArgumentsAreRefused) {
    EXPECT_EQ(input_queue_create(0, &queue), QueueResult::invalid_argument);
    EXPECT_EQ(input_queue_create(-5, &queue), QueueResult::invalid_argument);
    EXPECT_EQ(input_queue_create(40000, &queue), QueueResult::invalid_argument);
    EXPECT_EQ(input_queue_create(8, nullptr), QueueResult::invalid_argument);
    // A refused creation leaves the caller's pointer as it was, here null.
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ(input_queue_add(nullptr, key_event('a')), QueueResult::invalid_argument);
    InputEvent event{};
    EXPECT_EQ(input_queue_take(nullptr, &event), QueueResult::invalid_argument);
    EXPECT_FALSE(input_queue_pending(nullptr));
    // These three calls return nothing to compare; the test passes them by getting through without
    // a crash.
    input_queue_clear(nullptr);
    input_queue_touch(nullptr);
    input_queue_destroy(nullptr);
}

} // namespace
