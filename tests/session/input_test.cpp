// Keys for the door in scripted sessions: get_key, get_answer, input_line's editing and echo,
// clear_input_buffer and queue_key.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/input.h"
#include "terminal/input_queue.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

// PC key codes for the sysop's keyboard (character in the low byte, scan code in the high).
constexpr int KEY_LEFT = 0x4B00;
constexpr int KEY_RIGHT = 0x4D00;

// A session already started, with its start-up output thrown away, so that a later take_sent
// returns only what the test itself caused.
struct StartedSession {
    explicit StartedSession(Mode mode = Mode::remote_ansi) : session(mode) {
        session.start();
        session.take_sent();
    }
    ScriptedSession session;
};

// The hook takes no argument, so the count is kept at file level. It carries over between tests:
// zero it before installing the hook.
int supervision_runs = 0;
void count_supervision() {
    ++supervision_runs;
}

TEST(GetKey, WithoutWaitingReturnsZeroButSupervisesOnce) {
    StartedSession s;
    supervision_runs = 0;
    door_control.supervise_hook = count_supervision;
    int64_t waits = s.session.clock.waits;
    EXPECT_EQ(get_key(false), 0);
    EXPECT_EQ(supervision_runs, 1);
    EXPECT_EQ(s.session.clock.waits, waits);
    // door_control is global and outlives this session, so the hook is taken out by hand.
    door_control.supervise_hook = nullptr;
}

TEST(GetKey, WithoutWaitingTakesWhatSupervisionFound) {
    StartedSession s;
    // These bytes are on the link, not yet in the queue. A call that doesn't wait still finds
    // them, because it supervises before it gives up and returns 0.
    s.session.link.incoming = "ab";
    EXPECT_EQ(get_key(false), 'a');
    EXPECT_EQ(get_key(false), 'b');
    EXPECT_EQ(get_key(false), 0);
}

TEST(GetKey, NotesWhichSideTheKeyCameFrom) {
    StartedSession s;
    s.session.script({caller("c"), sysop('s'), caller("\xfe")});
    EXPECT_EQ(get_key(true), 'c');
    EXPECT_EQ(door_control.last_input_local, 0);
    EXPECT_EQ(get_key(true), 's');
    EXPECT_EQ(door_control.last_input_local, 1);
    EXPECT_EQ(get_key(true), '\xfe');
    EXPECT_EQ(door_control.last_input_local, 0);
    EXPECT_EQ(s.session.take_sent(), ""); // nothing is echoed
}

TEST(GetKey, LocalKeyWithoutCharacterArrivesAsZeroThenScanCode) {
    StartedSession s;
    s.session.script({sysop(KEY_LEFT)});
    // This 0 is a key, not "nothing there": it announces that the next call returns the scan code.
    // KEY_LEFT is 0x4B00, so 0 comes first and then 0x4B, for which the second call needs no wait.
    EXPECT_EQ(get_key(true), 0);
    EXPECT_EQ(door_control.last_input_local, 1);
    EXPECT_EQ(get_key(false), 0x4B);
}

// get_key_code gives an extended key as one code; it takes one slot of the queue, so a full
// queue never keeps half of it.
TEST(GetKeyCode, ExtendedKeyIsOneCodeAndOneQueueSlot) {
    StartedSession s;
    queue_extended_key(0x48, true);
    queue_key('x', false);
    queue_extended_key(0x51, false);
    // The scan code goes in the high byte, 0x48 giving 0x4800, while a plain character comes back
    // as it is. The two kinds therefore can't be confused, as they can with get_key.
    EXPECT_EQ(get_key_code(false), 0x4800);
    EXPECT_EQ(door_control.last_input_local, 0);
    EXPECT_EQ(get_key_code(false), 'x');
    EXPECT_EQ(get_key_code(false), 0x5100);
    EXPECT_EQ(door_control.last_input_local, 1);
    EXPECT_EQ(get_key_code(false), 0);

    // The queue is empty again here and holds 127 events. After 126 keys one place is left, so an
    // extended key stored as two events would lose its second half.
    for (int i = 0; i < 126; ++i)
        queue_key('k', true);
    queue_extended_key(0x50, false); // the 127th event still fits
    queue_extended_key(0x4B, false); // the 128th is dropped whole
    for (int i = 0; i < 126; ++i)
        ASSERT_EQ(get_key_code(false), 'k');
    EXPECT_EQ(get_key_code(false), 0x5000);
    EXPECT_EQ(get_key_code(false), 0);
}

