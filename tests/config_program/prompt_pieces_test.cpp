// The colour pieces of prompts: the word rule, the parentheses rule and each
// of the words with pieces of their own, checked piece by piece.
#include "../../config_program/prompt_pieces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using jxcfg::DARK_GREY;
using jxcfg::GREEN;
using jxcfg::LIGHT_GREEN;
using jxcfg::Pieces;
using jxcfg::prompt_pieces;

// The tables below use these names from the header, so a test pins which named colour a piece gets
// and not its number. A changed value in the header passes here as long as the pieces keep their
// colours.
constexpr int D = DARK_GREY;
constexpr int G = GREEN;
constexpr int L = LIGHT_GREEN;

// One prompt with its full cut. The cases are brace-initialised by position, so the order of the
// two fields matters: text first, then pieces.
struct PieceCase {
    std::string text;
    // Each piece is a colour followed by its text, from left to right. Neighbouring characters of
    // one colour form a single piece, even across a word border: the space before "name" and its
    // "n" are both dark grey, so they stand as " n".
    Pieces expected;
};

// The empty fixture only carries the parameter. Every TEST_P on it runs once for each case in the
// list below, so a new case is checked for both its cut and its text.
class PromptPieces : public ::testing::TestWithParam<PieceCase> {};

// Compares colours, texts and piece borders together. Splitting "op" into two light green pieces
// would fail, though the screen would look the same.
TEST_P(PromptPieces, CutsIntoColourPieces) {
    EXPECT_EQ(prompt_pieces(GetParam().text), GetParam().expected);
}

// Drops the colours and puts the texts back together in order; no pieces give an empty string.
std::string joined(const Pieces &pieces) {
    std::string text;
    for (const auto &piece : pieces)
        text += piece.text;
    return text;
}

// This check needs only the input text, so a lost, doubled or moved character shows up even if the
// expected pieces of a case hold the same mistake.
TEST_P(PromptPieces, KeepsEveryCharacterInOrder) {
    EXPECT_EQ(joined(prompt_pieces(GetParam().text)), GetParam().text);
}

