// The terminal key decoder: byte sequences of real terminals and the PC key codes they give,
// the lone Escape told from a prefix, broken and unknown sequences dropped; and the CP437
// glyph table it shares with the front end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/keys.h"

namespace {

// Feeds the bytes one at a time and gathers the codes. One byte can give more than one code, as
// '!' after Escape does, hence the inner loop. The decoder is passed by reference so that a
// sequence begun in one call can end in the next.
std::vector<int> decode(KeyDecoder &decoder, const std::string &bytes) {
    std::vector<int> keys;
    for (unsigned char byte : bytes) {
        DecodedKeys decoded = key_decoder_feed(decoder, byte);
        for (int i = 0; i < decoded.count; ++i)
            keys.push_back(decoded.codes[i]);
    }
    return keys;
}

// Uses a fresh decoder, so nothing carries over between calls. `utf8` chooses whether high bytes
// are parts of UTF-8 characters or keys of an 8-bit terminal.
std::vector<int> decode(const std::string &bytes, bool utf8 = true) {
    KeyDecoder decoder;
    decoder.utf8 = utf8;
    return decode(decoder, bytes);
}

// The bytes a terminal sends and the codes expected: plain characters as their own value, extended
// keys as scan code times 256.
struct KeyCase {
    const char *name;
    std::string bytes;
    std::vector<int> keys;
};

std::ostream &operator<<(std::ostream &out, const KeyCase &c) {
    return out << c.name;
}

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, DecodeTo) {
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, GetParam().bytes), GetParam().keys);
    // A decoder still waiting here would hold back the next key or give a further code at the
    // timeout.
    EXPECT_FALSE(key_decoder_waiting(decoder)); // every sequence here is complete
}

