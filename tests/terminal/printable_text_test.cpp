// Control bytes left out of outside texts: 0x00-0x1F and 0x7F go, everything else stays, in
// order, code page 437 letters and symbols included.
#include <gtest/gtest.h>

#include <string>

#include "terminal/printable_text.h"

namespace {

TEST(PrintableText, ControlBytesGoAndEveryOtherByteStays) {
    struct Case {
        std::string text, kept;
    } cases[] = {
        {"plain text, 100% `bright white`", "plain text, 100% `bright white`"},
        {std::string("a\0b", 3), "ab"},
        {"\x01\x1f\x20\x7e\x7f\x80\xff", "\x20\x7e\x80\xff"},
        {"EVIL\x1b[2J\x1b]0;pwned\x07", "EVIL[2J]0;pwned"},
        {"tab\there\r\n", "tabhere"},
        {"Caf\x82 \x9c\xdb", "Caf\x82 \x9c\xdb"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(without_control_bytes(c.text), c.kept);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(is_control_byte(static_cast<unsigned char>(byte)), byte < 0x20 || byte == 0x7F)
            << byte;
}

} // namespace
