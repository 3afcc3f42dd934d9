// Formatted output in scripted sessions: the exact bytes the caller receives and what the
// sysop's screen shows, for ANSI, AVATAR, RIP, plain ASCII and local sessions.
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/output.h"
#include "terminal/colour.h"
#include "terminal/console.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

// A started session whose caller has received nothing yet and whose screen is clear, with
// the cursor at the top left of the output window and the colour known to be `attribute`.
struct OutputSession {
    explicit OutputSession(Mode mode, uint16_t attribute = 0x07) : session(mode) {
        session.start();
        console_clear();
        console_set_attribute(attribute == 0xFFFF ? 0x07 : static_cast<uint8_t>(attribute));
        door_control.current_attribute = attribute;
        session.take_sent();
    }
    std::string sent() { return session.take_sent(); }
    // The cell in the output window's row and column (1-based).
    Cell cell(int column, int row) const {
        TextInfo info = console_get_text_info();
        return console_screen().cells[info.window_top + row - 2][info.window_left + column - 2];
    }
    // The characters of an output-window row from column 1 up to `length`.
    std::string row_text(int row, int length) const {
        std::string text;
        for (int column = 1; column <= length; ++column)
            text += static_cast<char>(cell(column, row).character);
        return text;
    }
    ScriptedSession session;
};

struct WalkCase {
    const char *name;
    std::string text; // passed as the value of "%s"
    uint16_t before;
    std::string expected;
    uint16_t after;
};
void PrintTo(const WalkCase &c, std::ostream *out) {
    *out << c.name;
}

class ColourDescriptionWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ColourDescriptionWalk, SendsTextAndColourCodes) {
    const WalkCase &c = GetParam();
    OutputSession output(Mode::remote_ansi, c.before);
    print_formatted("%s", c.text.c_str());
    EXPECT_EQ(printable(output.sent()), printable(c.expected));
    EXPECT_EQ(door_control.current_attribute, c.after);
}

const WalkCase walk_cases[] = {
    {"PlainText", "plain text", 0x07, "plain text", 0x07},
    {"EmptyDescriptionIsGrey", "a``b", 0x0F, "a\x1b[0;37;40mb", 0x07},
    {"OnlyAnEmptyDescription", "``", 0x0F, "\x1b[0;37;40m", 0x07},
    {"DescriptionThenText", "`bright white`Hi", 0x07, "\x1b[1mHi", 0x0F},
    {"EndsAfterOpeningDelimiter", "Hi`", 0x0F, "Hi", 0x0F},
    {"LoneDelimiter", "`", 0x0F, "", 0x0F},
    {"EndsAfterClosingDelimiter", "Hi`red`", 0x07, "Hi\x1b[31m", 0x04},
    {"UnclosedDescriptionTakesTheRest", "Hi`red and more", 0x07, "Hi\x1b[31m", 0x04},
    {"TwoDescriptions", "`bright black`[`bright white`Q`bright black`]", 0x07,
     "\x1b[1;30m[\x1b[37mQ\x1b[30m]", 0x08},
    {"MisspeltWordIsGrey", "`gery`x", 0x0F, "\x1b[0;37;40mx", 0x07},
    {"FirstColourWordIsForeground", "`on blue`x", 0x07, "\x1b[34mx", 0x01},
    {"SameColourSendsNothing", "a`grey`b", 0x07, "ab", 0x07},
    {"UnknownColourGetsFullSequence", "`white on blue`x", 0xFFFF, "\x1b[0;37;44mx", 0x17},
    {"ControlBytesPassThrough", "\a\x1b`red`\r\n", 0x07, "\a\x1b\x1b[31m\r\n", 0x04},
    {"DescriptionsBackToBack", "`bright red``blue`x`grey`", 0x07,
     "\x1b[1;31m\x1b[0;34;40mx\x1b[37m", 0x07},
    {"LongDescription", "`flashing bright   white   on   blue   on   green`x", 0x07,
     "\x1b[5;1;42mx", 0xAF},
    {"SameDescriptionAgain", "`red`a`red`b`red`", 0x07, "\x1b[31mab", 0x04},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColourDescriptionWalk, testing::ValuesIn(walk_cases),
                         [](const testing::TestParamInfo<WalkCase> &info) {
                             return std::string(info.param.name);
                         });

