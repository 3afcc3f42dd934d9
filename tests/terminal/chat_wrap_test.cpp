// The chat line's word wrap: the exact bytes each typed key sends and the line length left
// behind, for lines that fill up with and without a word to carry over.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal/chat_wrap.h"
#include "tests/harness/session_harness.h"

namespace {

std::string type_all(ChatLine &line, const std::string &keys) {
    std::string sent;
    for (unsigned char key : keys)
        sent += chat_line_key(line, key);
    return sent;
}

std::string repeated(char c, size_t n) {
    return std::string(n, c);
}

struct WrapCase {
    const char *name;
    std::string typed;
    std::string expected; // every byte sent for the whole of `typed`
    int line_length;      // afterwards
};

void PrintTo(const WrapCase &c, std::ostream *os) {
    *os << c.name;
}

class ChatWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(ChatWrap, SendsExactBytes) {
    const WrapCase &c = GetParam();
    ChatLine line;
    EXPECT_EQ(printable(type_all(line, c.typed)), printable(c.expected));
    EXPECT_EQ(line.line_length, c.line_length);
}

const std::string a70 = repeated('a', 70);

INSTANTIATE_TEST_SUITE_P(
    Lines, ChatWrap,
    testing::Values(
        WrapCase{"short_line_echoes_only", "hi there", "hi there", 8},
        WrapCase{"delete_erases_like_backspace", "abc\x7f\bd", "abc\b \b\b \bd", 2},
        WrapCase{"seventy_five_fit_on_a_line", repeated('x', 75), repeated('x', 75), 75},
        // No blank on the line: the 76th character ends it with a plain new line.
        WrapCase{"word_too_long_breaks_in_place", repeated('x', 76), repeated('x', 76) + "\n\r", 0},
        WrapCase{"typing_goes_on_after_plain_break", repeated('x', 78),
                 repeated('x', 76) + "\n\r" + "xx", 2},
        // A short last word is erased and typed again at the start of the next line.
        WrapCase{"short_last_word_moves", a70 + " bcdef",
                 a70 + " bcdef" + repeated('\b', 5) + repeated(' ', 5) + "\n\r" + "bcdef", 5},
        WrapCase{"moved_word_line_goes_on", a70 + " bcdef gh",
                 a70 + " bcdef" + repeated('\b', 5) + repeated(' ', 5) + "\n\rbcdef gh", 8},
        // The longest word carried over has 69 characters; one of 70 breaks in place.
        WrapCase{"word_of_69_moves", "abcdef " + repeated('w', 69),
                 "abcdef " + repeated('w', 69) + repeated('\b', 69) + repeated(' ', 69) + "\n\r" +
                     repeated('w', 69),
                 69},
        WrapCase{"word_of_70_breaks_in_place", "abcde " + repeated('w', 70),
                 "abcde " + repeated('w', 70) + "\n\r", 0},
        WrapCase{"blank_at_the_end_of_a_full_line", repeated('x', 75) + " ",
                 repeated('x', 75) + " \n\r", 0},
        // Backspace takes the character off the word that may move.
        WrapCase{"backspace_shortens_the_moving_word", a70 + " bcd\befg",
                 a70 + " bcd\b \befg" + repeated('\b', 5) + repeated(' ', 5) + "\n\rbcefg", 5},
        WrapCase{"backspace_then_room_again", repeated('x', 75) + "\b" + "y",
                 repeated('x', 75) + "\b \by", 75},
        WrapCase{"backspace_on_empty_line", "\b", "\b \b", 0},
        WrapCase{"enter_starts_a_new_line", repeated('x', 74) + "\r" + repeated('y', 75),
                 repeated('x', 74) + "\n\r" + repeated('y', 75), 75},
        WrapCase{"other_control_keys_send_nothing", std::string("a\x01\a\tb\x1b", 6), "ab", 2},
        // Some terminals send Enter as a lone line feed; it ends the line like a carriage return.
        WrapCase{"line_feed_is_enter_too", repeated('x', 74) + "\n" + repeated('y', 75),
                 repeated('x', 74) + "\n\r" + repeated('y', 75), 75},
        WrapCase{"high_characters_are_text", "\xC4\xFF", "\xC4\xFF", 2}),
    [](const testing::TestParamInfo<WrapCase> &info) { return std::string(info.param.name); });

// After a word moved, the next wrap carries only what was typed since.
TEST(ChatWrapState, WordIsEmptiedByAWrap) {
    ChatLine line;
    type_all(line, a70 + " bcdef");
    EXPECT_EQ(line.word_length, 0);
    EXPECT_EQ(printable(type_all(line, "gh")), "gh");
    EXPECT_EQ(line.word_length, 2);
    EXPECT_EQ(line.line_length, 7);
}

} // namespace
