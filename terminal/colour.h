// Colour descriptions ("bright white on blue") and the attribute byte they name, and the
// kit's name-casing rule. Pure text functions.
#pragma once

#include <cstdint>

#include "session/door_control.h"

// The built-in colour words, in the table's fixed index order: start-up fills every entry of
// door_control.colour_words the door left empty from here.
extern const char *const DEFAULT_COLOUR_WORDS[COLOUR_WORD_COUNT];

// Parses a colour description up to `stop` (0: no stop character) or the end of the text,
// with the colour words of the session record. `end`, when given, receives the position where
// parsing stopped.
uint8_t parse_colour_description(const char *text, char stop, const char **end = nullptr);

// The session record's colour words as descriptions are compared with them, with the
// descriptions already parsed. It follows door_control.colour_words: each call compares the
// record's table with the one it was built from and builds it again when they differ.
struct ColourWordTable;
ColourWordTable &colour_word_table();
// parse_colour_description with a table just taken from colour_word_table(), for a caller that
// parses several descriptions in a row and runs no other code in between.
uint8_t parse_colour_description(ColourWordTable &words, const char *text, char stop,
                                 const char **end);

// Lower-cases the text, drops one trailing line feed, then upper-cases the first character and
// every character after a tab, blank, comma, hyphen or full stop.
void capitalise_name(char *text);
