// The link inside a scripted remote session: one Enter, however the caller's terminal sends it,
// answers one prompt; wait_output_drain lets queued output go out while supervision runs, and
// gives up at its limit when the caller takes nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "session/door_control.h"
#include "session/input.h"
#include "session/link_drain.h"
#include "session/output.h"
#include "session/supervise.h"
#include "terminal/link.h"
#include "tests/harness/session_harness.h"

namespace {

int supervision_runs = 0;
void count_supervision() {
    ++supervision_runs;
}

struct Terminator {
    const char *name;
    std::string enter;
};

TEST(LinkSession, OneEnterAnswersOnePromptWhateverTheTerminalSends) {
    const Terminator table[] = {
        {"CR", "\r"},
        {"CR LF", "\r\n"},
        {"CR NUL", std::string("\r\0", 2)},
        {"lone LF", "\n"},
    };
    for (const Terminator &t : table) {
        SCOPED_TRACE(t.name);
        ScriptedSession session;
        session.start();
        // Both answers arrive in one read, as a fast typist's or a pasted line would.
        session.script({caller("yes" + t.enter + "no" + t.enter)});
        char first[20] = {};
        char second[20] = {};
        const int code = run_until_exit([&] {
            input_line(first, 10, 32, 126);
            input_line(second, 10, 32, 126);
        });
        EXPECT_EQ(code, -1);
        EXPECT_STREQ(first, "yes");
        EXPECT_STREQ(second, "no");
    }
}

// A caller on a slow line: takes at most `budget` bytes, and each wait of the door lets it take
// `per_wait` more. (The harness's fake takes any amount whenever it takes some.)
class SlowCaller final : public LinkTransport {
  public:
    int read_some(uint8_t *, int) override { return 0; }
    int write_some(const uint8_t *bytes, int count) override {
        const int n = std::min(count, budget);
        budget -= n;
        sent.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
        return n;
    }
    bool carrier() override { return true; }
    void set_dtr(bool) override {}
    int read_fd() override { return -1; }
    int write_fd() override { return -1; }
    void close() override {}

    // Chained before the script's own step release.
    void install(ScriptedSession &session) {
        script_step_ = session.clock.on_idle;
        script_context_ = session.clock.idle_context;
        session.clock.on_idle = on_wait;
        session.clock.idle_context = this;
        link_use_transport_for_tests(this);
    }

    std::string sent;
    int budget = 0;
    int per_wait = 0;

  private:
    static bool on_wait(void *context) {
        auto *self = static_cast<SlowCaller *>(context);
        self->budget += self->per_wait;
        return self->script_step_ != nullptr && self->script_step_(self->script_context_);
    }
    bool (*script_step_)(void *) = nullptr;
    void *script_context_ = nullptr;
};

std::string pattern(size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(LinkSession, DrainWaitsUntilTheCallerHasTakenEverything) {
    // The caller outlives the session, whose end still closes the link over it.
    SlowCaller slow;
    ScriptedSession session;
    slow.install(session);
    slow.budget = 1 << 20;
    session.start();
    slow.sent.clear();
    slow.budget = 0;
    slow.per_wait = 300;
    supervision_runs = 0;
    door_control.supervise_hook = count_supervision;

    const std::string text = pattern(8000); // more than the 3072-byte transmit ring
    display_bytes(text.data(), static_cast<uint16_t>(text.size()), false);
    EXPECT_GT(supervision_runs, 0) << "supervision runs while output waits for room";
    EXPECT_GT(link_outbound_count(door_control.remote_link), 0u);

    const int runs_before_drain = supervision_runs;
    run_until_exit([] { wait_output_drain(10000); });
    EXPECT_EQ(link_outbound_count(door_control.remote_link), 0u);
    EXPECT_GT(supervision_runs, runs_before_drain);
    EXPECT_TRUE(slow.sent == text) << slow.sent.size() << " of " << text.size() << " bytes";
}

// A drain ends at its limit while the caller takes output slowly, and sooner, after two
// seconds, once the caller takes nothing at all; nothing is dropped either way.
TEST(LinkSession, DrainGivesUpAtItsLimitOrWhenNothingIsTaken) {
    struct Case {
        const char *name;
        int per_wait;     // bytes the caller takes each time the door waits
        int64_t least_ms; // the drain lasts at least
        int64_t most_ms;  // and less than
    };
    const Case cases[] = {
        {"takes a byte now and then", 1, 10000, 11000},
        {"takes nothing", 0, 2000, 2600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SlowCaller slow;
        ScriptedSession session;
        slow.install(session);
        slow.budget = 1 << 20;
        session.start();
        slow.sent.clear();
        slow.budget = 0;
        slow.per_wait = c.per_wait;
        supervision_runs = 0;
        door_control.supervise_hook = count_supervision;
        const std::string text = pattern(1000);
        display_bytes(text.data(), static_cast<uint16_t>(text.size()), false);
        const int64_t start_ms = session.clock.ticks_ms();
        const int code = run_until_exit([] { wait_output_drain(10000); });
        EXPECT_EQ(code, -1);
        EXPECT_GE(session.clock.ticks_ms() - start_ms, c.least_ms);
        EXPECT_LT(session.clock.ticks_ms() - start_ms, c.most_ms);
        EXPECT_GT(link_outbound_count(door_control.remote_link), 0u) << "the drain gave up";
        EXPECT_GT(supervision_runs, 0);
        slow.budget = 1 << 20;
        link_flush(door_control.remote_link);
        EXPECT_TRUE(slow.sent == text) << "nothing dropped: " << slow.sent.size() << " bytes";
        link_use_transport_for_tests(&session.link);
    }
}

// A signal that is already pending when a drain begins (it came while the exit wrote the drop
// file, say) is acted on before the drain waits at all: a wait on the descriptor would not
// notice a signal that came before it. Supervision then ends the session as carrier loss.
TEST(LinkSession, DrainWaitsNotAtAllWithASignalPending) {
    SlowCaller slow;
    ScriptedSession session;
    slow.install(session);
    slow.budget = 1 << 20;
    session.start();
    slow.budget = 0;
    slow.per_wait = 1; // a caller who takes a byte now and then: the drain would last 10 s
    const std::string text = pattern(1000);
    display_bytes(text.data(), static_cast<uint16_t>(text.size()), false);
    install_signal_handlers();
    raise(SIGTERM);
    const int64_t waits = session.clock.waits;
    const int64_t start_ms = session.clock.ticks_ms();
    const int code = run_until_exit([] { wait_output_drain(10000); });
    EXPECT_EQ(code, 1) << "ended as carrier loss";
    EXPECT_EQ(session.clock.waits, waits) << "the drain waited before it looked at the signal";
    EXPECT_EQ(session.clock.ticks_ms(), start_ms);
}

TEST(LinkSession, DrainInALocalSessionReturnsAtOnce) {
    ScriptedSession session(ScriptedSession::Mode::local);
    session.start();
    const int64_t waits = session.clock.waits;
    wait_output_drain(10000);
    EXPECT_EQ(session.clock.waits, waits);
}

} // namespace
