// The value kinds of configuration lines, read straight from text.
#include <gtest/gtest.h>

#include <string>

#include "session/config_values.h"
#include "session/door_control.h"

namespace {

// Checks the readers that turn the text of a configuration line into a value: decimal and hex
// numbers, flags, times, paging hours, texts, names and colours, and the caseless comparison. The
// readers are called directly on string literals, without a configuration file. Most tests walk a
// table of texts and expected results, and the type here holds one text with its reading at 32, 16
// and 8 bits. The tables also fix what happens on empty, malformed and overflowing text, which
// gives a defined value and not an error.
struct NumberCase {
    const char *text;
    uint32_t long_value;
    uint16_t value;
    uint8_t byte_value;
};

TEST(ConfigValues, NumberKindsSkipToTheFirstDigitAndKeepTheirWidth) {
    // Each narrower result is the low part of the wider one. 70000 is 65536 + 4464, so 16 bits
    // keep 4464, and that is 17 * 256 + 112, so the byte is 112. The row of 32 nines is one less
    // than a multiple of 2 to the 32nd, hence all bits set. In the last row the literal is split
    // so that the 7 does not become part of the hex escape.
    const NumberCase cases[] = {
        {"", 0, 0, 0},
        {"none", 0, 0, 0},
        {"5", 5, 5, 5},
        {"  42 minutes", 42, 42, 42},
        {"COM2", 2, 2, 2},
        {"-17", 17, 17, 17},    // the sign is skipped with the other non-digits
        {"12ab34", 12, 12, 12}, // reading stops at the first non-digit
        {"300", 300, 300, 44},  // byte keeps the low 8 bits
        {"65535", 65535, 65535, 255},
        {"65536", 65536, 0, 0}, // 16 bits wrap
        {"70000", 70000, 4464, 112},
        {"115200", 115200, 49664, 0},
        {"4294967295", 4294967295u, 65535, 255},
        {"4294967296", 0, 0, 0}, // 32 bits wrap too
        {"99999999999999999999999999999999", 4294967295u, 65535, 255},
        {"x\x01\xff"
         "7",
         7, 7, 7},
    };
    for (const NumberCase &c : cases) {
        // Adds the row's text to a failure message, since all rows share the same expectation
        // lines.
        SCOPED_TRACE(std::string("text: ") + c.text);
        EXPECT_EQ(read_long_number(c.text), c.long_value);
        EXPECT_EQ(read_number(c.text), c.value);
        EXPECT_EQ(read_byte_number(c.text), c.byte_value);
    }
}

TEST(ConfigValues, SignedFieldsSeeTheUpperHalfAsNegative) {
    // Bit 15 is set in 40000, so as a signed 16-bit field it reads 40000 - 65536 = -25536.
    EXPECT_EQ(static_cast<int16_t>(read_number("40000")), -25536);
    EXPECT_EQ(static_cast<int16_t>(read_number("32767")), 32767);
}

TEST(ConfigValues, HexNumber) {
    // A 0x prefix is passed over in either case, and reading ends at the first character after the
    // digits that is not hex, such as the closing h. Only the last four digits survive: "12345"
    // gives 0x2345.
    const struct {
        const char *text;
        uint16_t value;
    } cases[] = {
        {"2F8", 0x2F8},      {"0x2F8", 0x2F8}, {"0X3f8", 0x3F8},  {"  3F8h", 0x3F8},
        {"$2E8", 0x2E8},     {"", 0},          {"xyz", 0},        {"0", 0},
        {"0x", 0},           {"0xg", 0},       {"12345", 0x2345}, {"FFFFFFFFFF", 0xFFFF},
        {"port 2f8", 0x2F8}, // letters that are not hex digits are skipped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        EXPECT_EQ(read_hex_number(c.text), c.value);
    }
}

TEST(ConfigValues, Flag) {
    // The first character after leading blanks decides alone: Y, T, G or 1, with letters in either
    // case, means true. So "ON" is false because of its O, and "-1" is false because the sign is
    // not skipped as it is for numbers.
    const struct {
        const char *text;
        bool value;
    } cases[] = {
        {"Yes", true},  {"y", true},  {"1", true},       {"Good", true}, {"g", true},
        {"True", true}, {"t", true},  {"  \tYes", true}, {"No", false},  {"", false},
        {"0", false},   {"n", false}, {"ON", false},     {"x", false},   {"-1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        EXPECT_EQ(read_flag(c.text), c.value);
    }
}

TEST(ConfigValues, TimeReadsUpToThreeNumbers) {
    // count tells how many numbers were found, and those not found stay 0. A single colon, point,
    // comma or semicolon may separate two numbers. It is consumed even when no digit follows, so
    // "8::30" leaves ":30", while the minus in "8-30" is no separator and stays in the rest.
    const struct {
        const char *text;
        int count;
        uint16_t h, m, s;
        const char *rest;
    } cases[] = {
        {"8", 1, 8, 0, 0, ""},
        {"8:30", 2, 8, 30, 0, ""},
        {"1:02:03", 3, 1, 2, 3, ""},
        {"1.2,3", 3, 1, 2, 3, ""},
        {"1;2", 2, 1, 2, 0, ""},
        {"  45", 1, 45, 0, 0, ""},
        {"8:00 22:00", 2, 8, 0, 0, " 22:00"},
        {"1:2:3:4", 3, 1, 2, 3, ":4"}, // stops after the third number
        {"8::30", 1, 8, 0, 0, ":30"},  // one separator only, then a digit must follow
        {"8-30", 1, 8, 0, 0, "-30"},
        {"", 0, 0, 0, 0, ""},
        {"abc", 0, 0, 0, 0, "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        // Starting from null makes a reader that never sets the end fail, as EXPECT_STREQ treats
        // null and "" as different.
        const char *end = nullptr;
        TimeReading time = read_time(c.text, &end);
        EXPECT_EQ(time.count, c.count);
        EXPECT_EQ(time.numbers[0], c.h);
        EXPECT_EQ(time.numbers[1], c.m);
        EXPECT_EQ(time.numbers[2], c.s);
        EXPECT_STREQ(end, c.rest);
    }
}

TEST(ConfigValues, TimePairGivesMinutesAfterMidnight) {
    // Nothing is limited to one day; large values just wrap at 16 bits. In the last row 99999 is
    // read as 34463, and 34463 * 60 + 34463 = 2102243 wraps to 5091. The lone 1 is an hour, so the
    // end is 60.
    const struct {
        const char *text;
        uint16_t start, end;
    } cases[] = {
        {"8:00 22:00", 480, 1320},
        {"8 22", 480, 1320},
        {"08:15:59 23:45:01", 495, 1425}, // seconds are read and ignored
        {"\t9.30\t17,05", 570, 1025},
        {"0:00 23:59", 0, 1439},
        {"10", 600, 0}, // a missing second time counts 0
        {"", 0, 0},
        {"never", 0, 0},
        {"99999:99999 1", static_cast<uint16_t>((99999u % 65536u) * 60u + 99999u % 65536u), 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        TimePair pair = read_time_pair(c.text);
        EXPECT_EQ(pair.start, c.start);
        EXPECT_EQ(pair.end, c.end);
    }
}

TEST(ConfigValues, TextIsCutToItsField) {
    // Eight bytes hold seven characters and the terminator, so "1234567890" is cut after the 7.
    char field[8];
    read_text(field, "ab  cd");
    EXPECT_STREQ(field, "ab  cd");
    read_text(field, "1234567890");
    EXPECT_STREQ(field, "1234567");
    read_text(field, "");
    EXPECT_STREQ(field, "");
}

TEST(ConfigValues, NameIsCapitalisedAndCutToTheShorterLimit) {
    // Two limits apply: the field size less its terminator, and the character count given after
    // it. Here 34 is below 35, so the count wins; in the four-byte field below, the size wins and
    // three characters remain. A cut may leave a trailing blank, as in "Mary ".
    char field[36];
    read_name(field, sizeof field, 34, "JOHN SMITH-JONES");
    EXPECT_STREQ(field, "John Smith-Jones");
    read_name(field, sizeof field, 5, "mary ann");
    EXPECT_STREQ(field, "Mary ");
    const std::string longer(300, 'x');
    read_name(field, sizeof field, 34, longer.c_str());
    EXPECT_EQ(std::string(field), "X" + std::string(33, 'x'));
    char small[4];
    read_name(small, sizeof small, 34, "bob smith");
    EXPECT_STREQ(small, "Bob");
}

TEST(ConfigValues, ColourDescriptions) {
    door_control_reset();
    // The background is in the upper four bits and the foreground in the lower: blue is 1 and
    // bright white is F.
    EXPECT_EQ(read_colour("Bright white on blue"), 0x1F);
    EXPECT_EQ(read_colour("black on black"), 0x00); // reads as unset
    EXPECT_EQ(read_colour(""), 0x07);               // the description's starting value
}

TEST(ConfigValues, EqualIgnoringCaseComparesWholeTexts) {
    EXPECT_TRUE(equal_ignoring_case("NODE", "Node"));
    EXPECT_TRUE(equal_ignoring_case("", ""));
    EXPECT_FALSE(equal_ignoring_case("NOD", "Node"));
    EXPECT_FALSE(equal_ignoring_case("NODES", "Node"));
    // These two bytes differ only in bit 0x20, just as upper and lower case letters do, so folding
    // by that bit alone would wrongly match them. The literals are split because D and E would
    // otherwise extend the hex escapes.
    EXPECT_FALSE(equal_ignoring_case("N\xc3"
                                     "DE",
                                     "N\xe3"
                                     "DE")); // only a-z fold
}

} // namespace