// Array allocations that ask not to throw fail while this is set; they are counted.
bool fail_nothrow_arrays = false;
int failed_nothrow_arrays = 0;

} // namespace

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (fail_nothrow_arrays) {
        ++failed_nothrow_arrays;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

namespace {

TEST(PrintFormatted, NoMemoryForTheBufferPrintsNothingAndTriesAgain) {
    OutputSession output(Mode::remote_ansi);
    door_control.last_error = 0;
    fail_nothrow_arrays = true;
    failed_nothrow_arrays = 0;
    print_formatted("lost `red`text");
    fail_nothrow_arrays = false;
    if (failed_nothrow_arrays == 0)
        GTEST_SKIP() << "the expansion buffer was allocated by an earlier test in this process";
    EXPECT_EQ(door_control.last_error, 1);
    EXPECT_EQ(output.sent(), "");
    EXPECT_EQ(door_control.current_attribute, 0x07);
    print_formatted("kept");
    EXPECT_EQ(output.sent(), "kept");
}

TEST(PrintFormatted, ExpandsPrintfConversions) {
    OutputSession output(Mode::remote_ansi);
    print_formatted("[%5d|%-4s|%c|%lu|%u]", 42, "ab", 'z', 123456789UL, 7U);
    EXPECT_EQ(output.sent(), "[   42|ab  |z|123456789|7]");
}

TEST(PrintFormatted, FieldsOfTheDoorsScreens) {
    // The conversions the voting booth's screens print with, and the bytes they give.
    struct Case {
        const char *name;
        void (*print)();
        const char *expected;
    };
    const Case cases[] = {
        {"answer cut to its column",
         [] { print_formatted("[%-30.30s]", "an answer longer than thirty characters"); },
         "[an answer longer than thirty c]"},
        {"short answer padded", [] { print_formatted("[%-30.30s]", "Yes"); },
         "[Yes                           ]"},
        {"votes and percent", [] { print_formatted("[%-5u|%3u%%]", 12u, 7u); }, "[12   |  7%]"},
        {"a hundred percent", [] { print_formatted("[%3u%%]", 100u); }, "[100%]"},
        {"indent by width", [] { print_formatted("[%25s]", ""); }, "[                         ]"},
        {"indent by a given width", [] { print_formatted("[%*s]", 4, "x"); }, "[   x]"},
        {"answer number", [] { print_formatted("[%2d|%2d|%d]", 5, 30, -1); }, "[ 5|30|-1]"},
        {"picker key", [] { print_formatted("[%c%c]", '9', 'A'); }, "[9A]"},
        {"page number and text", [] { print_formatted("Page %d of %s", 3, "Q"); }, "Page 3 of Q"},
    };
    for (const Case &c : cases) {
        OutputSession output(Mode::remote_ansi);
        c.print();
        EXPECT_EQ(output.sent(), c.expected) << c.name;
    }
}

TEST(PrintFormatted, DelimiterInsideAValueIsADelimiter) {
    // A caller's name holding back-quotes changes colours; it never becomes part of the format.
    OutputSession output(Mode::remote_ansi);
    print_formatted("Hello %s!", "Bob`red`%s%n");
    EXPECT_EQ(printable(output.sent()), printable("Hello Bob\x1b[31m%s%n!"));
    EXPECT_EQ(door_control.current_attribute, 0x04);
}

TEST(PrintFormatted, LongExpansionIsCutAt511Characters) {
    OutputSession output(Mode::remote_ansi);
    print_formatted("%s", std::string(600, 'x').c_str());
    EXPECT_EQ(output.sent(), std::string(511, 'x'));
    // The buffer is kept and still works for the next text.
    print_formatted("%s%s", std::string(300, 'a').c_str(), std::string(300, 'b').c_str());
    EXPECT_EQ(output.sent(), std::string(300, 'a') + std::string(211, 'b'));
    print_formatted("short");
    EXPECT_EQ(output.sent(), "short");
}

TEST(PrintFormatted, CutFallsInsideTheColourWalk) {
    // 505 characters, then a description that ends at character 511; what follows is cut.
    OutputSession output(Mode::remote_ansi);
    print_formatted("%s`blue`yyyy", std::string(505, 'x').c_str());
    EXPECT_EQ(printable(output.sent()), printable(std::string(505, 'x') + "\x1b[34m"));
    EXPECT_EQ(door_control.current_attribute, 0x01);
}

TEST(PrintFormatted, CutInsideADescriptionLeavesItUnclosed) {
    OutputSession output(Mode::remote_ansi);
    print_formatted("%s`bright red`z", std::string(503, 'x').c_str());
    // "`bright " fits: an unclosed description of the word BRIGHT.
    EXPECT_EQ(printable(output.sent()), printable(std::string(503, 'x') + "\x1b[1m"));
    EXPECT_EQ(door_control.current_attribute, 0x0F);
}

TEST(PrintFormatted, TextIsMirroredLocallyInItsColours) {
    OutputSession output(Mode::remote_ansi);
    print_formatted("`bright red`Hi`blue on green`!");
    EXPECT_EQ(output.cell(1, 1), (Cell{'H', 0x0C}));
    EXPECT_EQ(output.cell(2, 1), (Cell{'i', 0x0C}));
    EXPECT_EQ(output.cell(3, 1), (Cell{'!', 0x21}));
    EXPECT_EQ(console_get_attribute(), 0x21);
}

// A supervision hook that prints while an outer print_formatted is still walking its text.
int nested_prints = 0;
void print_from_supervision() {
    if (nested_prints++ == 0) print_formatted("`blue`inner");
}

TEST(PrintFormatted, PrintingFromSupervisionDoesNotDisturbTheOuterText) {
    OutputSession output(Mode::remote_ansi);
    nested_prints = 0;
    door_control.supervise_hook = print_from_supervision;
    output.session.clock.advance_ms(300); // the supervision timer has run out
    print_formatted("first`red`second");
    door_control.supervise_hook = nullptr;
    EXPECT_EQ(printable(output.sent()), printable("\x1b[34minnerfirst\x1b[31msecond"));
    EXPECT_GE(nested_prints, 1);
}

TEST(PrintFormatted, TextWithoutConversionsIsCutAt511Characters) {
    OutputSession output(Mode::remote_ansi);
    const std::string text = std::string(500, 'x') + "`red`" + std::string(100, 'y');
    print_formatted(text.c_str()); // NOLINT: a format without conversions
    EXPECT_EQ(printable(output.sent()),
              printable(std::string(500, 'x') + "\x1b[31m" + std::string(6, 'y')));
    print_formatted("%s", text.c_str());
    EXPECT_EQ(printable(output.sent()), printable(std::string(500, 'x') + std::string(6, 'y')));
}

TEST(PrintFormatted, TextWithMoreCodesThanTextGivesTheBytesOfItsPieces) {
    // Every unit changes the colour twice, the second time with a full sequence: the caller's
    // bytes of the whole text are more than a screen line's worth of codes and characters
    // together, and the whole gives what its units printed one by one give.
    const std::string unit = "`bright`x``y";
    std::string whole;
    while (whole.size() + unit.size() <= 511)
        whole += unit;
    OutputSession output(Mode::remote_ansi);
    for (size_t at = 0; at < whole.size(); at += unit.size())
        print_formatted("%s", unit.c_str());
    const std::string pieces = output.sent();
    door_control.current_attribute = 0x07;
    print_formatted("%s", whole.c_str());
    const std::string at_once = output.sent();
    EXPECT_GT(at_once.size(), 600u);
    EXPECT_EQ(printable(at_once), printable(pieces));
}

TEST(PrintFormatted, ColourWordsChangedBetweenTextsTakeEffect) {
    struct ResetRecord {
        ~ResetRecord() { copy_text(door_control.colour_words[4], "RED"); }
    } reset;
    OutputSession output(Mode::remote_ansi);
    print_formatted("`red`a`grey`");
    EXPECT_EQ(printable(output.sent()), printable("\x1b[31ma\x1b[37m"));
    copy_text(door_control.colour_words[4], "ROT");
    print_formatted("`red`b`rot`c`grey`");
    EXPECT_EQ(printable(output.sent()), printable("b\x1b[31mc\x1b[37m"));
}

// A clock whose milliseconds move on at every look, so that the supervision timer runs out
// in the middle of one print_formatted walk. It starts a second after the clock it stands in
// for, with the supervision timer run out.
class HurryingClock final : public Clock {
  public:
    explicit HurryingClock(Clock &base) : base_(base), ms_(base.ticks_ms() + 1000) {}
    int64_t now() override { return base_.now(); }
    int64_t ticks_ms() override { return ms_ += 60; }
    void wait(int timeout_ms, const int *, int, const int *, int) override { ms_ += timeout_ms; }

  private:
    Clock &base_;
    int64_t ms_;
};

// What the caller had received each time supervision ran, and a mark sent from there.
ScriptedSession *supervised_session = nullptr;
std::vector<std::string> received_at_supervision;
void mark_supervision() {
    if (received_at_supervision.size() >= 8) return;
    received_at_supervision.push_back(supervised_session->take_sent());
    put_char('|');
}

TEST(PrintFormatted, SupervisionInsideTheWalkComesAfterWhatWasPrintedBeforeIt) {
    const char *text = "`bright white`A`grey`B`bright black`C`bright white`D`grey`E"
                       "`bright black`F`bright white`G`grey`H";
    OutputSession output(Mode::remote_ansi);
    print_formatted("%s", text);
    const std::string unsupervised = output.sent();
    ASSERT_EQ(visible_text(unsupervised), "ABCDEFGH");

    door_control.current_attribute = 0x07;
    HurryingClock hurrying(output.session.clock);
    set_clock(&hurrying);
    supervised_session = &output.session;
    received_at_supervision.clear();
    door_control.supervise_hook = mark_supervision;
    print_formatted("%s", text);
    door_control.supervise_hook = nullptr;
    set_clock(&output.session.clock);
    std::string rest = output.sent();

    // Put together, the pieces are the text with a mark where supervision ran, and each mark
    // stands right before a letter: after every colour code that came before it.
    std::string all;
    for (const std::string &piece : received_at_supervision)
        all += piece;
    all += rest;
    ASSERT_GE(received_at_supervision.size(), 2u);
    std::string without_marks;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] != '|') {
            without_marks += all[i];
            continue;
        }
        ASSERT_LT(i + 1, all.size());
        EXPECT_TRUE(all[i + 1] >= 'A' && all[i + 1] <= 'H') << printable(all);
    }
    EXPECT_EQ(printable(without_marks), printable(unsupervised));
    // Supervision ran after some of the text had gone out, not only before the first letter.
    EXPECT_NE(visible_text(received_at_supervision.back()), "") << printable(all);
}

