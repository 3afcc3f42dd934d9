// Colour descriptions parsed into attributes, and the name-casing rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "session/door_control.h"
#include "terminal/colour.h"

namespace {

struct ColourCase {
    const char *description;
    uint8_t attribute;
};

class ColourDescription : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourDescription, GivesAttribute) {
    const ColourCase &c = GetParam();
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(c.description, '\0', &end), c.attribute)
        << "\"" << c.description << "\"";
    EXPECT_EQ(end, c.description + strlen(c.description));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ColourDescription,
    testing::Values(ColourCase{"bright white", 0x0F}, ColourCase{"grey", 0x07},
                    ColourCase{"bright black", 0x08}, ColourCase{"flashing bright white", 0x8F},
                    ColourCase{"Bright White on Blue", 0x1F}, ColourCase{"BRIGHT WHITE", 0x0F},
                    ColourCase{"white on blue", 0x17}, ColourCase{"white blue", 0x17},
                    ColourCase{"gery", 0x07}, ColourCase{"", 0x07}, ColourCase{"on blue", 0x01},
                    ColourCase{"blue bright", 0x09}, ColourCase{"bright blue", 0x09},
                    // A third colour word replaces the background again.
                    ColourCase{"red on green on cyan", 0x34},
                    // Later colour words leave bright, flashing and the foreground alone.
                    ColourCase{"flashing yellow bright on magenta", 0xDE},
                    ColourCase{"brown", 0x06}, ColourCase{"white on grey", 0x77},
                    ColourCase{"  \tbright\t\tcyan  ", 0x0B}, ColourCase{"black on black", 0x00},
                    ColourCase{"brightwhite", 0x07}, ColourCase{"bright bright", 0x0F}));

TEST(ColourDescriptionStop, StopsAtTheDelimiter) {
    const char *text = "bright red`rest of the line";
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(text, '`', &end), 0x0C);
    EXPECT_EQ(end, text + strlen("bright red"));
}

TEST(ColourDescriptionStop, StopCharacterEndsAWordWithoutBlank) {
    const char *text = "blue`";
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(text, '`', &end), 0x01);
    EXPECT_EQ(*end, '`');
}

TEST(ColourDescriptionStop, EmptyDescriptionBeforeTheDelimiter) {
    const char *text = "`x";
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(text, '`', &end), 0x07);
    EXPECT_EQ(end, text);
}

TEST(ColourDescriptionStop, WithoutStopCharacterTheDelimiterIsPartOfAWord) {
    // "blue`red" is one unknown word when no stop character is given.
    EXPECT_EQ(parse_colour_description("bright blue`red", '\0'), 0x0F);
}

TEST(ColourDescriptionWords, LongWordsAreCutBeforeComparison) {
    // A 60-character word neither overflows nor matches anything.
    std::string description = "bright " + std::string(60, 'X') + " red";
    EXPECT_EQ(parse_colour_description(description.c_str(), '\0'), 0x0C);
}

TEST(ColourDescriptionWords, DoorWordsReplaceTheDefaults) {
    struct ResetRecord {
        ~ResetRecord() { door_control_reset(); }
    } reset;
    copy_text(door_control.colour_words[4], "ROT");
    copy_text(door_control.colour_words[10], "HELL");
    EXPECT_EQ(parse_colour_description("hell rot", '\0'), 0x0C);
    // The replaced words are no longer known; the untouched entries keep their defaults.
    EXPECT_EQ(parse_colour_description("bright red", '\0'), 0x07);
    EXPECT_EQ(parse_colour_description("blue on green", '\0'), 0x21);
}

TEST(ColourDescriptionWords, EndIsOptionalAndNullTextIsEmpty) {
    EXPECT_EQ(parse_colour_description("cyan", '\0'), 0x03);
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(nullptr, '\0', &end), 0x07);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, '\0');
}

struct NameCase {
    const char *input;
    const char *expected;
};

class CapitaliseName : public testing::TestWithParam<NameCase> {};

TEST_P(CapitaliseName, CasesTheName) {
    char text[80];
    copy_text(text, GetParam().input);
    capitalise_name(text);
    EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, CapitaliseName,
                         testing::Values(NameCase{"JOHN SMITH", "John Smith"},
                                         NameCase{"john smith\n", "John Smith"}, NameCase{"", ""},
                                         NameCase{"\n", ""}, NameCase{"x", "X"},
                                         NameCase{"mary-ann o'brien", "Mary-Ann O'brien"},
                                         NameCase{"smith,john", "Smith,John"},
                                         NameCase{"j.r.r. tolkien", "J.R.R. Tolkien"},
                                         NameCase{"anna\tlee", "Anna\tLee"},
                                         NameCase{"  two  blanks", "  Two  Blanks"},
                                         NameCase{"ends with lf\n\n", "Ends With Lf\n"},
                                         NameCase{"\x8e\x99 NAME", "\x8e\x99 Name"},
                                         NameCase{"1st place", "1st Place"}));

} // namespace
