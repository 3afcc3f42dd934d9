// Code page 437, the PC's character set, and Unicode: the glyph every byte stands for on the
// local screen (the control bytes 0-31 and 127 included, as the PC's screen showed them), and
// the byte a Unicode character typed on the sysop's keyboard stands for. Pure tables.
#pragma once

#include <cstdint>

// The Unicode character shown for a CP437 byte. Byte 0 and byte 255 show as a blank.
char32_t cp437_to_unicode(uint8_t byte);

// The CP437 byte of a Unicode character, or -1 when code page 437 has none. Control
// characters below 32 map to themselves (they are keys, not glyphs).
int unicode_to_cp437(char32_t character);

// The ASCII byte that stands in for a CP437 byte on a terminal that takes 7-bit text only, one
// byte for one so that columns stay: bytes below 128 are themselves; see cp437.cpp for the rest.
uint8_t cp437_ascii_stand_in(uint8_t byte);