// What the caller should read of a text, worked out independently of the walk: the text split
// at every back-quote, the even pieces printed, the odd pieces colour descriptions. Also the
// attribute the last applied description gives (an opening delimiter at the very end applies
// nothing).
struct ExpectedWalk {
    std::string visible;
    int last_attribute = -1;
};
ExpectedWalk expected_walk(const std::string &text) {
    ExpectedWalk expected;
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '`')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 0) {
            expected.visible += pieces[i];
        } else if (!(i + 1 == pieces.size() && pieces[i].empty())) {
            expected.last_attribute =
                parse_colour_description(door_control.colour_words, pieces[i].c_str(), '\0');
        }
    }
    return expected;
}

TEST(PrintFormatted, RandomTextsFollowTheDelimiterRule) {
    const char *const words[] = {"`",  "`", "red",  "BRIGHT",   "on",   "blue", " ",
                                 "\t", "x", "gery", "flashing", "\r\n", "%",    "\xb0"};
    for (Mode mode : {Mode::remote_ansi, Mode::remote_avatar}) {
        OutputSession output(mode);
        std::mt19937 random(20240611);
        for (int round = 0; round < 300; ++round) {
            std::string text;
            int count = static_cast<int>(random() % 12);
            for (int i = 0; i < count; ++i)
                text += words[random() % (sizeof words / sizeof *words)];
            door_control.current_attribute = 0x5A;
            print_formatted("%s", text.c_str());
            ExpectedWalk expected = expected_walk(text);
            ASSERT_EQ(printable(visible_text(output.sent())), printable(expected.visible))
                << "text: " << printable(text);
            int attribute = expected.last_attribute < 0 ? 0x5A : expected.last_attribute;
            ASSERT_EQ(door_control.current_attribute, attribute) << "text: " << printable(text);
        }
    }
}

