// The marked expansion of print_formatted_literal against the C library's own: the same bytes,
// the same cut, for the conversions taken apart and for those handed on whole; and the marks of
// what the values brought in.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>

#include "terminal/marked_format.h"

namespace {

// The expansion with marks nobody looks at, for the tests of the bytes alone.
bool expand_marked(char *buffer, size_t size, const char *format, va_list values) {
    uint8_t marks[1024];
    return format_marked(buffer, marks, size, format, values);
}

constexpr size_t BUFFER = 600;

// The first `size` bytes (at most) of an expansion into a buffer of `size` bytes, up to and
// with its terminator, so that a NUL written by %c is compared too.
std::string expanded(size_t size, const char *format, ...) __attribute__((format(printf, 2, 3)));
std::string expanded(size_t size, const char *format, ...) {
    char buffer[BUFFER];
    memset(buffer, 'Z', sizeof buffer);
    va_list values;
    va_start(values, format);
    expand_marked(buffer, size, format, values);
    va_end(values);
    return std::string(buffer, size);
}

std::string library(size_t size, const char *format, ...) __attribute__((format(printf, 2, 3)));
std::string library(size_t size, const char *format, ...) {
    char buffer[BUFFER];
    memset(buffer, 'Z', sizeof buffer);
    va_list values;
    va_start(values, format);
    // print_formatted prints nothing of a format that the library reports as an error.
    if (vsnprintf(buffer, size, format, values) < 0) buffer[0] = '\0';
    va_end(values);
    return std::string(buffer, size);
}

// Both expansions of one format and its values, in a roomy buffer and in one that cuts.
#define EXPECT_SAME_EXPANSION(format, ...)                                                         \
    do {                                                                                           \
        for (size_t size : {size_t{BUFFER}, size_t{1}, size_t{4}, size_t{9}}) {                    \
            EXPECT_EQ(expanded(size, format, ##__VA_ARGS__), library(size, format, ##__VA_ARGS__)) \
                << "format \"" << format << "\", buffer of " << size;                              \
        }                                                                                          \
    } while (0)

TEST(MarkedFormat, ConversionsTheDoorUses) {
    EXPECT_SAME_EXPANSION("plain text, no conversion");
    EXPECT_SAME_EXPANSION("%s", "");
    EXPECT_SAME_EXPANSION("`bright black` %s\n\r", "Storm question 7");
    EXPECT_SAME_EXPANSION("[%25s]", "right");
    EXPECT_SAME_EXPANSION("[%-30.30s]", "a text longer than thirty characters, cut");
    EXPECT_SAME_EXPANSION("[%-30.30s]", "short");
    EXPECT_SAME_EXPANSION("[%.3s|%.0s|%.s]", "abcdef", "abc", "abc");
    EXPECT_SAME_EXPANSION("[%*s|%-*s|%*s]", 6, "ab", 6, "ab", -6, "ab");
    EXPECT_SAME_EXPANSION("[%.*s|%.*s]", 2, "abcdef", -1, "abcdef");
    EXPECT_SAME_EXPANSION("[%c|%3c|%-3c]", 'x', 'y', 'z');
    EXPECT_SAME_EXPANSION("[%c]", '\0');
    EXPECT_SAME_EXPANSION("[%c]", '\xb0');
    EXPECT_SAME_EXPANSION("[%d|%i|%5d|%-5d|%05d]", 42, -42, -42, -42, -42);
    EXPECT_SAME_EXPANSION("[%d|%d|%d|%3d]", 0, INT_MAX, INT_MIN, 12345);
    EXPECT_SAME_EXPANSION("[%2d|%3u|%-5u|%u|%u|%05u|%0*u]", 7, 100u, 5u, 0u, UINT_MAX, 42u, 7, 3u);
    EXPECT_SAME_EXPANSION("[%ld|%lu|%12ld|%-12lu|%0*ld]", LONG_MIN, ULONG_MAX, -7L, 7UL, 8, -3L);
    EXPECT_SAME_EXPANSION("%d%%", 100);
    EXPECT_SAME_EXPANSION("100%% %s %%%c", "of", '!');
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-overflow"

TEST(MarkedFormat, OtherFormatsGiveTheLibrarysBytes) {
    // Written by vsnprintf: flags, lengths and conversions the door's texts do not use, and
    // the oddities around them.
    EXPECT_SAME_EXPANSION("");
    EXPECT_SAME_EXPANSION("[%-05d|%0-5d]", 42, -42);
    EXPECT_SAME_EXPANSION("[%+d|% d|%#x|%x|%X|%o]", 5, 5, 255u, 255u, 255u, 8u);
    EXPECT_SAME_EXPANSION("[%5.2f|%e|%g]", 3.14159, 2.5, 0.1);
    EXPECT_SAME_EXPANSION("[%lld|%hd|%hhu|%zu]", -1LL, 70000, 300, size_t{9});
    EXPECT_SAME_EXPANSION("[%.3d|%5.3d|%.0d]", 7, -7, 0);
    EXPECT_SAME_EXPANSION("[%s|%.3s]", static_cast<const char *>(nullptr),
                          static_cast<const char *>(nullptr));
    EXPECT_SAME_EXPANSION("[%05s|%05c]", "ab", 'c');
    EXPECT_SAME_EXPANSION("[%5%|%-%]");
    EXPECT_SAME_EXPANSION("[%p]", static_cast<void *>(nullptr));
    EXPECT_SAME_EXPANSION("first %s then %x", "text", 0xABCu);
    EXPECT_SAME_EXPANSION("[%1$s]", "positional");
    // A lone % at the end is an error to the library: nothing is printed.
    EXPECT_SAME_EXPANSION("ends in %");
}

#pragma GCC diagnostic pop

TEST(MarkedFormat, RandomFieldsGiveTheLibrarysBytes) {
    std::mt19937 random(1107);
    const char *const texts[] = {"",
                                 "a",
                                 "Storm question 12",
                                 "`grey`x",
                                 "\xb0\xb1\xb2",
                                 "a text of some forty characters, or so.."};
    for (int round = 0; round < 2000; ++round) {
        const int width = static_cast<int>(random() % 70) - 35;
        const int precision = static_cast<int>(random() % 50) - 5;
        const char *text = texts[random() % (sizeof texts / sizeof *texts)];
        const int number = static_cast<int>(random()); // any 32-bit pattern
        // Any 64-bit pattern, the most negative value among them.
        const long big = static_cast<long>((static_cast<unsigned long>(random()) << 32) | random());
        const unsigned small = static_cast<unsigned>(random() % 1000);
        const char character = static_cast<char>(1 + random() % 255);
        const size_t size = 1 + random() % BUFFER;
        ASSERT_EQ(
            expanded(size, "%*s|%-*.*s|%0*d|%*ld|%-*u|%c|%*c.", width, text, width, precision, text,
                     width, number, width, big, width, small, character, width, character),
            library(size, "%*s|%-*.*s|%0*d|%*ld|%-*u|%c|%*c.", width, text, width, precision, text,
                    width, number, width, big, width, small, character, width, character))
            << "round " << round;
    }
}

// The marks of what the values brought in: as a string of 'f' (the format's own byte) and 'v'
// (a value's, its padding included), one for each byte of the expansion.
std::string marks(size_t size, const char *format, ...) __attribute__((format(printf, 2, 3)));
std::string marks(size_t size, const char *format, ...) {
    char buffer[BUFFER];
    uint8_t from_values[BUFFER];
    memset(from_values, 7, sizeof from_values);
    va_list values;
    va_start(values, format);
    format_marked(buffer, from_values, size, format, values);
    va_end(values);
    std::string text;
    for (size_t i = 0; i < strlen(buffer); ++i)
        text += from_values[i] == 0 ? 'f' : from_values[i] == 1 ? 'v' : '?';
    return text;
}

TEST(MarkedFormat, MarksWhatTheValuesBroughtIn) {
    EXPECT_EQ(marks(BUFFER, "`a`%s!", "`b`"), "fffvvvf");
    EXPECT_EQ(marks(BUFFER, "[%-5s]%c", "ab", '`'), "fvvvvvfv");
    EXPECT_EQ(marks(BUFFER, "%3d%%|%.2s", 7, "xyz"), "vvvffvv");
    EXPECT_EQ(marks(BUFFER, "no values"), "fffffffff");
    // Cut where the expansion is cut.
    EXPECT_EQ(marks(6, "ab%sc", "`red`"), "ffvvv");
    EXPECT_EQ(marks(BUFFER, "`x`%5.1f", 2.5), "fffvvvvv");
    EXPECT_EQ(marks(BUFFER, "%*d|%-*.*s|", 4, 7, 5, 2, "abc"), "vvvvfvvvvvf");
    // A format handed to the library whole: every byte counts as a value's.
    EXPECT_EQ(marks(BUFFER, "`x`%jd", static_cast<intmax_t>(5)), "vvvv");
}

// Marking changes none of the bytes.
void expand_into(char *buffer, uint8_t *from_values, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void expand_into(char *buffer, uint8_t *from_values, const char *format, ...) {
    va_list values;
    va_start(values, format);
    if (from_values != nullptr)
        format_marked(buffer, from_values, BUFFER, format, values);
    else
        vsnprintf(buffer, BUFFER, format, values);
    va_end(values);
}

TEST(MarkedFormat, MarkingGivesTheSameBytes) {
    for (const char *text : {"", "`red`x", "a text longer than thirty characters, cut"}) {
        char plain[BUFFER], marked[BUFFER];
        uint8_t from_values[BUFFER];
        expand_into(plain, nullptr, "[%-30.30s|%d]", text, 42);
        expand_into(marked, from_values, "[%-30.30s|%d]", text, 42);
        EXPECT_STREQ(marked, plain);
        EXPECT_STREQ(marked, library(BUFFER, "[%-30.30s|%d]", text, 42).c_str());
    }
}

} // namespace
