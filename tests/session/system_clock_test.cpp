// The system clock's two millisecond counters: the cheap one, which the output's supervision
// check reads at every print, must never be ahead of the timers' own counter, or supervision
// could be found due before its time and a "not yet" could be wrong.
#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/clock.h"

namespace {

TEST(SystemClock, CoarseCounterIsNeverAheadAndKeepsUp) {
    set_clock(nullptr);
    Clock &clock = clock_source();
    const int64_t start = clock.ticks_ms();
    // Long enough for many clock ticks to pass, so that a counter stuck at one value or
    // running on its own would show.
    while (clock.ticks_ms() - start < 200) {
        const int64_t coarse = clock.coarse_ticks_ms();
        const int64_t fine = clock.ticks_ms();
        ASSERT_LE(coarse, fine);
    }
    // And it moves: 200 ms on, it is well past where the wait began (a tick is 10 ms at most).
    EXPECT_GT(clock.coarse_ticks_ms(), start + 100);
}

} // namespace