TEST(PrintFormatted, AnyBytesAreSafe) {
    // Every byte value but NUL, in long random runs with many delimiters.
    for (Mode mode : {Mode::remote_ansi, Mode::remote_avatar}) {
        OutputSession output(mode, 0xFFFF);
        std::mt19937 random(7);
        for (int round = 0; round < 100; ++round) {
            std::string text(static_cast<size_t>(random() % 700), ' ');
            for (char &c : text)
                c = static_cast<char>(random() % 4 == 0 ? '`' : 1 + random() % 255);
            print_formatted("%s", text.c_str());
            // Nothing beyond the 511 expanded characters can reach the caller as text.
            ASSERT_LE(visible_text(output.sent()).size(), 511u);
        }
    }
}

TEST(PrintFormatted, PlainAsciiCallerGetsTextWithoutColours) {
    OutputSession output(Mode::remote_ascii, 0xFFFF);
    door_control.last_error = 0;
    print_formatted("`bright red`Hi`blue`!");
    EXPECT_EQ(output.sent(), "Hi!");
    EXPECT_EQ(door_control.last_error, 2);
    EXPECT_EQ(door_control.current_attribute, 0xFFFF);
    EXPECT_EQ(output.cell(1, 1), (Cell{'H', 0x07}));
    EXPECT_EQ(console_get_attribute(), 0x07);
}

