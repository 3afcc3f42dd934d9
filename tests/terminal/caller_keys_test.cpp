// The caller's key recogniser as a table of byte sequences: each is fed as one piece and split
// at every position across two reads of a scripted session, with and without the Escape delay
// running out at the end; the keys that reach the input queue must be the same every time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/input.h"
#include "session/supervise.h"
#include "terminal/caller_keys.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"
#include "tests/harness/session_harness.h"

namespace {

// Keys written as get_key_code gives them: a character as itself, an extended key as its scan
// code times 256. A cursor report is written as REPORT.
constexpr int REPORT = -1;
constexpr int UP = 0x4800, DOWN = 0x5000, RIGHT = 0x4D00, LEFT = 0x4B00, HOME = 0x4700,
              END = 0x4F00, INSERT = 0x5200, DELETE = 0x5300, PAGE_UP = 0x4900, PAGE_DOWN = 0x5100,
              SHIFT_TAB = 0x0F00;
constexpr int F(int n) {
    return n <= 10 ? (0x3A + n) << 8 : (0x85 + n - 11) << 8;
}

struct SequenceCase {
    const char *name;
    std::string bytes;
    bool timeout_at_end; // nothing more comes: the Escape delay runs out
    std::vector<int> keys;
};
void PrintTo(const SequenceCase &c, std::ostream *out) {
    *out << c.name;
}

std::string describe(const std::vector<int> &keys) {
    std::string text;
    for (int key : keys)
        text += (text.empty() ? "" : " ") + std::to_string(key);
    return text;
}

std::vector<int> keys_of(const CallerKeys &keys) {
    std::vector<int> out;
    for (int i = 0; i < keys.count; ++i) {
        const CallerKey &key = keys.keys[i];
        out.push_back(key.kind == CallerKey::character  ? key.code
                      : key.kind == CallerKey::extended ? key.code << 8
                                                        : REPORT);
    }
    return out;
}

std::vector<int> decode_whole(const std::string &bytes, bool timeout) {
    CallerKeyDecoder decoder;
    std::vector<int> out;
    for (unsigned char byte : bytes)
        for (int key : keys_of(caller_keys_feed(decoder, byte)))
            out.push_back(key);
    if (timeout)
        for (int key : keys_of(caller_keys_timeout(decoder)))
            out.push_back(key);
    EXPECT_FALSE(timeout && caller_keys_waiting(decoder));
    return out;
}

// The keys waiting in the queue, as get_key_code gives them.
std::vector<int> queued_keys() {
    std::vector<int> out;
    for (uint16_t code; (code = get_key_code(false)) != 0;)
        out.push_back(code);
    return out;
}

// Through a whole session: the bytes arrive in two reads, each taken by a supervision run.
std::vector<int> decode_in_session(const std::string &first, const std::string &second,
                                   bool timeout) {
    ScriptedSession session;
    session.start();
    session.link.incoming = first;
    session_supervise();
    session.link.incoming = second;
    session_supervise();
    if (timeout) {
        session.clock.advance_ms(CALLER_ESCAPE_DELAY_MS);
        session_supervise();
    }
    std::vector<int> out;
    for (uint16_t code; (code = get_key_code(false)) != 0;) {
        EXPECT_EQ(door_control.last_input_local, 0);
        out.push_back(code);
    }
    return out;
}

class CallerSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(CallerSequence, SameKeysWhereverTheReadsSplit) {
    const SequenceCase &c = GetParam();
    std::vector<int> expected = c.keys;
    // Cursor reports never reach the input queue.
    std::vector<int> queued;
    for (int key : expected)
        if (key != REPORT) queued.push_back(key);
    EXPECT_EQ(describe(decode_whole(c.bytes, c.timeout_at_end)), describe(expected));
    for (size_t split = 0; split <= c.bytes.size(); ++split)
        EXPECT_EQ(describe(decode_in_session(c.bytes.substr(0, split), c.bytes.substr(split),
                                             c.timeout_at_end)),
                  describe(queued))
            << "split after " << split << " bytes";
}

const SequenceCase sequence_cases[] = {
    {"Letters", "ab", false, {'a', 'b'}},
    {"CsiUp", "\x1b[A", false, {UP}},
    {"CsiDown", "\x1b[B", false, {DOWN}},
    {"CsiRight", "\x1b[C", false, {RIGHT}},
    {"CsiLeft", "\x1b[D", false, {LEFT}},
    {"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", false, {UP, DOWN, RIGHT, LEFT}},
    {"HomeEndInsertAsAnsiBbs", "\x1b[H\x1b[K\x1b[@", false, {HOME, END, INSERT}},
    {"HomeEndAsXterm", "\x1b[F\x1bOH\x1bOF", false, {END, HOME, END}},
    {"TildeEditingKeys",
     "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     false,
     {HOME, INSERT, DELETE, END, PAGE_UP, PAGE_DOWN}},
    {"Ss3FunctionKeys", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, {F(1), F(2), F(3), F(4)}},
    {"TildeFunctionKeys",
     "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
     false,
     {F(1), F(5), F(6), F(10), F(11), F(12)}},
    {"LinuxConsoleFunctionKeys", "\x1b[[A\x1b[[E", false, {F(1), F(5)}},
    {"ModifiersAreDropped", "\x1b[1;5A\x1b[3;2~\x1bO2P", false, {UP, DELETE, F(1)}},
    {"ShiftTab", "\x1b[Z", false, {SHIFT_TAB}},
    {"KeypadEnterIsEnter", "\x1bOM", false, {'\r'}},
    {"KeysBetweenLetters", "a\x1b[Db\x1b[3~c", false, {'a', LEFT, 'b', DELETE, 'c'}},
    // A lone Escape: before a key, before another sequence, twice, and at the end of input.
    {"EscapeBeforeALetter", "\x1bx", false, {27, 'x'}},
    {"EscapeBeforeASequence", "\x1b\x1b[A", false, {27, UP}},
    {"EscapeBeforeEnter", "\x1b\r", false, {27, '\r'}},
    {"TwoEscapesAtTheEnd", "\x1b\x1b", true, {27, 27}},
    {"EscapeAtTheEndOfInput", "q\x1b", true, {'q', 27}},
    {"EscapeWaitsWhileInputMayFollow", "q\x1b", false, {'q'}},
    // Garbled, cut and endless sequences are dropped; what follows them is read normally.
    {"SequenceCutByTheEnd", "\x1b[1;", true, {}},
    {"SingleShiftCutByTheEnd", "z\x1bO", true, {'z'}},
    {"UnknownTildeNumber", "\x1b[99~x", false, {'x'}},
    {"ScreenCommandIsNoKey", "\x1b[2J\x1b[0m", false, {}},
    {"PrivateQueryAnswer", "\x1b[?1;2c\x1b[>0;95;0c", false, {}},
    {"MouseReport", "\x1b[<0;12;5M\x1b[<0;12;5m", false, {}},
    {"TooLongIsDroppedWhole", "\x1b[" + std::string(40, '1') + "A" + "b", false, {'b'}},
    {"ControlByteEndsASequence", "\x1b[1\rx", false, {'\r', 'x'}},
    {"DelEndsASequence", "\x1b[\x7f", false, {0x7F}},
    {"HighByteEndsASequence", "\x1bO\xae", false, {0xAE}},
    // A byte that may begin a UTF-8 character waits, as an Escape does, for what follows it.
    {"LeadByteEndsASequenceOnceNothingFollows", "\x1bO\xe9", true, {0xE9}},
    {"EscapeInsideASequenceStartsAnother", "\x1b[1\x1b[B", false, {DOWN}},
    {"CursorReport", "\x1b[24;80R", false, {REPORT}},
    {"OneParameterRIsF3", "\x1b[R", false, {F(3)}},
};

INSTANTIATE_TEST_SUITE_P(Table, CallerSequence, testing::ValuesIn(sequence_cases),
                         [](const testing::TestParamInfo<SequenceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(CallerKeyDecoder, CursorReportCarriesRowAndColumn) {
    CallerKeyDecoder decoder;
    CallerKeys keys;
    for (unsigned char byte : std::string("\x1b[12;3R"))
        keys = caller_keys_feed(decoder, byte);
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.keys[0].kind, CallerKey::cursor_report);
    EXPECT_EQ(keys.keys[0].row, 12);
    EXPECT_EQ(keys.keys[0].column, 3);
}

// Every byte value after every prefix leaves the recogniser in a state that reads "a" as "a"
// once the timeout has passed: nothing garbled can keep it from reading later keys.
TEST(CallerKeyDecoder, AnyByteAfterAnyPrefixRecovers) {
    const std::string prefixes[] = {"", "\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\x1bO5"};
    for (const std::string &prefix : prefixes) {
        for (int byte = 0; byte < 256; ++byte) {
            CallerKeyDecoder decoder;
            for (unsigned char b : prefix)
                caller_keys_feed(decoder, b);
            caller_keys_feed(decoder, static_cast<uint8_t>(byte));
            caller_keys_timeout(decoder);
            std::vector<int> keys = keys_of(caller_keys_feed(decoder, 'a'));
            ASSERT_EQ(describe(keys), describe({'a'}))
                << "prefix length " << prefix.size() << ", byte " << byte;
        }
    }
}

// Where a byte leaves the sequence that was under way before it: which bytes end one, and how
// many of the keys they give are that sequence's (the rest come from the byte itself).
TEST(CallerKeyDecoder, SaysWhichByteEndsASequenceAndWhichKeysAreItsOwn) {
    struct Case {
        const char *name;
        std::string prefix;
        int byte; // -1: the timeout instead of a byte
        bool ends;
        int sequence_keys;
        int count;
    } cases[] = {
        {"letter on its own", "", 'a', false, 0, 1},
        {"escape begins", "", 0x1B, false, 0, 0},
        {"bracket goes on", "\x1b", '[', false, 0, 0},
        {"parameter goes on", "\x1b[", '1', false, 0, 0},
        {"final byte", "\x1b[", 'A', true, 1, 1},
        {"tilde", "\x1b[3", '~', true, 1, 1},
        {"screen command: no key", "\x1b[2", 'J', true, 0, 0},
        {"keypad Enter", "\x1bO", 'M', true, 1, 1},
        {"escape then a letter", "\x1b", 'x', true, 1, 2},
        {"escape after escape", "\x1b", 0x1B, true, 1, 1},
        {"control byte cuts", "\x1b[1", '\r', true, 0, 1},
        {"escape cuts and begins", "\x1b[1", 0x1B, true, 0, 0},
        {"timeout after escape", "\x1b", -1, true, 1, 1},
        {"timeout cuts", "\x1b[", -1, true, 0, 0},
        {"timeout with nothing waiting", "a", -1, false, 0, 0},
    };
    for (const Case &c : cases) {
        CallerKeyDecoder decoder;
        for (unsigned char b : c.prefix)
            caller_keys_feed(decoder, b);
        const CallerKeys keys = c.byte < 0
                                    ? caller_keys_timeout(decoder)
                                    : caller_keys_feed(decoder, static_cast<uint8_t>(c.byte));
        EXPECT_EQ(keys.ends_sequence, c.ends) << c.name;
        EXPECT_EQ(keys.sequence_keys, c.sequence_keys) << c.name;
        EXPECT_EQ(keys.count, c.count) << c.name;
    }
}

// Clearing the input cuts through whatever the caller's terminal is sending: the part of a key's
// sequence that the clear throws away still passes the recogniser, so the rest that arrives
// after the clear is never read as letters, and a sequence begun before the clear gives no key.
// Keys typed after it arrive as ever.
struct ClearCase {
    const char *name;
    std::string fed;   // taken by supervision before the clear
    std::string held;  // received but not yet taken when the clear comes
    bool late;         // the Escape delay runs out before the rest arrives
    std::string after; // arrives after the clear
    bool utf8;         // the caller speaks UTF-8
    std::vector<int> keys;
};

TEST(CallerInputClear, TheRestOfACutSequenceIsNoLetters) {
    const ClearCase cases[] = {
        {"escape cut from its rest", "", "\x1b", false, "[Ahi", false, {'h', 'i'}},
        {"cut after the bracket", "", "\x1b[", false, "Ahi", false, {'h', 'i'}},
        {"cut inside the parameters", "", "\x1b[3", false, "~hi", false, {'h', 'i'}},
        {"single shift cut", "", "\x1bO", false, "Phi", false, {'h', 'i'}},
        {"sequence begun before the clear", "\x1b[", "", false, "Ahi", false, {'h', 'i'}},
        {"escape before the clear", "\x1b", "", false, "", false, {}},
        {"escape, then a letter", "", "\x1b", false, "x", false, {'x'}},
        {"a control byte cuts the rest", "", "\x1b[1", false, "\rhi", false, {'\r', 'h', 'i'}},
        {"whole keys are discarded", "", "ab\x1b[A", false, "hi", false, {'h', 'i'}},
        {"nothing follows in time", "", "\x1b[", true, "hi", false, {'h', 'i'}},
        {"UTF-8 character cut", "", "\xc3", false, "\xa9hi", true, {'h', 'i'}},
        {"UTF-8 caller's sequence cut", "", "\x1b[", false, "Dhi", true, {'h', 'i'}},
    };
    for (const ClearCase &c : cases) {
        ScriptedSession session;
        session.start();
        door_control.remote_link->utf8 = c.utf8 ? 1 : 0;
        session.link.incoming = c.fed;
        session_supervise();
        session.link.incoming = c.held;
        clear_input_buffer();
        EXPECT_EQ(session.link.incoming, "") << c.name;
        if (c.late) {
            session.clock.advance_ms(CALLER_ESCAPE_DELAY_MS);
            session_supervise();
        }
        session.link.incoming = c.after;
        session_supervise();
        session.clock.advance_ms(CALLER_ESCAPE_DELAY_MS);
        session_supervise();
        EXPECT_EQ(describe(queued_keys()), describe(c.keys)) << c.name;
    }
}

// The same when the clear finds the start of a sequence in the link's receive ring, where bytes
// wait while the input queue is full.
TEST(CallerInputClear, ASequenceCutInTheReceiveRing) {
    ScriptedSession session;
    session.start();
    const int room = input_queue_room(door_control.input_queue);
    for (int i = 0; i < room - 2; ++i)
        queue_key('l', false);
    // The queue takes one more byte: the link reads all three and keeps the last two.
    session.link.incoming = "a\x1b[";
    session_supervise();
    ASSERT_EQ(session.link.incoming, "");
    ASSERT_TRUE(link_input_waiting(door_control.remote_link)) << "bytes left in the ring";
    clear_input_buffer();
    EXPECT_FALSE(link_input_waiting(door_control.remote_link));
    session.link.incoming = "Bok";
    session_supervise();
    EXPECT_EQ(describe(queued_keys()), describe({'o', 'k'}));
}

// The delay that tells a lone Escape from a sequence runs on the session clock: the rest of a
// sequence that comes within it completes the key, after it the Escape stood alone.
TEST(CallerInputDelay, LoneEscapeOnlyAfterTheDelay) {
    struct Case {
        int64_t pause_ms;
        std::vector<int> keys;
    } cases[] = {{CALLER_ESCAPE_DELAY_MS - 1, {UP}}, {CALLER_ESCAPE_DELAY_MS, {27, '[', 'A'}}};
    for (const Case &c : cases) {
        ScriptedSession session;
        session.start();
        session.link.incoming = "\x1b";
        session_supervise();
        session.clock.advance_ms(c.pause_ms);
        session_supervise();
        session.link.incoming = "[A";
        session_supervise();
        std::vector<int> out;
        for (uint16_t code; (code = get_key_code(false)) != 0;)
            out.push_back(code);
        EXPECT_EQ(describe(out), describe(c.keys)) << "pause " << c.pause_ms;
    }
}

// A door waiting for a key with a lone Escape held wakes up once the delay is over, and gets it.
TEST(CallerInputDelay, WaitingDoorGetsTheLoneEscape) {
    ScriptedSession session;
    session.start();
    session.script({caller("\x1b")});
    EXPECT_EQ(get_key_code(true), 27);
}

} // namespace
