// The bytes sent to change the caller's colour, byte for byte.
#include <gtest/gtest.h>

#include "terminal/attribute_codes.h"

namespace {

// One colour change and the exact bytes it must produce. The current attribute has 16 bits because
// it may be UNKNOWN as well as an attribute byte; the next one is always a real attribute.
struct AnsiCase {
    uint16_t current;
    uint8_t next;
    const char *bytes;
};

class AnsiAttributeCodes : public testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiAttributeCodes, SendsTheFewestParameters) {
    const AnsiCase &c = GetParam();
    EXPECT_EQ(ansi_attribute_codes(c.current, c.next), c.bytes)
        << std::hex << c.current << " -> " << int(c.next);
}

constexpr uint16_t UNKNOWN = ATTRIBUTE_UNKNOWN;

// Only what differs is sent, unless brightness or flashing has to go off: that takes a reset (0),
// after which everything still wanted is sent again. So 0x8F to 0x0F repeats the 1 for bright,
// though only flashing changed. From 0x1E to 0x4F brightness stays, and just the new foreground 37
// and background 41 go out.
INSTANTIATE_TEST_SUITE_P(
    ExampleTable, AnsiAttributeCodes,
    testing::Values(AnsiCase{UNKNOWN, 0x0F, "\x1b[0;1;37;40m"},
                    AnsiCase{UNKNOWN, 0x07, "\x1b[0;37;40m"},
                    AnsiCase{UNKNOWN, 0x8F, "\x1b[0;5;1;37;40m"},
                    AnsiCase{0x07, 0x08, "\x1b[1;30m"}, AnsiCase{0x08, 0x0F, "\x1b[37m"},
                    AnsiCase{0x0F, 0x08, "\x1b[30m"}, AnsiCase{0x0F, 0x07, "\x1b[0;37;40m"},
                    AnsiCase{0x0F, 0x8F, "\x1b[5m"}, AnsiCase{0x8F, 0x0F, "\x1b[0;1;37;40m"},
                    AnsiCase{0x07, 0x17, "\x1b[44m"}, AnsiCase{0x1E, 0x4F, "\x1b[37;41m"},
                    AnsiCase{0x07, 0x07, ""}));

// Further cases: every colour's ANSI number, and bright and flashing lost together.
INSTANTIATE_TEST_SUITE_P(
    MoreCases, AnsiAttributeCodes,
    testing::Values(
        AnsiCase{UNKNOWN, 0x00, "\x1b[0;30;40m"}, AnsiCase{UNKNOWN, 0x71, "\x1b[0;34;47m"},
        AnsiCase{UNKNOWN, 0x62, "\x1b[0;32;43m"}, AnsiCase{UNKNOWN, 0x53, "\x1b[0;36;45m"},
        AnsiCase{UNKNOWN, 0x34, "\x1b[0;31;46m"}, AnsiCase{UNKNOWN, 0x25, "\x1b[0;35;42m"},
        AnsiCase{UNKNOWN, 0x16, "\x1b[0;33;44m"}, AnsiCase{UNKNOWN, 0x47, "\x1b[0;37;41m"},
        AnsiCase{0x8F, 0x07, "\x1b[0;37;40m"}, AnsiCase{0x87, 0x0F, "\x1b[0;1;37;40m"},
        AnsiCase{0x07, 0x8F, "\x1b[5;1m"}, AnsiCase{0x8F, 0x8F, ""},
        AnsiCase{0x0F, 0x1F, "\x1b[44m"}, AnsiCase{0x17, 0x0C, "\x1b[1;31;40m"},
        // Flashing added to a steady colour, nothing else changed.
        AnsiCase{0x0007, 0x87, "\x1b[5m"}));

TEST(AvatarAttributeCodes, SendsTheAttributeCommand) {
    // Unlike the ANSI codes, the command carries the whole attribute and does not depend on the
    // current one. The explicit length 3 keeps a zero attribute byte from cutting the expected
    // string short.
    EXPECT_EQ(avatar_attribute_codes(UNKNOWN, 0x0F), std::string("\x16\x01\x0f", 3));
    EXPECT_EQ(avatar_attribute_codes(0x0F, 0x07), std::string("\x16\x01\x07", 3));
    // Attribute 0 is a byte like any other, sent as a NUL.
    EXPECT_EQ(avatar_attribute_codes(0x07, 0x00), std::string("\x16\x01\x00", 3));
    EXPECT_EQ(avatar_attribute_codes(UNKNOWN, 0xFF), std::string("\x16\x01\xff", 3));
}

TEST(AvatarAttributeCodes, SameAttributeSendsNothing) {
    EXPECT_EQ(avatar_attribute_codes(0x1F, 0x1F), "");
    // A current attribute of 0 is a known colour and must not be treated as unknown.
    EXPECT_EQ(avatar_attribute_codes(0x00, 0x00), "");
}

} // namespace