TEST(PrintFormatted, LocalSessionSendsNothingButColoursTheScreen) {
    OutputSession output(Mode::local);
    print_formatted("`bright red`Hi");
    clear_screen();
    repeat_char('=', 3);
    put_char('.');
    display_string("text");
    display_bytes("raw", 3, true);
    EXPECT_EQ(output.session.sent(), "");
    EXPECT_EQ(door_control.current_attribute, 0x0C);
    EXPECT_EQ(output.row_text(1, 11), "===.textraw");
    EXPECT_EQ(output.cell(1, 1).attribute, 0x0C);
}

struct AnsiRow {
    uint16_t current;
    uint8_t next;
    const char *bytes;
};

TEST(SetAttribute, ExampleTableThroughTheSession) {
    const AnsiRow rows[] = {
        {0xFFFF, 0x0F, "\x1b[0;1;37;40m"},
        {0xFFFF, 0x07, "\x1b[0;37;40m"},
        {0xFFFF, 0x8F, "\x1b[0;5;1;37;40m"},
        {0x07, 0x08, "\x1b[1;30m"},
        {0x08, 0x0F, "\x1b[37m"},
        {0x0F, 0x08, "\x1b[30m"},
        {0x0F, 0x07, "\x1b[0;37;40m"},
        {0x0F, 0x8F, "\x1b[5m"},
        {0x8F, 0x0F, "\x1b[0;1;37;40m"},
        {0x07, 0x17, "\x1b[44m"},
        {0x1E, 0x4F, "\x1b[37;41m"},
        {0x07, 0x07, ""},
    };
    OutputSession output(Mode::remote_ansi);
    for (const AnsiRow &row : rows) {
        door_control.current_attribute = row.current;
        set_attribute(row.next);
        EXPECT_EQ(printable(output.sent()), printable(row.bytes))
            << std::hex << row.current << " -> " << int(row.next);
        EXPECT_EQ(door_control.current_attribute, row.next);
        EXPECT_EQ(console_get_attribute(), row.next);
    }
}

TEST(SetAttribute, SameAttributeTwiceSendsNothingTheSecondTime) {
    for (Mode mode : {Mode::remote_ansi, Mode::remote_avatar}) {
        OutputSession output(mode, 0xFFFF);
        set_attribute(0x1E);
        EXPECT_NE(output.sent(), "");
        set_attribute(0x1E);
        EXPECT_EQ(output.sent(), "");
    }
}

