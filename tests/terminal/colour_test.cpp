// Colour descriptions parsed into attributes, and the name-casing rule.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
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
    EXPECT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0', &end),
              c.attribute)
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
    EXPECT_EQ(parse_colour_description(door_control.colour_words, text, '`', &end), 0x0C);
    EXPECT_EQ(end, text + strlen("bright red"));
}

TEST(ColourDescriptionStop, StopCharacterEndsAWordWithoutBlank) {
    const char *text = "blue`";
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(door_control.colour_words, text, '`', &end), 0x01);
    EXPECT_EQ(*end, '`');
}

TEST(ColourDescriptionStop, EmptyDescriptionBeforeTheDelimiter) {
    const char *text = "`x";
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(door_control.colour_words, text, '`', &end), 0x07);
    EXPECT_EQ(end, text);
}

TEST(ColourDescriptionStop, WithoutStopCharacterTheDelimiterIsPartOfAWord) {
    // "blue`red" is one unknown word when no stop character is given.
    EXPECT_EQ(parse_colour_description(door_control.colour_words, "bright blue`red", '\0'), 0x0F);
}

TEST(ColourDescriptionWords, LongWordsAreCutBeforeComparison) {
    // A 60-character word neither overflows nor matches anything.
    std::string description = "bright " + std::string(60, 'X') + " red";
    EXPECT_EQ(parse_colour_description(door_control.colour_words, description.c_str(), '\0'), 0x0C);
}

TEST(ColourDescriptionWords, DoorWordsReplaceTheDefaults) {
    struct ResetRecord {
        ~ResetRecord() { door_control_reset(); }
    } reset;
    copy_text(door_control.colour_words[4], "ROT");
    copy_text(door_control.colour_words[10], "HELL");
    EXPECT_EQ(parse_colour_description(door_control.colour_words, "hell rot", '\0'), 0x0C);
    // The replaced words are no longer known; the untouched entries keep their defaults.
    EXPECT_EQ(parse_colour_description(door_control.colour_words, "bright red", '\0'), 0x07);
    EXPECT_EQ(parse_colour_description(door_control.colour_words, "blue on green", '\0'), 0x21);
}

// A word of the table changed after descriptions were parsed with the old one: the next parse
// follows the new table, and going back to the old words brings the old meanings back.
struct WordChangeCase {
    int index;
    const char *word; // the entry's new text
    const char *description;
    uint8_t before; // with the built-in words
    uint8_t after;  // with the changed entry
};
void PrintTo(const WordChangeCase &c, std::ostream *out) {
    *out << "entry " << c.index << " \"" << c.word << "\", \"" << c.description << "\"";
}

class ColourWordChange : public testing::TestWithParam<WordChangeCase> {};

TEST_P(ColourWordChange, NextParseFollowsTheTable) {
    const WordChangeCase &c = GetParam();
    struct ResetRecord {
        ~ResetRecord() { door_control_reset(); }
    } reset;
    for (int i = 0; i < COLOUR_WORD_COUNT; ++i)
        copy_text(door_control.colour_words[i], DEFAULT_COLOUR_WORDS[i]);
    EXPECT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0'), c.before);
    EXPECT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0'), c.before);
    copy_text(door_control.colour_words[c.index], c.word);
    EXPECT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0'), c.after)
        << "\"" << c.word << "\"";
    EXPECT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0'), c.after);
    copy_text(door_control.colour_words[c.index], DEFAULT_COLOUR_WORDS[c.index]);
    EXPECT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0'), c.before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourWordChange,
    testing::Values(
        // Renamed: the old word is unknown, the new one takes its place.
        WordChangeCase{4, "ROT", "bright red", 0x0C, 0x0F},
        WordChangeCase{4, "ROT", "bright rot", 0x0F, 0x0C},
        WordChangeCase{10, "HELL", "bright white", 0x0F, 0x07},
        // Entries are compared without regard to their case.
        WordChangeCase{1, "blau", "BLAU", 0x07, 0x01},
        // The same letters in another case mean the same.
        WordChangeCase{9, "grey", "bright grey", 0x0F, 0x0F},
        // An entry emptied again stands for the built-in word.
        WordChangeCase{7, "", "bright white", 0x0F, 0x0F},
        // A word now in two entries: the first entry in index order decides.
        WordChangeCase{0, "CYAN", "cyan on blue", 0x13, 0x10},
        // A description longer than the remembered ones.
        WordChangeCase{11, "BLINKING", "flashing  bright  yellow  on  blue  on  red", 0xCE, 0x4E}));

TEST(ColourDescriptionWords, RepeatedDescriptionsKeepTheirAttributes) {
    // Many descriptions parsed again and again, interleaved: each always gives its attribute.
    struct Case {
        const char *description;
        uint8_t attribute;
    };
    const Case cases[] = {
        {"bright white", 0x0F}, {"grey", 0x07},          {"bright black", 0x08},
        {"Bright White", 0x0F}, {"white grey", 0x77},    {"gery", 0x07},
        {"bright", 0x0F},       {"blue", 0x01},          {"bright blue", 0x09},
        {"blue bright", 0x09},  {"white", 0x07},         {"on blue", 0x01},
        {"red on green", 0x24}, {"bright  white", 0x0F}, {"bright white ", 0x0F},
        {"flashing", 0x87},     {"FLASHING RED", 0x84},  {"x", 0x07},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case &c : cases)
            ASSERT_EQ(parse_colour_description(door_control.colour_words, c.description, '\0'),
                      c.attribute)
                << "\"" << c.description << "\" round " << round;
    }
}

TEST(ColourDescriptionStop, SameBytesWithAndWithoutTheStopCharacter) {
    // Parsed in both orders: the stop character decides where the description ends.
    const char *text = "bright blue`red";
    for (int round = 0; round < 2; ++round) {
        const char *end = nullptr;
        EXPECT_EQ(parse_colour_description(door_control.colour_words, text, '\0', &end), 0x0F);
        EXPECT_EQ(end, text + strlen(text));
        EXPECT_EQ(parse_colour_description(door_control.colour_words, text, '`', &end), 0x09);
        EXPECT_EQ(end, text + strlen("bright blue"));
        EXPECT_EQ(parse_colour_description(door_control.colour_words, "bright blue", '\0', &end),
                  0x09);
    }
}

TEST(ColourDescriptionWords, EndIsOptionalAndNullTextIsEmpty) {
    EXPECT_EQ(parse_colour_description(door_control.colour_words, "cyan", '\0'), 0x03);
    const char *end = nullptr;
    EXPECT_EQ(parse_colour_description(door_control.colour_words, nullptr, '\0', &end), 0x07);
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
