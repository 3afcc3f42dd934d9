// Colour descriptions and name casing. A colour description is a run of words ("bright white
// on blue") naming a PC text attribute; the words come from a colour word table the caller
// passes in (the session's own, in the door), falling back to the built-in word for an entry
// left empty. Nothing here does I/O.
#include "terminal/colour.h"

#include <cstring>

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

} // namespace

// The colour word table in the form it is compared in: a copy of the words passed in,
// each entry with its length and its upper-cased first character; and the descriptions parsed
// with it. Whenever the words passed in differ from the copy (a door placed its own
// words, start-up filled the empty entries, a test changed one), it is built again and the
// remembered descriptions are forgotten.
struct ColourWordTable {
    bool built = false;
    ColourWords source;
    const char *word[COLOUR_WORD_COUNT]; // the entry in the copy, or the built-in word
    uint8_t length[COLOUR_WORD_COUNT];
    char first[COLOUR_WORD_COUNT];
    // A description parsed before, found again by its bytes. Only short descriptions are
    // kept; the screens use a few of them ("bright white", "grey", "bright black") over and
    // over.
    struct Remembered {
        uint8_t length = 0; // 0: the slot is free (an empty description is never kept)
        uint8_t attribute = 0;
        char text[22];
    };
    static constexpr size_t REMEMBERED_SLOTS = 16;
    Remembered remembered[REMEMBERED_SLOTS];
};

namespace {

// Made at the first description parsed and kept for the run.
ColourWordTable *the_table = nullptr;

// Whether the table entry, upper-cased, is the upper-cased word of the same length.
bool entry_equals(const char *entry, const char *word, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (upper(entry[i]) != word[i]) return false;
    }
    return true;
}

// Index of the first colour word table entry equal to the upper-cased word, or -1.
int find_colour_word(const ColourWordTable &words, const char *word, size_t length) {
    for (int index = 0; index < COLOUR_WORD_COUNT; ++index) {
        if (words.length[index] == length && words.first[index] == word[0] &&
            entry_equals(words.word[index], word, length))
            return index;
    }
    return -1;
}

// The attribute that the words of text[0, length) name.
uint8_t attribute_of_words(const ColourWordTable &words, const char *text, size_t length) {
    uint8_t attribute = 0x07;
    bool colour_seen = false;
    const char *p = text;
    const char *const end = text + length;
    while (p < end) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        char word[COMPARED_WORD_LENGTH];
        size_t word_length = 0;
        for (; p < end && *p != ' ' && *p != '\t'; ++p) {
            if (word_length < COMPARED_WORD_LENGTH) word[word_length++] = upper(*p);
        }

        int index = find_colour_word(words, word, word_length);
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
    return attribute;
}

} // namespace

ColourWordTable &colour_word_table(const ColourWords &colour_words) {
    if (the_table == nullptr) the_table = new ColourWordTable;
    ColourWordTable &table = *the_table;
    if (table.built && memcmp(table.source, colour_words, sizeof table.source) == 0) return table;
    memcpy(table.source, colour_words, sizeof table.source);
    for (int index = 0; index < COLOUR_WORD_COUNT; ++index) {
        // An entry the door left empty stands for the built-in word. An entry is at most its
        // field, even without a terminator.
        const char *entry = table.source[index];
        size_t length = strnlen(entry, sizeof table.source[index]);
        if (length == 0) {
            entry = DEFAULT_COLOUR_WORDS[index];
            length = strlen(entry);
        }
        table.word[index] = entry;
        table.length[index] = static_cast<uint8_t>(length); // at most the field, 33
        table.first[index] = upper(entry[0]);
    }
    for (ColourWordTable::Remembered &slot : table.remembered)
        slot.length = 0;
    table.built = true;
    return table;
}

uint8_t parse_colour_description(ColourWordTable &words, const char *text, char stop,
                                 const char **end) {
    const char *p = text != nullptr ? text : "";
    // The description is every byte up to the stop character or the end of the text; what it
    // names depends on those bytes and the word table alone.
    const char *q = stop == '\0' ? p + strlen(p) : strchrnul(p, stop);
    if (end != nullptr) *end = q;
    const size_t length = static_cast<size_t>(q - p);
    if (length == 0) return 0x07;

    ColourWordTable::Remembered *slot = nullptr;
    if (length <= sizeof slot->text) {
        // A slot chosen by the length and three of the bytes; the bytes decide whether it holds
        // this description.
        const unsigned key = static_cast<unsigned>(length) * 7u +
                             static_cast<unsigned char>(p[0]) * 3u +
                             static_cast<unsigned char>(p[length / 2]) * 5u +
                             static_cast<unsigned char>(p[length - 1]);
        slot = words.remembered + key % ColourWordTable::REMEMBERED_SLOTS;
        if (slot->length == length && memcmp(slot->text, p, length) == 0) return slot->attribute;
    }
    const uint8_t attribute = attribute_of_words(words, p, length);
    if (slot != nullptr) {
        memcpy(slot->text, p, length);
        slot->length = static_cast<uint8_t>(length);
        slot->attribute = attribute;
    }
    return attribute;
}

uint8_t parse_colour_description(const ColourWords &colour_words, const char *text, char stop,
                                 const char **end) {
    return parse_colour_description(colour_word_table(colour_words), text, stop, end);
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