TEST(SetAttribute, AvatarSendsTheAttributeCommand) {
    OutputSession output(Mode::remote_avatar, 0xFFFF);
    set_attribute(0x0F);
    EXPECT_EQ(output.sent(), std::string("\x16\x01\x0f", 3));
    set_attribute(0x00);
    EXPECT_EQ(output.sent(), std::string("\x16\x01\x00", 3));
    EXPECT_EQ(console_get_attribute(), 0x00);
}

TEST(SetAttribute, NoAttributeIsIgnoredWithoutError) {
    OutputSession output(Mode::remote_ansi, 0x1F);
    door_control.last_error = 0;
    set_attribute(0xFFFF);
    EXPECT_EQ(output.sent(), "");
    EXPECT_EQ(door_control.current_attribute, 0x1F);
    EXPECT_EQ(door_control.last_error, 0);
}

TEST(SetAttribute, PlainAsciiChangesNothing) {
    OutputSession output(Mode::remote_ascii, 0xFFFF);
    console_set_attribute(0x07);
    set_attribute(0x1F);
    EXPECT_EQ(output.sent(), "");
    EXPECT_EQ(door_control.last_error, 2);
    EXPECT_EQ(door_control.current_attribute, 0xFFFF);
    EXPECT_EQ(console_get_attribute(), 0x07);
}

TEST(SetColour, CombinesForegroundAndBackground) {
    OutputSession output(Mode::remote_avatar, 0xFFFF);
    set_colour(14, 1);
    EXPECT_EQ(output.sent(), std::string("\x16\x01\x1e", 3));
    set_colour(7, 0);
    EXPECT_EQ(output.sent(), std::string("\x16\x01\x07", 3));
}

struct ClearCase {
    const char *name;
    Mode mode;
    bool rip;
    uint16_t before;
    std::string expected;
};
void PrintTo(const ClearCase &c, std::ostream *out) {
    *out << c.name;
}

class ClearScreen : public testing::TestWithParam<ClearCase> {};

TEST_P(ClearScreen, SendsResetsThenRestatesTheColour) {
    const ClearCase &c = GetParam();
    OutputSession output(c.mode, c.before);
    door_control.user_rip = c.rip ? 1 : 0;
    display_string("old text");
    output.sent();
    clear_screen();
    EXPECT_EQ(printable(output.sent()), printable(c.expected));
    EXPECT_EQ(door_control.current_attribute, c.before);
    EXPECT_EQ(output.row_text(1, 8), "        ");
}

