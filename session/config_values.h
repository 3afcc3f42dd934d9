// The value kinds of configuration lines and custom drop-file lines: how a value text reads as
// a number, a flag, a pair of times, a text or name of a given length, or a colour. No kind
// ever reports an error: text that does not read as the kind gives 0, no or an empty text.
// Pure text functions: no I/O, nothing stored in the session record.
#pragma once

#include <cstddef>
#include <cstdint>

// Skips everything before the first decimal digit, then reads digits up to the first
// non-digit. No digit gives 0. The result keeps the low 16 bits.
uint16_t read_number(const char *text);
// As read_number, kept in 32 bits.
uint32_t read_long_number(const char *text);
// As read_number, kept in 8 bits.
uint8_t read_byte_number(const char *text);
// Skips everything before the first hexadecimal digit; a "0x" or "0X" in front of the digits
// is passed over, so "3F8" and "0x3F8" both give 0x3F8. 16 bits; nothing readable gives 0.
uint16_t read_hex_number(const char *text);
// Yes when the first character after leading blanks is one of Y y 1 G g T t.
bool read_flag(const char *text);

// Up to three numbers (hours, minutes, seconds) separated by one of ":" "." "," ";". Leading
// blanks are skipped; every number must begin with a digit; reading stops at any other
// character, after the third number or at the end. Each number keeps its low 16 bits.
struct TimeReading {
    int count = 0;                   // numbers read, 0 to 3
    uint16_t numbers[3] = {0, 0, 0}; // a missing number is 0
};
TimeReading read_time(const char *text, const char **end = nullptr);
// Minutes after midnight of a reading: hours x 60 + minutes (seconds ignored), low 16 bits.
uint16_t time_minutes(const TimeReading &reading);

// Two times, the second read from where the first one stopped, each as minutes after midnight.
struct TimePair {
    uint16_t start = 0;
    uint16_t end = 0;
};
TimePair read_time_pair(const char *text);

// text(n): the value unchanged, cut to the field (size includes the terminator).
void read_text(char *field, size_t size, const char *text);
template <size_t N> inline void read_text(char (&field)[N], const char *text) {
    read_text(field, N, text);
}
// name(n): the value passed through capitalise_name, cut to `length` characters, into a field
// of `size` bytes (the shorter of the two limits wins).
void read_name(char *field, size_t size, size_t length, const char *text);
// A colour description turned into an attribute byte; 0 (black on black) means unset.
uint8_t read_colour(const char *text);

// Compares two texts with the letters a-z and A-Z taken as equal (keywords and item names).
bool equal_ignoring_case(const char *a, const char *b);
