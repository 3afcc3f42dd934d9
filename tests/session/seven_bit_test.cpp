// 7-bit text for plain callers (neither ANSI nor AVATAR): each CP437 byte above 127 goes out as
// a fixed ASCII stand-in, one byte for one. The stand-ins as a table and checked against the
// glyphs they stand for; in a scripted session, a plain caller's bytes against an ANSI and an
// AVATAR caller's, and the local screen, which keeps the CP437 glyphs.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "terminal/cp437.h"
#include "terminal/link.h"
#include "tests/harness/session_harness.h"

namespace {

std::string stand_ins(const std::string &cp437) {
    std::string out;
    for (char c : cp437)
        out += static_cast<char>(cp437_ascii_stand_in(static_cast<uint8_t>(c)));
    return out;
}

TEST(SevenBit, StandInsByKind) {
    struct Case {
        const char *name;
        std::string cp437;
        std::string ascii;
    } cases[] = {
        {"ASCII is itself", "Press [ENTER]\x1b[0m\r\n\x16\x01\x7f",
         "Press [ENTER]\x1b[0m\r\n\x16\x01\x7f"},
        {"accented small letters", "\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d",
         "ueaaaaceeeiii"},
        {"more small letters", "\x93\x94\x95\x96\x97\x98\x9f\xa0\xa1\xa2\xa3\xa4", "ooouuyfaioun"},
        {"accented capitals", "\x80\x8e\x8f\x90\x99\x9a\xa5", "CAAEOUN"},
        {"single lines and corners", "\xc4\xb3\xda\xbf\xc0\xd9\xc3\xb4\xc2\xc1\xc5", "-|+++++++++"},
        {"double lines and corners", "\xcd\xba\xc9\xbb\xc8\xbc\xcc\xb9\xcb\xca\xce", "-|+++++++++"},
        {"single and double mixed", "\xd5\xb8\xd6\xb7\xc6\xc7\xd1\xd2\xd8\xd7", "++++++++++"},
        {"blocks and shades", "\xdb\xdc\xdd\xde\xdf\xb0\xb1\xb2\xfe", "#########"},
        {"no-break blank", "\xff", " "},
        {"others", "\x91\x92\x9b\x9c\x9d\x9e\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf",
         "????????????????"},
        {"Greek and signs", "\xe0\xe1\xe3\xe6\xea\xec\xf1\xf8\xf9\xfa\xfb\xfd", "????????????"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printable(stand_ins(c.cp437)), printable(c.ascii)) << c.name;
}

// Every stand-in is printable ASCII, and agrees with the glyph it stands for: a letter for a
// Latin letter, of the same case; a line or "+" for a box-drawing glyph; "#" for a block.
TEST(SevenBit, EveryStandInFitsItsGlyph) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const uint8_t b = static_cast<uint8_t>(byte);
        const char32_t glyph = cp437_to_unicode(b);
        const char ascii = static_cast<char>(cp437_ascii_stand_in(b));
        SCOPED_TRACE(byte);
        ASSERT_GE(ascii, 0x20);
        ASSERT_LE(ascii, 0x7E);
        if (glyph >= 0x2500 && glyph <= 0x257F) {
            const bool across = glyph == 0x2500 || glyph == 0x2550;
            const bool down = glyph == 0x2502 || glyph == 0x2551;
            EXPECT_EQ(ascii, across ? '-' : down ? '|' : '+');
        } else if ((glyph >= 0x2580 && glyph <= 0x259F) || glyph == 0x25A0) {
            EXPECT_EQ(ascii, '#');
        } else if ((glyph >= 0xC0 && glyph <= 0xFF && glyph != 0xC6 && glyph != 0xE6 &&
                    glyph != 0xDF && glyph != 0xD7 && glyph != 0xF7) ||
                   glyph == 0x0192) {
            EXPECT_TRUE(isalpha(static_cast<unsigned char>(ascii)));
            EXPECT_EQ(isupper(static_cast<unsigned char>(ascii)) != 0, glyph < 0xDF);
        }
    }
}

// What each kind of caller receives of the same text, and what the sysop's screen shows.
TEST(SevenBitSession, OnlyAPlainCallerGetsTheStandIns) {
    const std::string text = "J\x94rg \xc9\xcd\xbb \xdb\xb1 \x9c";
    struct Case {
        const char *name;
        ScriptedSession::Mode mode;
        bool utf8;
        std::string sent;
    } cases[] = {
        {"plain", ScriptedSession::Mode::remote_ascii, false, "Jorg +-+ ## ?"},
        {"plain with UTF-8", ScriptedSession::Mode::remote_ascii, true, "Jorg +-+ ## ?"},
        {"ANSI", ScriptedSession::Mode::remote_ansi, false, text},
        {"AVATAR", ScriptedSession::Mode::remote_avatar, false, text},
    };
    for (const Case &c : cases) {
        ScriptedSession session(c.mode);
        if (c.utf8) door_control.charset_setting = CHARSET_UTF8;
        session.start();
        session.take_sent();
        display_string(text.c_str());
        EXPECT_EQ(printable(session.take_sent()), printable(c.sent)) << c.name;
        EXPECT_EQ(printable(session.screen_row(1).substr(0, text.size())), printable(text))
            << c.name << ": the local screen keeps the glyphs";
    }
}

// A long text through display_bytes: every byte above 127 is its stand-in, wherever it lies
// in the runs of ASCII around it.
TEST(SevenBitSession, HighBytesAnywhereInALongTextAreReplaced) {
    ScriptedSession session(ScriptedSession::Mode::remote_ascii);
    session.start();
    session.take_sent();
    std::string text;
    for (int line = 0; line < 40; ++line) {
        std::string words = "words of plain ASCII text on a line\r\n";
        const size_t at = static_cast<size_t>(line) % words.size();
        words.insert(at, 1, static_cast<char>(0x80 + line * 3)); // one high byte a line
        if (line % 4 == 0) words.insert(0, std::string(line / 4 + 1, '\xDB'));
        text += words;
    }
    display_bytes(text.data(), static_cast<uint16_t>(text.size()), true);
    EXPECT_EQ(printable(session.take_sent()), printable(stand_ins(text)));
}

// A plain caller's typing is not translated: what a CP437 caller types is stored as typed.
TEST(SevenBitSession, TypedHighBytesAreStoredAsTyped) {
    ScriptedSession session(ScriptedSession::Mode::remote_ascii);
    session.start();
    session.take_sent();
    session.script({caller("Caf\x82\r")});
    char buffer[20];
    input_line(buffer, 10, 0x20, 0xFF);
    EXPECT_EQ(printable(buffer), printable("Caf\x82"));
    EXPECT_EQ(printable(session.take_sent()), printable("Cafe\n\r")) << "the echo in 7 bits";
}

} // namespace