const ClearCase clear_cases[] = {
    {"Ansi", Mode::remote_ansi, false, 0x0F, "\x0c\x1b[2J\x1b[H\x1b[0;1;37;40m"},
    {"AnsiUnknownColour", Mode::remote_ansi, false, 0xFFFF, "\x0c\x1b[2J\x1b[H"},
    {"Avatar", Mode::remote_avatar, false, 0x0F, std::string("\x0c\x16\x01\x0f", 4)},
    {"RipAnsi", Mode::remote_ansi, true, 0x1F, "!|*!|w0000270M12\x0c\x1b[2J\x1b[H\x1b[0;1;37;44m"},
    {"PlainAscii", Mode::remote_ascii, false, 0xFFFF, "\x0c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClearScreen, testing::ValuesIn(clear_cases),
                         [](const testing::TestParamInfo<ClearCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ClearScreen, CursorGoesHomeAndTheWindowTakesTheColour) {
    OutputSession output(Mode::remote_ansi, 0x1F);
    console_set_attribute(0x1F);
    display_string("some\r\nlines");
    clear_screen();
    int column = 0, row = 0;
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(output.cell(1, 1), (Cell{' ', 0x1F}));
    EXPECT_EQ(output.cell(5, 2), (Cell{' ', 0x1F}));
}

TEST(RepeatChar, CountZeroSendsAndDrawsNothing) {
    for (Mode mode : {Mode::remote_ansi, Mode::remote_avatar}) {
        OutputSession output(mode);
        repeat_char('*', 0);
        EXPECT_EQ(output.sent(), "");
        EXPECT_EQ(output.cell(1, 1), (Cell{' ', 0x07}));
    }
}

TEST(RepeatChar, AvatarSendsThreeBytesAnsiSendsCopies) {
    {
        OutputSession output(Mode::remote_avatar);
        repeat_char('*', 255);
        EXPECT_EQ(output.sent(), std::string("\x19*\xff", 3));
        EXPECT_EQ(output.row_text(1, 80), std::string(80, '*'));
        EXPECT_EQ(output.row_text(3, 80), std::string(80, '*'));
        EXPECT_EQ(output.row_text(4, 16), std::string(15, '*') + " ");
    }
    {
        OutputSession output(Mode::remote_ansi);
        repeat_char('-', 255);
        EXPECT_EQ(output.sent(), std::string(255, '-'));
        EXPECT_EQ(output.row_text(4, 16), std::string(15, '-') + " ");
    }
    {
        OutputSession output(Mode::remote_avatar);
        repeat_char('\xc4', 1);
        EXPECT_EQ(output.sent(), std::string("\x19\xc4\x01", 3));
    }
}

TEST(DisplayBytes, LocalEchoOffLeavesTheScreenAlone) {
    OutputSession output(Mode::remote_ansi);
    display_bytes("a\0b", 3, false);
    EXPECT_EQ(output.sent(), std::string("a\0b", 3));
    EXPECT_EQ(output.cell(1, 1), (Cell{' ', 0x07}));
    display_bytes("cd", 2, true);
    EXPECT_EQ(output.sent(), "cd");
    EXPECT_EQ(output.row_text(1, 2), "cd");
}

int supervision_runs = 0;
void count_supervision() {
    ++supervision_runs;
}

TEST(DisplayBytes, SupervisesOnlyWhenTheTimerHasRunOut) {
    OutputSession output(Mode::remote_ansi);
    supervision_runs = 0;
    door_control.supervise_hook = count_supervision;
    display_string("a");
    put_char('b');
    EXPECT_EQ(supervision_runs, 0);
    output.session.clock.advance_ms(260);
    display_string("c");
    EXPECT_EQ(supervision_runs, 1);
    display_string("d"); // the run re-armed the timer
    EXPECT_EQ(supervision_runs, 1);
    output.session.clock.advance_ms(260);
    put_char('e');
    EXPECT_EQ(supervision_runs, 2);
    door_control.supervise_hook = nullptr;
    EXPECT_EQ(output.sent(), "abcde");
}

TEST(PutChar, SendsAndDrawsOneCharacter) {
    OutputSession output(Mode::remote_ansi, 0x0E);
    console_set_attribute(0x0E);
    put_char('\0');
    put_char('Q');
    EXPECT_EQ(output.sent(), std::string("\0Q", 2));
    EXPECT_EQ(output.cell(2, 1), (Cell{'Q', 0x0E}));
}

TEST(DisplayEmulated, RemoteEchoSendsTheTextUnchanged) {
    OutputSession output(Mode::remote_ansi);
    const char *screen = "\x1b[1;31mRed\x1b[0;34mBlue";
    display_emulated(screen, true);
    EXPECT_EQ(output.sent(), screen);
    EXPECT_EQ(door_control.current_attribute, 0x01);
    EXPECT_EQ(output.cell(1, 1), (Cell{'R', 0x0C}));
    EXPECT_EQ(output.cell(4, 1), (Cell{'B', 0x01}));
    // The next colour change compares with what both screens show.
    set_attribute(0x01);
    EXPECT_EQ(output.sent(), "");
    set_attribute(0x09);
    EXPECT_EQ(output.sent(), "\x1b[1m");
}

TEST(DisplayEmulated, WithoutRemoteEchoOnlyTheScreenIsDrawn) {
    OutputSession output(Mode::remote_avatar);
    display_emulated("\x16\x01\x1eYellow", false);
    EXPECT_EQ(output.sent(), "");
    EXPECT_EQ(output.cell(1, 1), (Cell{'Y', 0x1E}));
    EXPECT_EQ(door_control.current_attribute, 0x1E);
}

} // namespace