TEST(GetKeyCode, ClearingTheInputDropsAHalfTakenExtendedKey) {
    StartedSession s;
    queue_extended_key(0x48, true);
    // Takes the first half only; the scan code 0x48 is still owed. If the clear left it, the next
    // call would return it, and 0x48 is also the letter H.
    EXPECT_EQ(get_key(false), 0);
    clear_input_buffer();
    EXPECT_EQ(get_key(false), 0);
}

// The characters in set are the accepted answers, and expected is spelled as the set spells it,
// whatever case was typed.
struct AnswerCase {
    const char *name;
    const char *set;
    std::string typed;
    char expected;
};
// GoogleTest finds this by the parameter's type, so it must stay in the same namespace as
// AnswerCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const AnswerCase &c, std::ostream *out) {
    *out << c.name;
}

class GetAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(GetAnswer, ReturnsTheSetCharacterAsWritten) {
    const AnswerCase &c = GetParam();
    StartedSession s;
    s.session.script({caller(c.typed)});
    EXPECT_EQ(get_answer(c.set), c.expected);
    EXPECT_EQ(s.session.take_sent(), "");
}

// In OthersIgnored, x, q, 1, the carriage return and the space are all passed over before y
// answers "Y". In FirstMatchInSetOrder a typed Q gives "q", since the set is searched from the
// left and the exact match comes second. The last two guard the case folding: "{" (0x7B) and "["
// (0x5B) differ by 0x20 just as letter pairs do, yet must not match, and 0x84 must not answer for
// 0x8E.
const AnswerCase answer_cases[] = {
    {"LowerTypedUpperSet", "YN", "y", 'Y'},
    {"UpperTypedUpperSet", "YN", "N", 'N'},
    {"UpperTypedLowerSet", "yn", "Y", 'y'},
    {"MixedSetKeepsItsCase", "aBc", "b", 'B'},
    {"OthersIgnored", "YN", "xq1\r y", 'Y'},
    {"FirstMatchInSetOrder", "qQ", "Q", 'q'},
    {"DigitsAndPunctuation", "1?", "x?", '?'},
    {"OnlyLettersChangeCase", "[", "{[", '['},
    {"HighBytesDoNotChangeCase", "\x8e", "\x84\x8e", '\x8e'},
};

INSTANTIATE_TEST_SUITE_P(Cases, GetAnswer, testing::ValuesIn(answer_cases),
                         [](const testing::TestParamInfo<AnswerCase> &info) {
                             // The name becomes part of the test's name, where GoogleTest allows
                             // only letters, digits and underscores, and it must be unique within
                             // the table.
                             return std::string(info.param.name);
                         });

TEST(GetAnswerWait, EmptySetNeverReturns) {
    StartedSession s;
    // No key can match an empty set, not even Enter, so the hang-up is the only way out. Without
    // it the test would never finish.
    s.session.script({caller("yn\r"), hang_up()});
    int code = run_until_exit([] { get_answer(""); });
    EXPECT_EQ(code, 1); // the session ended on carrier loss inside the wait
}

// PgDn's scan code is the code of "Q", Delete's of "S", End's of "O", F2's of "<": none of them
// answers a prompt.
TEST(GetAnswerWait, LocalExtendedKeysAnswerNothing) {
    StartedSession s;
    s.session.script({sysop(0x5100), sysop(0x5300), sysop(0x4F00), sysop(0x3C00), sysop('v')});
    // The set holds the character for each of those scan codes, so one taken for a letter would
    // answer before the v does.
    EXPECT_EQ(get_answer("QSO<V"), 'V');
    EXPECT_EQ(door_control.last_input_local, 1);
}

TEST(GetAnswerWait, LeavesLaterKeysQueued) {
    StartedSession s;
    // The x is consumed and dropped, Y answers, and z must still be there: the wait takes keys one
    // by one and stops at the match.
    s.session.script({caller("xYz")});
    EXPECT_EQ(get_answer("y"), 'y');
    EXPECT_EQ(get_key(false), 'z');
}

// One line of input: the scripted keys, the limits passed to input_line, and what must be stored
// and sent. The maximum counts characters without the terminator, so the buffer needs maximum + 1
// bytes. Both ends of the range are accepted, as SingleCharacterRange shows with 'x' to 'x'.
struct LineCase {
    const char *name;
    std::vector<Step> keys;
    int16_t maximum;
    uint8_t lowest, highest;
    std::string text;
    std::string echo;
};
void PrintTo(const LineCase &c, std::ostream *out) {
    *out << c.name;
}

class InputLine : public testing::TestWithParam<LineCase> {};