// Modifier parameters are ignored: "\x1b[1;5A" is Up, 0x4800, like "\x1b[A". Several literals are
// split because a hex escape takes in every hex digit after it, so "\x1bc" would be one character.
// A dropped sequence is followed by an x to show that decoding resumes at the right byte. A
// control byte inside a sequence discards the sequence but is itself kept, so ESC [ 1 CR y gives
// 13 and 'y'. In the same way a broken UTF-8 lead byte is dropped while the z after it survives.
INSTANTIATE_TEST_SUITE_P(
    Terminals, KeySequences,
    ::testing::Values(
        KeyCase{"letters", "aZ5 ", {'a', 'Z', '5', ' '}}, KeyCase{"enter_cr", "\r", {13}},
        KeyCase{"line_feed_kept", "\n", {10}}, KeyCase{"backspace_del", "\x7f", {8}},
        KeyCase{"backspace_ctrl_h", "\x08", {8}}, KeyCase{"tab", "\t", {9}},
        KeyCase{"ctrl_c_is_a_key", "\x03", {3}},
        KeyCase{"nul_dropped", std::string("\0x", 2), {'x'}},
        // xterm / tmux, normal and application cursor mode
        KeyCase{"up", "\x1b[A", {0x4800}}, KeyCase{"down", "\x1b[B", {0x5000}},
        KeyCase{"right", "\x1b[C", {0x4D00}}, KeyCase{"left", "\x1b[D", {0x4B00}},
        KeyCase{"up_application", "\x1bOA", {0x4800}},
        KeyCase{"down_application", "\x1bOB", {0x5000}},
        KeyCase{"ctrl_up_modifier_dropped", "\x1b[1;5A", {0x4800}},
        KeyCase{"home_H", "\x1b[H", {0x4700}}, KeyCase{"end_F", "\x1b[F", {0x4F00}},
        KeyCase{"home_O", "\x1bOH", {0x4700}}, KeyCase{"end_O", "\x1bOF", {0x4F00}},
        KeyCase{"home_1", "\x1b[1~", {0x4700}}, KeyCase{"end_4", "\x1b[4~", {0x4F00}},
        KeyCase{"home_7_rxvt", "\x1b[7~", {0x4700}}, KeyCase{"end_8_rxvt", "\x1b[8~", {0x4F00}},
        KeyCase{"insert", "\x1b[2~", {0x5200}}, KeyCase{"delete", "\x1b[3~", {0x5300}},
        KeyCase{"page_up", "\x1b[5~", {0x4900}}, KeyCase{"page_down", "\x1b[6~", {0x5100}},
        KeyCase{"f1_ss3", "\x1bOP", {0x3B00}}, KeyCase{"f2_ss3", "\x1bOQ", {0x3C00}},
        KeyCase{"f3_ss3", "\x1bOR", {0x3D00}}, KeyCase{"f4_ss3", "\x1bOS", {0x3E00}},
        KeyCase{"f1_csi_modified", "\x1b[1;2P", {0x3B00}},
        KeyCase{"f1_vt220", "\x1b[11~", {0x3B00}}, KeyCase{"f5", "\x1b[15~", {0x3F00}},
        KeyCase{"f6", "\x1b[17~", {0x4000}}, KeyCase{"f7", "\x1b[18~", {0x4100}},
        KeyCase{"f8", "\x1b[19~", {0x4200}}, KeyCase{"f9", "\x1b[20~", {0x4300}},
        KeyCase{"f10", "\x1b[21~", {0x4400}}, KeyCase{"f11", "\x1b[23~", {0x8500}},
        KeyCase{"f12", "\x1b[24~", {0x8600}}, KeyCase{"f9_with_modifier", "\x1b[20;5~", {0x4300}},
        // Linux console
        KeyCase{"linux_f1", "\x1b[[A", {0x3B00}}, KeyCase{"linux_f5", "\x1b[[E", {0x3F00}},
        KeyCase{"shift_tab", "\x1b[Z", {0x0F00}}, KeyCase{"keypad_enter", "\x1bOM", {13}},
        // Alt as ESC prefix
        KeyCase{"alt_c",
                "\x1b"
                "c",
                {0x2E00}},
        KeyCase{"alt_h", "\x1bh", {0x2300}}, KeyCase{"alt_l", "\x1bl", {0x2600}},
        KeyCase{"alt_j", "\x1bj", {0x2400}}, KeyCase{"alt_k", "\x1bk", {0x2500}},
        KeyCase{"alt_d",
                "\x1b"
                "d",
                {0x2000}},
        KeyCase{"alt_n", "\x1bn", {0x3100}},
        KeyCase{"alt_upper_C",
                "\x1b"
                "C",
                {0x2E00}},
        KeyCase{"alt_q", "\x1bq", {0x1000}}, KeyCase{"alt_z", "\x1bz", {0x2C00}},
        KeyCase{"alt_1",
                "\x1b"
                "1",
                {0x7800}},
        KeyCase{"alt_0",
                "\x1b"
                "0",
                {0x8100}},
        // Escape followed by something that is no Alt key: both keys
        KeyCase{"escape_then_bang", "\x1b!", {27, '!'}},
        KeyCase{"escape_escape_then_arrow", "\x1b\x1b[A", {27, 0x4800}},
        KeyCase{"escape_then_backspace", "\x1b\x7f", {27, 8}},
        // ESC O that no key sequence follows was Alt-O typed fast before the next key
        KeyCase{"alt_o_then_letter", "\x1bOx", {0x1800, 'x'}},
        KeyCase{"alt_o_then_f1", "\x1bO\x1bOP", {0x1800, 0x3B00}},
        // Unknown and private sequences are dropped whole
        KeyCase{"unknown_csi_dropped", "\x1b[99~x", {'x'}},
        KeyCase{"unknown_final_dropped", "\x1b[5qx", {'x'}},
        KeyCase{"mouse_report_dropped", "\x1b[<0;10;5Mx", {'x'}},
        KeyCase{"focus_event_dropped", "\x1b[Ix", {'x'}},
        KeyCase{"overlong_dropped", "\x1b[" + std::string(40, '1') + "~x", {'x'}},
        KeyCase{"control_byte_breaks_sequence", "\x1b[1\ry", {13, 'y'}},
        // UTF-8 characters become CP437 bytes; those CP437 lacks are dropped
        KeyCase{"utf8_e_acute", "\xc3\xa9", {0x82}}, KeyCase{"utf8_pound", "\xc2\xa3", {0x9C}},
        KeyCase{"utf8_box_drawing", "\xe2\x95\x94", {0xC9}},
        KeyCase{"utf8_not_in_cp437",
                "\xe2\x82\xac"
                "a",
                {'a'}},
        KeyCase{"utf8_four_bytes_dropped",
                "\xf0\x9f\x98\x80"
                "b",
                {'b'}},
        KeyCase{"utf8_broken_then_ascii",
                "\xc3"
                "z",
                {'z'}},
        KeyCase{"utf8_stray_continuation", "\xa9q", {'q'}}));

TEST(KeyDecoder, MetaBitIsAltWhenTheTerminalIsNotUtf8) {
    // Each byte is a letter with bit 7 set: 0xE3 is 0x63, 'c', plus 0x80, so it gives the same
    // 0x2E00 as ESC c. 0xE8 is 'h' and 0xE4 is 'd'.
    EXPECT_EQ(decode("\xe3\xe8\xe4", false), (std::vector<int>{0x2E00, 0x2300, 0x2000}));
    EXPECT_EQ(decode("\xb1", false), (std::vector<int>{0x7800})); // bit 7 and '1': Alt-1
    // Without bit 7 this byte is '#', which is no Alt key, so the byte counts as a character and
    // gives the CP437 pound sign.
    EXPECT_EQ(decode("\xa3", false), (std::vector<int>{0x9C}));   // Latin-1 pound sign
    EXPECT_EQ(decode("\xe9", true), (std::vector<int>{})); // a UTF-8 lead byte alone is no key
}

