// Colour descriptions and name casing. A colour description is a run of words ("bright white
// on blue") naming a PC text attribute; the words come from the session record's colour word
// table, falling back to the built-in word for an entry the door left empty. Nothing here
// does I/O or starts the session.
#include "terminal/colour.h"

#include <cstring>

#include "session/door_control.h"

const char *const DEFAULT_COLOUR_WORDS[COLOUR_WORD_COUNT] = {
    "BLACK",  "BLUE",  "GREEN", "CYAN", "RED",    "MAGENTA",
    "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING",
};

namespace {

// The attribute colour each of the first ten words names.
const uint8_t word_colours[10] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};

constexpr int WORD_BRIGHT = 10;
constexpr int WORD_FLASHING = 11;

// Words longer than this are cut to it before they are compared.
constexpr size_t COMPARED_WORD_LENGTH = 39;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

const char *colour_word(int index) {
    const char *word = door_control.colour_words[index];
    return word[0] != '\0' ? word : DEFAULT_COLOUR_WORDS[index];
}

// Compares an upper-cased word with a table entry without regard to the entry's case.
bool word_equals(const char *word, const char *entry) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (entry[i] == '\0' || upper(entry[i]) != word[i]) return false;
    }
    return entry[i] == '\0';
}

// Index of the colour word table entry equal to the word, or -1.
int find_colour_word(const char *word) {
    for (int index = 0; index < COLOUR_WORD_COUNT; ++index) {
        if (word_equals(word, colour_word(index))) return index;
    }
    return -1;
}

} // namespace

uint8_t parse_colour_description(const char *text, char stop, const char **end) {
    uint8_t attribute = 0x07;
    bool colour_seen = false;
    const char *p = text != nullptr ? text : "";
    auto at_stop = [stop](char c) { return c == '\0' || (stop != '\0' && c == stop); };

    while (!at_stop(*p)) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        char word[COMPARED_WORD_LENGTH + 1];
        size_t length = 0;
        while (!at_stop(*p) && *p != ' ' && *p != '\t') {
            if (length < COMPARED_WORD_LENGTH) word[length++] = upper(*p);
            ++p;
        }
        word[length] = '\0';

        int index = find_colour_word(word);
        if (index < 0) continue;
        if (index == WORD_BRIGHT) {
            attribute |= 0x08;
        } else if (index == WORD_FLASHING) {
            attribute |= 0x80;
        } else if (!colour_seen) {
            attribute = static_cast<uint8_t>((attribute & ~0x07) | word_colours[index]);
            colour_seen = true;
        } else {
            attribute = static_cast<uint8_t>((attribute & ~0x70) | (word_colours[index] << 4));
        }
    }
    if (end != nullptr) *end = p;
    return attribute;
}

void capitalise_name(char *text) {
    if (text == nullptr) return;
    size_t length = strlen(text);
    for (size_t i = 0; i < length; ++i)
        text[i] = lower(text[i]);
    if (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
    for (size_t i = 0; i < length; ++i) {
        char before = i == 0 ? ' ' : text[i - 1];
        if (i == 0 || before == '\t' || before == ' ' || before == ',' || before == '-' ||
            before == '.')
            text[i] = upper(text[i]);
    }
}