// In an ordinary word the first letter is dark grey, half of the rest, rounded down, is green and
// what remains is light green: "Continue" has 7 letters after the C, so 3 are green ("ont") and 4
// light green ("inue"). Inside parentheses words are green, with the spaces between them, as in
// "Start Time", while separators and the space before ")" are dark grey. ALREADY, ONLY, FIFO,
// FOSSIL and triggersize have cuts of their own. Test names end in the position of the case, so
// inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptPieces,
    ::testing::Values(
        PieceCase{"Sysop name: ",
                  {{D, "S"}, {G, "ys"}, {L, "op"}, {D, " n"}, {G, "a"}, {L, "me"}, {D, ": "}}},
        // Two-letter words have two pieces, one-letter words one.
        PieceCase{"Is a", {{D, "I"}, {G, "s"}, {D, " a"}}},
        PieceCase{"Node #    : ", {{D, "N"}, {G, "o"}, {L, "de"}, {D, " #    : "}}},
        PieceCase{"The config for this node ALREADY exists!",
                  {{D, "T"},  {G, "h"},   {L, "e"},  {D, " c"},  {G, "on"}, {L, "fig"},
                   {D, " f"}, {G, "o"},   {L, "r"},  {D, " t"},  {G, "h"},  {L, "is"},
                   {D, " n"}, {G, "o"},   {L, "de"}, {D, " A"},  {G, "L"},  {L, "REA"},
                   {G, "D"},  {D, "Y e"}, {G, "xi"}, {L, "sts"}, {D, "!"}}},
        PieceCase{"Continue (y/N)? ",
                  {{D, "C"},
                   {G, "ont"},
                   {L, "inue"},
                   {D, " ("},
                   {G, "y"},
                   {D, "/"},
                   {G, "N"},
                   {D, ")? "}}},
        PieceCase{"Is this config for local node ONLY? (y/N)? ",
                  {{D, "I"},  {G, "s"},   {D, " t"}, {G, "h"},  {L, "is"},      {D, " c"},
                   {G, "on"}, {L, "fig"}, {D, " f"}, {G, "o"},  {L, "r"},       {D, " l"},
                   {G, "oc"}, {L, "al"},  {D, " n"}, {G, "o"},  {L, "de ONLY"}, {D, "? ("},
                   {G, "y"},  {D, "/"},   {G, "N"},  {D, ")? "}}},
        PieceCase{"Drop file location (C:\\ZeNoRBiX\\Door ) : ",
                  {{D, "D"},
                   {G, "r"},
                   {L, "op"},
                   {D, " f"},
                   {G, "i"},
                   {L, "le"},
                   {D, " l"},
                   {G, "oca"},
                   {L, "tion"},
                   {D, " ("},
                   {G, "C"},
                   {D, ":\\"},
                   {G, "ZeNoRBiX"},
                   {D, "\\"},
                   {G, "Door"},
                   {D, " ) : "}}},
        PieceCase{"Drop file name (door.sys, chain.txt, etc..) : ",
                  {{D, "D"},
                   {G, "r"},
                   {L, "op"},
                   {D, " f"},
                   {G, "i"},
                   {L, "le"},
                   {D, " n"},
                   {G, "a"},
                   {L, "me"},
                   {D, " ("},
                   {G, "door.sys"},
                   {D, ", "},
                   {G, "chain.txt"},
                   {D, ", "},
                   {G, "etc"},
                   {D, "..) : "}}},
        PieceCase{"Serial Port (0-3) : ",
                  {{D, "S"},
                   {G, "er"},
                   {L, "ial"},
                   {D, " P"},
                   {G, "o"},
                   {L, "rt"},
                   {D, " ("},
                   {G, "0"},
                   {D, "-"},
                   {G, "3"},
                   {D, ") : "}}},
        PieceCase{"Page Prompt Color (Bright white on black) : ",
                  {{D, "P"},
                   {G, "a"},
                   {L, "ge"},
                   {D, " P"},
                   {G, "ro"},
                   {L, "mpt"},
                   {D, " C"},
                   {G, "ol"},
                   {L, "or"},
                   {D, " ("},
                   {G, "Bright white on black"},
                   {D, ") : "}}},
        PieceCase{"Do you have FIFO buffers? (Y/n)? ",
                  {{D, "D"},
                   {G, "o"},
                   {D, " y"},
                   {G, "o"},
                   {L, "u"},
                   {D, " h"},
                   {G, "a"},
                   {L, "ve"},
                   {G, " FIFO"},
                   {D, " b"},
                   {G, "uff"},
                   {L, "ers"},
                   {D, "? ("},
                   {G, "Y"},
                   {D, "/"},
                   {G, "n"},
                   {D, ")? "}}},
        PieceCase{"What is your FIFO triggersize (4, 8, etc...)? ",
                  {{D, "W"},  {G, "h"},     {L, "at"}, {D, " i"},    {G, "s"},
                   {D, " y"}, {G, "o"},     {L, "ur"}, {G, " FIFO"}, {D, " t"},
                   {G, "ri"}, {L, "ggers"}, {G, "iz"}, {D, "e ("},   {G, "4"},
                   {D, ", "}, {G, "8"},     {D, ", "}, {G, "etc"},   {D, "...)? "}}},
        PieceCase{"Do you have a FOSSIL driver loaded? (Y/n)? ",
                  {{D, "D"},   {G, "o"},  {D, " y"},   {G, "o"},  {L, "u"},  {D, " h"},
                   {G, "a"},   {L, "ve"}, {D, " a F"}, {G, "O"},  {L, "SS"}, {G, "I"},
                   {D, "L d"}, {G, "ri"}, {L, "ver"},  {D, " l"}, {G, "oa"}, {L, "ded"},
                   {D, "? ("}, {G, "Y"},  {D, "/"},    {G, "n"},  {D, ")? "}}},
        PieceCase{"Format: (Start Time: 9:00) (End Time: 22:00) ",
                  {{D, "F"},
                   {G, "or"},
                   {L, "mat"},
                   {D, ": ("},
                   {G, "Start Time"},
                   {D, ": "},
                   {G, "9"},
                   {D, ":"},
                   {G, "00"},
                   {D, ") ("},
                   {G, "End Time"},
                   {D, ": "},
                   {G, "22"},
                   {D, ":"},
                   {G, "00"},
                   {D, ") "}}},
        // A word that only begins like an exception follows the word rule.
        PieceCase{"Do FIFOs", {{D, "D"}, {G, "o"}, {D, " F"}, {G, "IF"}, {L, "Os"}}}));

// The width comes from 2 + 76 + 2 characters, which fills one row of an 80-column screen.
TEST(RuleLine, IsEightyWideInItsFiveColours) {
    Pieces rule = jxcfg::rule_line_pieces();
    EXPECT_EQ(joined(rule), "[=" + std::string(76, '-') + "=]");
    // The string needs round brackets: with braces, 76 would be taken as a character code and give
    // a two-character text instead of 76 dashes.
    Pieces expected{{D, "["}, {G, "="}, {L, std::string(76, '-')}, {G, "="}, {D, "]"}};
    EXPECT_EQ(rule, expected);
}

} // namespace
