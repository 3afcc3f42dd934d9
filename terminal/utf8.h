// UTF-8 for callers whose terminals speak it. The door's texts and data files stay CP437; on the
// way out every byte that stands for a glyph is sent as the UTF-8 form of its CP437 glyph, and
// on the way in what the caller types in UTF-8 is turned back into CP437 bytes.
//
// Out: control bytes (CR, LF, BS, BEL, FF, TAB ...) pass unchanged, and so do ANSI sequences
// (ESC [ ... final byte, ESC and one byte) and AVATAR commands (Ctrl-V, the command and its
// argument bytes), so colours and cursor movement reach the terminal as the door wrote them.
// The AVATAR repeats (Ctrl-Y character count, Ctrl-V Ctrl-Y length pattern count) repeat one
// byte or a pattern of bytes, which a UTF-8 glyph is not: they are sent expanded.
// In: a character is taken when its last byte arrives; a character that CP437 has no glyph
// for, a control glyph, an invalid, overlong or surrogate form, or a character cut short by
// another byte, is dropped. Bytes below 0x80 pass unchanged. For a caller whose session is
// CP437, UTF-8 of a CP437 character is still taken as that character (Utf8KeyInput).
//
// Both directions are pure state machines that keep their state between calls, so a sequence
// or a character split anywhere across calls comes out the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Utf8Output {
    uint8_t state = 0;
    uint8_t remaining = 0;   // argument bytes of it still to pass
    uint8_t repeat_byte = 0; // Ctrl-Y: the byte to repeat
    uint8_t pattern_length = 0;
    uint8_t pattern[256] = {}; // Ctrl-V Ctrl-Y: the pattern being gathered
    uint16_t pattern_have = 0;
};

// Appends the UTF-8 form of `count` CP437 bytes, codes passed through, to `out`.
void utf8_output(Utf8Output &state, const uint8_t *bytes, size_t count, std::string &out);

// Appends the UTF-8 bytes of one character of the Basic Multilingual Plane (every CP437 glyph
// is one) to `out`.
void append_utf8(char32_t c, std::string &out);

// Whether utf8_output would give the bytes back as they are and leave the state as it is: they
// are plain text (ASCII below 0x7F, no sequence begun) and none is under way.
bool utf8_output_unchanged(const Utf8Output &state, const uint8_t *bytes, size_t count);

struct Utf8Input {
    uint32_t code_point = 0;
    uint8_t continuation = 0; // continuation bytes still due
    uint32_t minimum = 0;     // smallest code point the form may carry (no overlong forms)
};

// Feeds one byte; returns the CP437 byte it completes, or -1 when it completes nothing (more
// bytes are due, or what came has no CP437 form and is dropped).
int utf8_input(Utf8Input &state, uint8_t byte);

// Keys of a caller whose session is CP437. A UTF-8 terminal behind a BBS that translates only
// the door's output types UTF-8 all the same: bytes that form valid UTF-8 of a character
// CP437 has (above its control glyphs) are taken as that character. Every other byte is taken
// as it came, a CP437 caller's own: a lead byte (0xC2-0xF4) waits for what follows, and goes
// on as it came when no continuation follows, when the character it begins has no CP437 form,
// or when the caller types nothing more (utf8_keys_flush, after a short wait). A CP437 caller
// practically never types a line or Greek glyph followed by one of the accented letters and
// line glyphs that are UTF-8's continuation bytes.
struct Utf8KeyInput {
    Utf8Input decoder;
    uint8_t held[4] = {};
    uint8_t held_count = 0;
};
// The most bytes one call gives: a held lead and its continuations, and the byte that ended
// them.
constexpr size_t UTF8_KEYS_MAX = 5;
// Feeds one byte; puts the bytes it gives into `out` and returns their count (0 while a
// character is under way).
size_t utf8_keys_feed(Utf8KeyInput &state, uint8_t byte, uint8_t out[UTF8_KEYS_MAX]);
// Whether bytes are held for a character under way.
bool utf8_keys_waiting(const Utf8KeyInput &state);
// The held bytes, as they came, when no more are coming; returns their count.
size_t utf8_keys_flush(Utf8KeyInput &state, uint8_t out[UTF8_KEYS_MAX]);
