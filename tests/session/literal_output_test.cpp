// print_formatted_literal: the colour descriptions of the door's own format are read, the
// values (texts from callers and files) are shown as they stand, back quotes and colour words
// included. The exact bytes the caller receives and what the sysop's screen shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "session/door_control.h"
#include "session/output.h"
#include "terminal/console.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

// A started session whose caller has received nothing yet, on a clear screen in grey.
struct LiteralSession {
    explicit LiteralSession(Mode mode) : session(mode) {
        session.start();
        console_clear();
        console_set_attribute(0x07);
        door_control.current_attribute = 0x07;
        session.take_sent();
    }
    // The top row of the output window, its first `length` characters.
    std::string row(int length) const {
        TextInfo info = console_get_text_info();
        std::string text;
        for (int column = 0; column < length; ++column)
            text += static_cast<char>(console_screen()
                                          .cells[info.window_top - 1][info.window_left - 1 + column]
                                          .character);
        return text;
    }
    uint8_t attribute_at(int column) const {
        TextInfo info = console_get_text_info();
        return console_screen().cells[info.window_top - 1][info.window_left - 2 + column].attribute;
    }
    ScriptedSession session;
};

const std::string QUESTION = "a `red on red`HIDE` tail";

struct LiteralCase {
    const char *name;
    Mode mode;
    std::string expected; // what the caller receives
    uint16_t after;       // the attribute afterwards
};
void PrintTo(const LiteralCase &c, std::ostream *out) {
    *out << c.name;
}

class LiteralValues : public testing::TestWithParam<LiteralCase> {};

// The question between two colours of the door's own, to each kind of caller; on the sysop's
// screen the text in the door's bright white, then the grey "!".
TEST_P(LiteralValues, ValueShownAsItStandsBetweenTheFormatsColours) {
    const LiteralCase &c = GetParam();
    LiteralSession output(c.mode);
    print_formatted_literal("`bright white`%s`grey`!", QUESTION.c_str());
    EXPECT_EQ(printable(output.session.take_sent()), printable(c.expected));
    EXPECT_EQ(door_control.current_attribute, c.after);
    EXPECT_EQ(output.row(static_cast<int>(QUESTION.size()) + 2), QUESTION + "! ");
    if (c.mode != Mode::remote_ascii) {
        EXPECT_EQ(output.attribute_at(1), 0x0F);
        EXPECT_EQ(output.attribute_at(static_cast<int>(QUESTION.find("HIDE")) + 1), 0x0F);
        EXPECT_EQ(output.attribute_at(static_cast<int>(QUESTION.size()) + 1), 0x07);
    }
}

const LiteralCase literal_cases[] = {
    {"Ansi", Mode::remote_ansi, "\x1b[1m" + QUESTION + "\x1b[0;37;40m!", 0x07},
    {"Avatar", Mode::remote_avatar, "\x16\x01\x0f" + QUESTION + "\x16\x01\x07!", 0x07},
    {"Plain", Mode::remote_ascii, QUESTION + "!", 0x07},
};

INSTANTIATE_TEST_SUITE_P(Callers, LiteralValues, testing::ValuesIn(literal_cases),
                         [](const testing::TestParamInfo<LiteralCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(LiteralValues, FieldsCharactersAndDelimitersAroundValues) {
    struct Case {
        const char *name;
        void (*print)();
        std::string expected; // to an ANSI caller in grey
    } cases[] = {
        {"value alone, nothing swallowed",
         [] { print_formatted_literal("%s\n\r", "two `blink`B"); }, "two `blink`B\n\r"},
        {"in its column",
         [] {
             print_formatted_literal("`bright black`%-30.30s  `bright white`%-5u", "two `blink`B",
                                     3u);
         },
         "\x1b[1;30mtwo `blink`B" + std::string(18, ' ') + "  \x1b[37m3    "},
        {"a character", [] { print_formatted_literal("[%c]", '`'); }, "[`]"},
        // A value's back quote closes nothing: the format's next description still works.
        {"value ending in a delimiter", [] { print_formatted_literal("%s`red`x", "a`"); },
         "a`\x1b[31mx"},
        // A description of the format ends where a value begins; the value is shown, and the
        // format's back quote after it opens a description of its own.
        {"value inside a description", [] { print_formatted_literal("`bright %s`x", "red"); },
         "\x1b[1mred\x1b[0;37;40m"},
    };
    for (const Case &c : cases) {
        LiteralSession output(Mode::remote_ansi);
        c.print();
        EXPECT_EQ(printable(output.session.take_sent()), printable(c.expected)) << c.name;
    }
}

// With values that hold no delimiter, the bytes are print_formatted's, to the last one.
TEST(LiteralValues, PlainValuesGiveTheSameBytesAsPrintFormatted) {
    for (Mode mode : {Mode::remote_ansi, Mode::remote_avatar, Mode::remote_ascii}) {
        std::string bytes[2];
        for (int literal = 0; literal < 2; ++literal) {
            LiteralSession output(mode);
            auto print = literal ? print_formatted_literal : print_formatted;
            print("`bright black`[`grey`=`bright white`- `bright black`%s `bright white`-"
                  "`grey`=`bright black`]\n\r",
                  "Best pet?");
            print("`bright black`%-30.30s  `bright white`%-5u `grey` %3u%%     `bright black`",
                  "Cat", 12u, 40u);
            print("`bright white`%d`grey`. `bright black`%s\n\r", 3, "Fish");
            print("%s", "no colour at all");
            bytes[literal] = output.session.take_sent();
        }
        EXPECT_EQ(printable(bytes[1]), printable(bytes[0]));
    }
}

} // namespace
