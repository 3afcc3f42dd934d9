// The three-tone look of the configuration program's prompts: cuts a text
// into pieces of one colour each. Each word, with the blank before it, becomes
// up to three pieces (dark grey, green, light green); punctuation is dark
// grey; inside parentheses the example values and choice letters are green.
// A few words have pieces of their own (the exception table below).
//
// Pure logic, header only so that the tests can use it without linking the
// program: no I/O here, the console prints the pieces.
#pragma once

#include "pc_colour.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jxcfg {

struct Piece {
    int colour;
    std::string text;
    bool operator==(const Piece &other) const {
        return colour == other.colour && text == other.text;
    }
};

using Pieces = std::vector<Piece>;

namespace detail {

inline bool is_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Adds a piece, joining it to the last one when both have the same colour,
// so that one colour change is printed per run of one colour.
inline void add_piece(Pieces &pieces, int colour, std::string_view text) {
    if (text.empty()) return;
    if (!pieces.empty() && pieces.back().colour == colour)
        pieces.back().text.append(text);
    else
        pieces.push_back(Piece{colour, std::string(text)});
}

struct PieceException {
    std::string_view key; // matched where a word (or the blank before it) starts
    std::vector<Piece> pieces;
};

// Words whose pieces do not follow the word rule.
inline const std::vector<PieceException> &piece_exceptions() {
    static const std::vector<PieceException> table = {
        {" ALREADY",
         {{DARK_GREY, " A"}, {GREEN, "L"}, {LIGHT_GREEN, "REA"}, {GREEN, "D"}, {DARK_GREY, "Y"}}},
        {" node ONLY", {{DARK_GREY, " n"}, {GREEN, "o"}, {LIGHT_GREEN, "de ONLY"}}},
        {" FIFO", {{GREEN, " FIFO"}}},
        {" a FOSSIL driver",
         {{DARK_GREY, " a F"},
          {GREEN, "O"},
          {LIGHT_GREEN, "SS"},
          {GREEN, "I"},
          {DARK_GREY, "L d"},
          {GREEN, "ri"},
          {LIGHT_GREEN, "ver"}}},
        {" triggersize",
         {{DARK_GREY, " t"},
          {GREEN, "ri"},
          {LIGHT_GREEN, "ggers"},
          {GREEN, "iz"},
          {DARK_GREY, "e"}}},
    };
    return table;
}

// Length of the example value starting at `pos` inside parentheses: letters
// and digits, joined by single dots or blanks that stand between two of them
// ("door.sys", "Bright white on black", "Start Time"), but not trailing dots
// ("etc...").
inline std::size_t example_length(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size()) {
        if (is_word_char(text[end])) {
            ++end;
        } else if ((text[end] == '.' || text[end] == ' ') && end + 1 < text.size() &&
                   is_word_char(text[end + 1])) {
            ++end;
        } else {
            break;
        }
    }
    return end - pos;
}

} // namespace detail

// The word rule for one word: the blank before it (if any) and its first
// letter dark grey, then about half of the rest green and the remainder
// light green. Two-letter words give dark grey and green only.
inline void add_word_pieces(Pieces &pieces, std::string_view blank, std::string_view word) {
    std::string first(blank);
    first.append(word.substr(0, 1));
    detail::add_piece(pieces, DARK_GREY, first);
    if (word.size() <= 1) return;
    std::size_t rest = word.size() - 1;
    std::size_t second = rest / 2 > 0 ? rest / 2 : 1;
    detail::add_piece(pieces, GREEN, word.substr(1, second));
    detail::add_piece(pieces, LIGHT_GREEN, word.substr(1 + second));
}

// Cuts a prompt text into its colour pieces.
inline Pieces prompt_pieces(std::string_view text) {
    Pieces pieces;
    std::size_t pos = 0;
    int depth = 0; // parentheses open at pos
    while (pos < text.size()) {
        char c = text[pos];
        if (depth > 0) {
            if (detail::is_word_char(c)) {
                std::size_t len = detail::example_length(text, pos);
                detail::add_piece(pieces, GREEN, text.substr(pos, len));
                pos += len;
                continue;
            }
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            detail::add_piece(pieces, DARK_GREY, text.substr(pos, 1));
            ++pos;
            continue;
        }
        bool matched = false;
        for (const auto &exception : detail::piece_exceptions()) {
            std::string_view key = exception.key;
            std::size_t after = pos + key.size();
            if (text.substr(pos, key.size()) == key &&
                (after >= text.size() || !detail::is_word_char(text[after]))) {
                for (const Piece &piece : exception.pieces)
                    detail::add_piece(pieces, piece.colour, piece.text);
                pos = after;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        std::size_t blank =
            (c == ' ' && pos + 1 < text.size() && detail::is_word_char(text[pos + 1])) ? 1 : 0;
        if (blank == 1 || detail::is_word_char(c)) {
            std::size_t start = pos + blank;
            std::size_t end = start;
            while (end < text.size() && detail::is_word_char(text[end]))
                ++end;
            add_word_pieces(pieces, text.substr(pos, blank), text.substr(start, end - start));
            pos = end;
            continue;
        }
        if (c == '(') ++depth;
        detail::add_piece(pieces, DARK_GREY, text.substr(pos, 1));
        ++pos;
    }
    return pieces;
}

// The rule line under a screen title: exactly 80 characters wide.
inline Pieces rule_line_pieces() {
    return {{DARK_GREY, "["},
            {GREEN, "="},
            {LIGHT_GREEN, std::string(76, '-')},
            {GREEN, "="},
            {DARK_GREY, "]"}};
}

} // namespace jxcfg
