// The value kinds of configuration lines. All arithmetic is unsigned, so a value of any size
// wraps to the kind's width instead of overflowing.
#include "session/config_values.h"

#include <cstring>

#include "session/door_control.h"
#include "terminal/colour.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_time_separator(char c) {
    return c == ':' || c == '.' || c == ',' || c == ';';
}

// Reads decimal digits from `text` (which starts on a digit) into a 32-bit wrapping value.
uint32_t read_digits(const char *&text) {
    // A long run of digits is consumed whole: 4294967297 gives 1. `text` is taken by reference and
    // left on the first non-digit, where read_time looks for its separator.
    uint32_t value = 0;
    while (is_digit(*text)) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
        ++text;
    }
    return value;
}

} // namespace

uint32_t read_long_number(const char *text) {
    if (text == nullptr) return 0;
    // A sign is skipped like any other non-digit, so "-5" gives 5.
    while (*text != '\0' && !is_digit(*text))
        ++text;
    return read_digits(text);
}

uint16_t read_number(const char *text) {
    // The cast drops the high bits without limiting the value: 115200 becomes 49664.
    return static_cast<uint16_t>(read_long_number(text));
}

uint8_t read_byte_number(const char *text) {
    return static_cast<uint8_t>(read_long_number(text));
}

uint16_t read_hex_number(const char *text) {
    if (text == nullptr) return 0;
    while (*text != '\0' && hex_digit_value(*text) < 0)
        ++text;
    // The skip above stops on the 0 of "0x", and the x would then end the number at 0. A digit is
    // required after the x, so "0x" alone stays a plain 0.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hex_digit_value(text[2]) >= 0)
        text += 2;
    uint32_t value = 0;
    for (int digit; (digit = hex_digit_value(*text)) >= 0; ++text)
        value = (value << 4) | static_cast<uint32_t>(digit);
    return static_cast<uint16_t>(value);
}

bool read_flag(const char *text) {
    if (text == nullptr) return false;
    while (is_blank(*text))
        ++text;
    // strchr also finds the terminator of its own list, so without the first test an empty text
    // would read as yes.
    return *text != '\0' && strchr("Yy1GgTt", *text) != nullptr;
}

TimeReading read_time(const char *text, const char **end) {
    TimeReading reading;
    if (text == nullptr) text = "";
    while (is_blank(*text))
        ++text;
    while (reading.count < 3 && is_digit(*text)) {
        reading.numbers[reading.count++] = static_cast<uint16_t>(read_digits(text));
        // Leaving before the separator test keeps a separator after the third number unread, so
        // `end` points right behind that number.
        if (reading.count == 3) break;
        if (!is_time_separator(*text)) break;
        ++text;
    }
    if (end != nullptr) *end = text;
    return reading;
}

uint16_t time_minutes(const TimeReading &reading) {
    uint32_t minutes = static_cast<uint32_t>(reading.numbers[0]) * 60u + reading.numbers[1];
    return static_cast<uint16_t>(minutes);
}

TimePair read_time_pair(const char *text) {
    const char *rest = nullptr;
    TimePair pair;
    // In "8:30 22:00" the blank is no separator, so the first reading stops there and the second
    // skips it: 510 and 1320. A missing second time gives 0.
    pair.start = time_minutes(read_time(text, &rest));
    pair.end = time_minutes(read_time(rest));
    return pair;
}

void read_text(char *field, size_t size, const char *text) {
    copy_text(field, size, text);
}

void read_name(char *field, size_t size, size_t length, const char *text) {
    if (size == 0) return;
    // capitalise_name works in place; a line value is at most 256 bytes, but any longer text
    // is cut first so the copy always fits.
    char name[257];
    copy_text(name, sizeof name, text);
    capitalise_name(name);
    // The extra one is for the terminator: size 36 with length 34 becomes 35.
    if (length + 1 < size) size = length + 1;
    copy_text(field, size, name);
}

uint8_t read_colour(const char *text) {
    return parse_colour_description(door_control.colour_words, text == nullptr ? "" : text, '\0');
}

bool equal_ignoring_case(const char *a, const char *b) {
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (;; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
        // Both characters are equal here, so one terminator means both texts end; texts of
        // different length already failed above.
        if (*a == '\0') return true;
    }
}