TEST(KeyDecoder, LoneEscapeIsToldByTheTimeout) {
    KeyDecoder decoder;
    // After ESC alone the decoder cannot know whether a sequence follows, so it gives no code and
    // reports that it is waiting. The caller measures the time and calls key_decoder_timeout when
    // no further byte has come.
    EXPECT_TRUE(decode(decoder, "\x1b").empty());
    EXPECT_TRUE(key_decoder_waiting(decoder));
    DecodedKeys keys = key_decoder_timeout(decoder);
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.codes[0], 27);
    EXPECT_FALSE(key_decoder_waiting(decoder));
    // The timeout has put the decoder back to its start. If the Escape were still remembered,
    // these two bytes would complete an Up key.
    EXPECT_EQ(decode(decoder, "[A"), (std::vector<int>{'[', 'A'})); // no sequence any more
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
    KeyDecoder decoder;
    EXPECT_TRUE(decode(decoder, "\x1b").empty());
    // "\x1b[2" could still become Insert with '~' or F9 with "0~", so nothing may be given yet.
    // All progress is kept in the decoder, so where a read happens to end makes no difference.
    EXPECT_TRUE(decode(decoder, "[2").empty());
    EXPECT_TRUE(key_decoder_waiting(decoder));
    EXPECT_EQ(decode(decoder, "0~"), (std::vector<int>{0x4300}));
}

TEST(KeyDecoder, TimeoutInsideALongerPrefix) {
    KeyDecoder decoder;
    // ESC O begins the application cursor keys and F1 to F4, but it is also what Alt-O sends; only
    // the silence after it settles which was meant.
    decode(decoder, "\x1bO");
    DecodedKeys keys = key_decoder_timeout(decoder);
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.codes[0], 0x1800); // ESC O typed slowly: Alt-O
    decode(decoder, "\x1b[1;");
    EXPECT_EQ(key_decoder_timeout(decoder).count, 0); // half a sequence: dropped
    // Two of the three bytes of a box-drawing character. Like the unfinished sequence before it,
    // this gives no key at the timeout, and the 'x' decoded next shows that nothing is left over.
    decode(decoder, "\xe2\x95");
    EXPECT_EQ(key_decoder_timeout(decoder).count, 0);
    EXPECT_EQ(decode(decoder, "x"), (std::vector<int>{'x'}));
    EXPECT_EQ(key_decoder_timeout(decoder).count, 0); // nothing waiting: nothing to give
}

TEST(AltKeyCode, EveryLetterHasItsScanCode) {
    const char *rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Scan codes rise by one along a keyboard row, so the first key of each row is enough. 'c' is
    // at index 2 of the third row: 0x2C + 2 = 0x2E, which gives 0x2E00.
    const int first_scan[] = {0x10, 0x1E, 0x2C};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; rows[row][i] != '\0'; ++i) {
            EXPECT_EQ(alt_key_code(rows[row][i]), (first_scan[row] + i) << 8) << rows[row][i];
            // Subtracting 32 turns an ASCII small letter into its capital; both must give the same
            // code.
            EXPECT_EQ(alt_key_code(static_cast<char>(rows[row][i] - 32)), (first_scan[row] + i)
                                                                              << 8);
        }
    // Zero means that the character has no Alt key. No real key has this code, so callers can test
    // for it.
    EXPECT_EQ(alt_key_code('!'), 0);
}

TEST(Cp437, GlyphsOfControlAndHighBytes) {
    // Codes below 32 have glyphs of their own on a PC screen, such as the note for 13 and the left
    // arrow for 27, and must not come out as control characters. 0 and 255 both show as a blank.
    struct {
        uint8_t byte;
        char32_t glyph;
    } rows[] = {{0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {13, U'\u266A'},
                {27, U'\u2190'},  {31, U'\u25BC'},  {'A', U'A'},      {127, U'\u2302'},
                {128, U'\u00C7'}, {177, U'\u2592'}, {183, U'\u2556'}, {186, U'\u2551'},
                {189, U'\u255C'}, {196, U'\u2500'}, {211, U'\u2559'}, {214, U'\u2553'},
                {219, U'\u2588'}, {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U' '}};
    for (const auto &row : rows)
        EXPECT_EQ(cp437_to_unicode(row.byte), row.glyph) << int(row.byte);
}

TEST(Cp437, EveryHighByteRoundTrips) {
    // 255 is left out because it is shown as an ordinary space, which cannot lead back to it. The
    // way back to 255 is the no-break space, checked after the loop.
    for (int byte = 128; byte < 255; ++byte)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(byte))), byte) << byte;
    EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 255);
    // The euro sign is not in CP437. -1 lies outside 0 to 255, so it cannot be mistaken for a
    // byte.
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);
    EXPECT_EQ(unicode_to_cp437(U'x'), 'x');
}

} // namespace
