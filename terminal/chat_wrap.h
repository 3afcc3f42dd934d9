// Word wrap for the sysop chat: the state of the one line both sides type on (its length and
// the word at its end) and the bytes that each key sends to both screens. Pure: it does no I/O
// and knows nothing of colours or of who is typing.
#pragma once

#include <cstdint>
#include <string>

// A line that already holds this many characters wraps at the next printable key.
constexpr int CHAT_LINE_WRAP = 75;
// Longest word that moves to the next line when the line wraps; longer words break in place.
constexpr int CHAT_WORD_MAX = 70;

struct ChatLine {
    char word[CHAT_WORD_MAX] = {};
    int word_length = 0;
    int line_length = 0;
};

// The bytes to send for one key typed in chat, with the line state updated:
// - a character of 32 or above but DEL (127): the character itself, followed by the wrap when the
// line was
//   already full (the last word erased and typed again on a new line, or a plain new line);
// - backspace (8), or DEL (127) as xterm-like terminals send Backspace: "\b \b";
// - carriage return (13), or a line feed (10) that a terminal sends alone for Enter: "\n\r";
// - any other key: nothing.
std::string chat_line_key(ChatLine &line, uint8_t key);