TEST_P(InputLine, StoresTextAndEchoes) {
    const LineCase &c = GetParam();
    StartedSession s;
    s.session.script(c.keys);
    char buffer[300];
    // The filler makes every byte input_line writes visible, including the zeros behind the text.
    // The buffer is far larger than the largest maximum in the table, so the check one byte past
    // the end stays inside it.
    memset(buffer, '#', sizeof buffer);
    input_line(buffer, c.maximum, c.lowest, c.highest);
    EXPECT_EQ(std::string(buffer), c.text);
    EXPECT_EQ(printable(s.session.take_sent()), printable(c.echo));
    // Behind the terminator up to the last byte the line may use, zeros: nothing erased stays.
    EXPECT_EQ(std::string(buffer + c.text.size(), buffer + c.maximum + 1),
              std::string(static_cast<size_t>(c.maximum) + 1 - c.text.size(), '\0'));
    // With a maximum of 4, "abcd" fills bytes 0 to 3 and the terminator byte 4, so byte 5 must
    // still hold the filler.
    EXPECT_EQ(buffer[c.maximum + 1], '#'); // nothing written beyond maximum + 1 bytes
}

// MaximumOne in steps: a is stored, b finds the line full, the first backspace erases a, the
// second finds nothing and sends nothing, c is stored and d is refused. HighBytesCompareUnsigned
// needs 0xE9 taken as 233; as a signed char it would be negative and fall below 32. Some strings
// are split after \x7f because a hex escape swallows every hex digit that follows, so a, c or d
// directly behind it would change the byte.
const LineCase line_cases[] = {
    {"EnterAsCarriageReturn", {caller("abc\r")}, 10, 32, 126, "abc", "abc\n\r"},
    {"EnterAsLineFeed", {caller("abc\n")}, 10, 32, 126, "abc", "abc\n\r"},
    {"EmptyLine", {caller("\r")}, 10, 32, 126, "", "\n\r"},
    {"BackspaceOnEmptyLineSendsNothing", {caller("\b\b\r")}, 10, 32, 126, "", "\n\r"},
    {"BackspaceErases", {caller("ab\bc\r")}, 10, 32, 126, "ac", "ab\b \bc\n\r"},
    {"MaximumOne", {caller("ab"), caller("\b\bcd\r")}, 1, 32, 126, "c", "a\b \bc\n\r"},
    {"FullLineIgnoresAccepted", {caller("abcdef\r")}, 4, 32, 126, "abcd", "abcd\n\r"},
    {"OutOfRangeIgnored", {caller("1a2\x1b 3\r")}, 10, '0', '9', "123", "123\n\r"},
    // Backspace as DEL (xterm, PuTTY, many telnet clients) erases like BS, whatever the range.
    {"DeleteErasesInRange", {caller("ab\x7f\r")}, 10, 32, 255, "a", "ab\b \b\n\r"},
    {"DeleteErasesOutOfRange",
     {caller("ab\x7f"
             "c\r")},
     10,
     32,
     126,
     "ac",
     "ab\b \bc\n\r"},
    {"DeleteOnEmptyLineSendsNothing",
     {caller("\x7f\x7f"
             "a\r")},
     10,
     32,
     255,
     "a",
     "a\n\r"},
    {"DeleteAndBackspaceMixed",
     {caller("abc\x7f\b\x7f"
             "d\r")},
     10,
     32,
     255,
     "d",
     "abc\b \b\b \b\b \bd\n\r"},
    {"HighBytesCompareUnsigned", {caller("\xe9\x01\r")}, 10, 32, 255, "\xe9", "\xe9\n\r"},
    {"SingleCharacterRange", {caller("xyx\r")}, 10, 'x', 'x', "xx", "xx\n\r"},
    // The sysop's extended keys are keys, not letters: Left's scan code is "K", PgDn's "Q",
    // Delete's "S", F2's "<".
    {"LocalExtendedKeysAreNoCharacters",
     {sysop(KEY_LEFT), sysop('a'), sysop(0x5100), sysop(0x5300), sysop(0x3C00), sysop(KEY_RIGHT),
      sysop('\r')},
     10,
     32,
     255,
     "a",
     "a\n\r"},
    {"SysopAndCallerTypeOneLine",
     {caller("ab"), sysop('c'), caller("\r")},
     10,
     32,
     126,
     "abc",
     "abc\n\r"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InputLine, testing::ValuesIn(line_cases),
                         [](const testing::TestParamInfo<LineCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(InputLineScreen, EchoAndErasureShowLocally) {
    StartedSession s;
    s.session.script({caller("xy\b\r")});
    char buffer[8];
    // Taken before the input, because the echo moves the cursor and the check needs the cell where
    // the line began.
    TextInfo before = console_get_text_info();
    input_line(buffer, 7, 32, 126);
    EXPECT_STREQ(buffer, "x");
    // Window and cursor positions both count from one, and the cursor counts within the window,
    // while the cells count from zero. Hence the 2: window top 1 and cursor row 1 give row 0.
    const Cell *row = console_screen().cells[before.window_top + before.cursor_row - 2];
    int column = before.window_left + before.cursor_column - 2;
    EXPECT_EQ(row[column].character, 'x');
    // The y was shown here and then erased; moving the cursor back alone would have left it on the
    // screen.
    EXPECT_EQ(row[column + 1].character, ' ');
}

TEST(InputLineArguments, InvalidArgumentsTouchNothing) {
    struct Bad {
        bool null_buffer;
        int16_t maximum;
        uint8_t lowest, highest;
    } cases[] = {
        {true, 10, 32, 126}, {false, 0, 32, 126}, {false, -1, 32, 126}, {false, 10, 127, 126}};
    // One fault per case: no buffer, a maximum of zero, a negative maximum, and a lowest character
    // above the highest.
    for (const Bad &bad : cases) {
        StartedSession s;
        s.session.script({caller("abc\r")});
        // The record is shared by all cases, so the error is cleared first; otherwise the 3 of one
        // case could pass for that of the next.
        door_control.last_error = 0;
        char buffer[16];
        memset(buffer, '#', sizeof buffer);
        input_line(bad.null_buffer ? nullptr : buffer, bad.maximum, bad.lowest, bad.highest);
        EXPECT_EQ(door_control.last_error, 3);
        // Not even a terminator is written, so after a refused call the buffer can't be read as an
        // empty line.
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, '#'));
        EXPECT_EQ(s.session.take_sent(), "");
        EXPECT_EQ(s.session.steps_left(), 1u); // no key was waited for
    }
}

TEST(ClearInputBuffer, DropsQueuedKeysFromBothSides) {
    StartedSession s;
    queue_key('l', false);
    s.session.link.incoming = "xyz";
    get_key(false); // supervision moves the caller's bytes into the queue behind the l
    queue_key('m', false);
    clear_input_buffer();
    EXPECT_FALSE(input_queue_pending(door_control.input_queue));
    // A key sent after the clear still arrives: the clear drops what was there and doesn't shut
    // the input off.
    s.session.script({caller("k")});
    EXPECT_EQ(get_key(true), 'k');
}

TEST(ClearInputBuffer, DiscardsBytesTheLinkHasNotPassedOnYet) {
    // The caller's bytes have arrived but no supervision run has moved them into the queue:
    // the clear drops them, so the supervision run that ends it finds nothing.
    StartedSession s;
    s.session.link.incoming = "yes\r";
    clear_input_buffer();
    EXPECT_EQ(s.session.link.incoming, "");
    EXPECT_FALSE(input_queue_pending(door_control.input_queue));
    // This call supervises once more, which would bring in a byte the clear had left on the link.
    EXPECT_EQ(get_key(false), 0);
}

TEST(ClearInputBuffer, SupervisesOnce) {
    StartedSession s;
    supervision_runs = 0;
    door_control.supervise_hook = count_supervision;
    clear_input_buffer();
    EXPECT_EQ(supervision_runs, 1);
    door_control.supervise_hook = nullptr;
}

TEST(QueueKey, CallerKeysAreLostWhileTheKeyboardIsOff) {
    StartedSession s;
    // The switch is looked at when a key is queued. The caller's a is lost for good, not held back
    // until the keyboard is on again, while the sysop's b passes regardless.
    door_control.user_keyboard_on = 0;
    queue_key('a', true);
    queue_key('b', false);
    door_control.user_keyboard_on = 1;
    queue_key('c', true);
    std::string keys;
    // Ends at the first 0, so it only works while no queued key has character 0 and no extended
    // key is waiting.
    for (char key; (key = get_key(false)) != 0;)
        keys += key;
    EXPECT_EQ(keys, "bc");
}

TEST(QueueKey, FullQueueOf128DropsThe128thKey) {
    StartedSession s;
    ASSERT_EQ(door_control.input_queue->capacity, 128);
    // The keys are numbered from 1, as a 0 would end the reading loop early. Even turns come from
    // the caller and odd ones from the sysop, so the limit is seen to hold for both sides
    // together. Key 128 is the one lost; the older keys stay.
    for (int i = 0; i < 128; ++i)
        queue_key(static_cast<char>(i + 1), i % 2 == 0);
    std::string keys;
    for (char key; (key = get_key(false)) != 0;)
        keys += key;
    // Must stop the test on failure, because the loop below indexes 127 characters.
    ASSERT_EQ(keys.size(), 127u);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(static_cast<uint8_t>(keys[i]), i + 1) << i;
}

} // namespace
