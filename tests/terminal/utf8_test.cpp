// UTF-8 for the caller: the output translation (glyphs in UTF-8, codes untouched, AVATAR repeats
// expanded) as a table fed whole and split at every position, the input decoding of valid,
// foreign, invalid and cut characters, and both in a scripted session: a UTF-8 caller's
// screens, echo and stored text; and a CP437 session's keys, where UTF-8 of a CP437 character
// is that character and every other byte itself.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "door/main_menu_screen.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "session/supervise.h"
#include "terminal/caller_keys.h"
#include "terminal/cp437.h"
#include "terminal/link.h"
#include "terminal/utf8.h"
#include "tests/harness/session_harness.h"

namespace {

std::string out_whole(const std::string &bytes) {
    Utf8Output state;
    std::string out;
    utf8_output(state, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out);
    return out;
}

std::string out_split(const std::string &bytes, size_t split) {
    Utf8Output state;
    std::string out;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    utf8_output(state, data, split, out);
    utf8_output(state, data + split, bytes.size() - split, out);
    return out;
}

struct OutputCase {
    const char *name;
    std::string cp437;
    std::string utf8;
};
void PrintTo(const OutputCase &c, std::ostream *out) {
    *out << c.name;
}

const std::string LINE = "\xE2\x94\x80"; // U+2500, CP437 0xC4
const std::string E_ACUTE = "\xC3\xA9";  // U+00E9, CP437 0x82
const std::string FULL_BLOCK = "\xE2\x96\x88";

const OutputCase output_cases[] = {
    {"AsciiUnchanged", "Press [ENTER] to continue", "Press [ENTER] to continue"},
    {"ControlsUnchanged", std::string("\r\n\b\a\f\t\0", 7), std::string("\r\n\b\a\f\t\0", 7)},
    {"GlyphsInUtf8", "\xC4\x82\xDB", LINE + E_ACUTE + FULL_BLOCK},
    {"HouseAndNoBreakBlank", "\x7F\xFF", "\xE2\x8C\x82\xC2\xA0"},
    {"AnsiSequencesUntouched", "\x1b[0;1;37;40m\xC4\x1b[23;17H\x1b[?7h\x1b[2J",
     "\x1b[0;1;37;40m" + LINE + "\x1b[23;17H\x1b[?7h\x1b[2J"},
    {"TwoByteEscapeUntouched",
     "\x1b"
     "7\xC4\x1b"
     "8",
     "\x1b"
     "7" +
         LINE +
         "\x1b"
         "8"},
    {"AvatarAttributeArgumentUntouched", "\x16\x01\xC4\xC4", "\x16\x01\xC4" + LINE},
    {"AvatarPositionArgumentsUntouched", "\x16\x08\x82\x83x", "\x16\x08\x82\x83x"},
    {"AvatarCommandWithoutArguments", "\x16\x07\xC4", "\x16\x07" + LINE},
    {"AvatarRepeatExpanded",
     "a\x19\xC4\x05"
     "b",
     "a" + LINE + LINE + LINE + LINE + LINE + "b"},
    {"AvatarRepeatOfNothing", std::string("a\x19x\0b", 5), "ab"},
    {"AvatarPatternRepeatExpanded",
     "\x16\x19\x02"
     "a\xC4\x03",
     "a" + LINE + "a" + LINE + "a" + LINE},
    {"SequenceCutByAHighByteEndsIt",
     "\x1b[1\xC4"
     "m",
     "\x1b[1" + LINE + "m"},
};

class Utf8Out : public testing::TestWithParam<OutputCase> {};

TEST_P(Utf8Out, SameBytesWhereverTheInputSplits) {
    const OutputCase &c = GetParam();
    EXPECT_EQ(printable(out_whole(c.cp437)), printable(c.utf8));
    for (size_t split = 0; split <= c.cp437.size(); ++split)
        EXPECT_EQ(printable(out_split(c.cp437, split)), printable(c.utf8)) << "split " << split;
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Out, testing::ValuesIn(output_cases),
                         [](const testing::TestParamInfo<OutputCase> &info) {
                             return std::string(info.param.name);
                         });

// Long plain text with one byte that is not sent as itself, at every position of the text:
// the text around it passes unchanged and the byte goes out as its glyph or starts its code.
TEST(Utf8, OneSpecialByteAnywhereInALongText) {
    const struct {
        std::string cp437, utf8;
    } specials[] = {
        {"\xC4", LINE},
        {"\x7F", "\xE2\x8C\x82"},
        {"\x1b[1;33m", "\x1b[1;33m"},
        {"\x16\x01\x82", "\x16\x01\x82"},
        {"\x19\xDB\x03", FULL_BLOCK + FULL_BLOCK + FULL_BLOCK},
        {"\x19x\x02", "xx"},
    };
    const std::string text = "Plain words, then a line end.\r\nAnd more plain words here.\r\n";
    for (const auto &special : specials)
        for (size_t at = 0; at <= text.size(); ++at) {
            const std::string cp437 = text.substr(0, at) + special.cp437 + text.substr(at);
            const std::string utf8 = text.substr(0, at) + special.utf8 + text.substr(at);
            EXPECT_EQ(printable(out_whole(cp437)), printable(utf8)) << "at " << at;
            EXPECT_EQ(printable(out_split(cp437, at + 1)), printable(utf8)) << "at " << at;
        }
}

// Every glyph byte goes out as valid UTF-8 of its CP437 glyph, and reads back as itself.
TEST(Utf8, EveryGlyphByteGoesOutAsItsGlyphAndReadsBack) {
    for (int byte = 0x20; byte < 0x100; ++byte) {
        const std::string utf8 = out_whole(std::string(1, static_cast<char>(byte)));
        const std::vector<long> points = code_points(utf8);
        ASSERT_EQ(points.size(), 1u) << byte;
        const long expected = byte == 0xFF ? 0xA0 : static_cast<long>(cp437_to_unicode(byte));
        EXPECT_EQ(points[0], expected) << byte;
        if (byte == 0x7F) continue; // DEL is a key when typed, not the house glyph
        Utf8Input input;
        int got = -1;
        for (unsigned char b : utf8)
            got = utf8_input(input, b);
        EXPECT_EQ(got, byte) << "byte " << byte << " read back";
    }
}

struct InputCase {
    const char *name;
    std::string typed;
    std::string cp437;
};

TEST(Utf8, InputIsDecodedToCp437AndTheRestDropped) {
    const InputCase cases[] = {
        {"ascii", "abc\r", "abc\r"},
        {"e acute", E_ACUTE, "\x82"},
        {"box line and block", LINE + FULL_BLOCK, "\xC4\xDB"},
        {"no-break space", "\xC2\xA0", "\xFF"},
        {"euro sign has no CP437 form",
         "a\xE2\x82\xAC"
         "b",
         "ab"},
        {"emoji has none",
         "\xF0\x9F\x98\x80"
         "x",
         "x"},
        {"control glyph (smiley) is never a control byte",
         "\xE2\x98\xBA"
         "y",
         "y"},
        {"overlong slash",
         "\xC0\xAF\xE0\x80\xAF"
         "z",
         "z"},
        {"overlong e acute in three bytes",
         "\xE0\x83\xA9"
         "z",
         "z"},
        {"surrogate",
         "\xED\xA0\x80"
         "s",
         "s"},
        {"above the last code point",
         "\xF4\x90\x80\x80\xF5\x80"
         "t",
         "t"},
        {"stray continuation bytes",
         "\x80\xBF"
         "u",
         "u"},
        {"character cut by a letter",
         "\xC3"
         "A",
         "A"},
        {"character cut by Escape", "\xE2\x94\x1b[A", "\x1b[A"},
        {"invalid lead bytes",
         "\xFE\xFF\xC1\x81"
         "v",
         "v"},
    };
    for (const InputCase &c : cases) {
        Utf8Input input;
        std::string got;
        for (unsigned char byte : c.typed) {
            const int cp437 = utf8_input(input, byte);
            if (cp437 >= 0) got += static_cast<char>(cp437);
        }
        EXPECT_EQ(printable(got), printable(c.cp437)) << c.name;
    }
}

// A CP437 caller's keys: UTF-8 of a character CP437 has is that character, every other byte
// is itself (today's meaning for a CP437 caller), and a lead byte nothing follows goes on as
// it came once no more comes.
TEST(Utf8Keys, Cp437CharactersInUtf8AreTakenOtherBytesAsTheyCame) {
    const InputCase cases[] = {
        {"ascii", "abc\r", "abc\r"},
        {"e acute", "Caf" + E_ACUTE, "Caf\x82"},
        {"box line and block", LINE + FULL_BLOCK, "\xC4\xDB"},
        {"no-break space", "\xC2\xA0", "\xFF"},
        {"euro sign has no CP437 form: its bytes", "a\xE2\x82\xAC", "a\xE2\x82\xAC"},
        {"emoji: its bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"control glyph: its bytes, never a control byte", "\xE2\x98\xBA", "\xE2\x98\xBA"},
        {"overlong e acute: its bytes", "\xE0\x83\xA9", "\xE0\x83\xA9"},
        {"surrogate: its bytes", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"CP437 accented letters alone", "\x82\x81\xA4", "\x82\x81\xA4"},
        {"CP437 line glyph then a letter",
         "\xC3"
         "A",
         "\xC3"
         "A"},
        {"CP437 glyphs that are no lead", "\xC0\xC1\xF5\xFE\xFF", "\xC0\xC1\xF5\xFE\xFF"},
        {"CP437 line glyph then Escape", "\xC4\x1b[A", "\xC4\x1b[A"},
        {"a lead cut by another character", "\xC3\xC3\xA9", "\xC3\x82"},
        {"a lead nothing follows", "x\xE1", "x\xE1"},
        {"a character cut short at the end", "\xE2\x94", "\xE2\x94"},
    };
    for (const InputCase &c : cases) {
        Utf8KeyInput input;
        std::string got;
        uint8_t out[UTF8_KEYS_MAX];
        for (unsigned char byte : c.typed) {
            const size_t count = utf8_keys_feed(input, byte, out);
            got.append(reinterpret_cast<const char *>(out), count);
        }
        if (utf8_keys_waiting(input)) {
            const size_t count = utf8_keys_flush(input, out);
            got.append(reinterpret_cast<const char *>(out), count);
        }
        EXPECT_FALSE(utf8_keys_waiting(input)) << c.name;
        EXPECT_EQ(printable(got), printable(c.cp437)) << c.name;
    }
}

// A UTF-8 caller behind a BBS that translates only the door's output: "Café" in a CP437 session
// is stored as CP437 and echoed in CP437, as the session speaks.
TEST(Utf8Keys, TypedUtf8InACp437SessionIsStoredAsCp437) {
    ScriptedSession session;
    session.start();
    session.take_sent();
    ASSERT_EQ(door_control.caller_utf8, 0);
    session.script({caller("Caf" + E_ACUTE + "\r")});
    char buffer[40];
    input_line(buffer, 30, 0x20, 0xFF);
    EXPECT_EQ(printable(buffer), printable("Caf\x82"));
    EXPECT_EQ(printable(session.take_sent()), printable("Caf\x82\n\r"));

    // A CP437 caller's own line glyph and letters stay what they were.
    session.script({caller("\xC3\x82\xE1!\r")});
    input_line(buffer, 30, 0x20, 0xFF);
    EXPECT_EQ(printable(buffer), printable("\xC3\x82\xE1!"));
}

// A lead byte typed alone by a CP437 caller reaches the door once the short wait has passed.
TEST(Utf8Keys, ALeadByteAloneArrivesAfterTheWait) {
    ScriptedSession session;
    session.start();
    session.link.incoming = "\xE1";
    session_supervise();
    EXPECT_EQ(get_key_code(false), 0) << "held: UTF-8 may follow";
    session.clock.advance_ms(CALLER_ESCAPE_DELAY_MS);
    session_supervise();
    EXPECT_EQ(get_key_code(false), 0xE1);
}

// A session with a UTF-8 caller.
struct Utf8Session {
    Utf8Session() {
        door_control.charset_setting = CHARSET_UTF8;
        session.start();
        session.take_sent();
    }
    ScriptedSession session;
};

TEST(Utf8Session, MainMenuArrivesAsValidUtf8OfTheCp437Glyphs) {
    Utf8Session s;
    ASSERT_EQ(door_control.caller_utf8, 1);
    display_emulated(main_menu_screen, true);
    const std::string sent = s.session.take_sent();
    const std::vector<long> points = code_points(sent);
    ASSERT_FALSE(points.size() == 1 && points[0] == -1) << "not valid UTF-8";
    // Decoded back glyph by glyph, it is the menu's own text, codes and all.
    std::string back;
    for (long c : points)
        back += static_cast<char>(c < 0x80 ? c : unicode_to_cp437(static_cast<char32_t>(c)));
    EXPECT_EQ(printable(back), printable(main_menu_screen));
    EXPECT_NE(sent.find(LINE + LINE + LINE), std::string::npos);
    // The local screen shows the same menu as for a CP437 caller.
    EXPECT_EQ(s.session.screen_row(14), std::string(80, '\xC4'));
}

// Through the link, each table case in two prints split anywhere: a print of plain text goes
// as it is only where no sequence is under way, so the caller gets the table's bytes.
TEST(Utf8Session, TableCasesSplitAcrossTwoPrints) {
    Utf8Session s;
    for (const OutputCase &c : output_cases) {
        for (size_t split = 0; split <= c.cp437.size(); ++split) {
            display_bytes(c.cp437.data(), static_cast<uint16_t>(split), false);
            display_bytes(c.cp437.data() + split, static_cast<uint16_t>(c.cp437.size() - split),
                          false);
            EXPECT_EQ(printable(s.session.take_sent()), printable(c.utf8))
                << c.name << ", split " << split;
        }
    }
}

TEST(Utf8Session, TypedUtf8IsStoredAsCp437AndEchoedInUtf8) {
    Utf8Session s;
    s.session.script({caller("Caf" + E_ACUTE + "\xE2\x82\xAC!\r")});
    char buffer[40];
    input_line(buffer, 30, 0x20, 0xFF);
    EXPECT_EQ(printable(buffer), printable("Caf\x82!"));
    EXPECT_EQ(printable(s.session.take_sent()), printable("Caf" + E_ACUTE + "!\n\r"));
}

TEST(Utf8Session, AvatarRepeatIsExpandedForAUtf8Caller) {
    Utf8Session s;
    door_control.user_avatar = 1;
    repeat_char('\xC4', 4);
    EXPECT_EQ(printable(s.session.take_sent()), printable(LINE + LINE + LINE + LINE));
}

TEST(Utf8Session, TheDefaultSendsEveryByteAsItIs) {
    ScriptedSession session;
    session.start();
    session.take_sent();
    EXPECT_EQ(door_control.caller_utf8, 0);
    display_string("\xC4\x82\xFF");
    EXPECT_EQ(printable(session.take_sent()), printable("\xC4\x82\xFF"));
}

} // namespace
