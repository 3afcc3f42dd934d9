// Colour descriptions ("bright white on blue") and the attribute byte they name, and the
// kit's name-casing rule. Pure text functions.
#pragma once

#include <cstddef>
#include <cstdint>

// A colour word table: twelve words in a fixed index order (black, blue, green, cyan, red,
// magenta, yellow, white, brown, grey, bright, flashing), each a field of COLOUR_WORD_SIZE
// bytes with its terminator. An empty entry stands for the built-in word.
constexpr int COLOUR_WORD_COUNT = 12;
constexpr size_t COLOUR_WORD_SIZE = 33;
using ColourWords = char[COLOUR_WORD_COUNT][COLOUR_WORD_SIZE];

// The built-in colour words, in the table's fixed index order: start-up fills every entry of
// the session's colour words the door left empty from here.
extern const char *const DEFAULT_COLOUR_WORDS[COLOUR_WORD_COUNT];

// Parses a colour description up to `stop` (0: no stop character) or the end of the text,
// with the given colour words. `end`, when given, receives the position where parsing stopped.
uint8_t parse_colour_description(const ColourWords &colour_words, const char *text, char stop,
                                 const char **end = nullptr);

// Colour words as descriptions are compared with them, with the descriptions already parsed.
// One table is kept: each call compares the words passed in with the ones it was built from and
// builds it again when they differ.
struct ColourWordTable;
ColourWordTable &colour_word_table(const ColourWords &colour_words);
// parse_colour_description with a table just taken from colour_word_table(), for a caller that
// parses several descriptions in a row and runs no other code in between.
uint8_t parse_colour_description(ColourWordTable &words, const char *text, char stop,
                                 const char **end);

// Lower-cases the text, drops one trailing line feed, then upper-cases the first character and
// every character after a tab, blank, comma, hyphen or full stop.
void capitalise_name(char *text);
