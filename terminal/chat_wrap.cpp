// Word wrap for the sysop chat's shared line. The line and word lengths only count what this
// state has seen, so a word that already moved to a new line is not moved again.
#include "terminal/chat_wrap.h"

namespace {

std::string printable_key(ChatLine &line, uint8_t key) {
    std::string bytes(1, static_cast<char>(key));
    if (key == ' ') {
        line.word_length = 0;
    } else if (line.word_length < CHAT_WORD_MAX) {
        line.word[line.word_length++] = static_cast<char>(key);
    }
    if (line.line_length < CHAT_LINE_WRAP) {
        ++line.line_length;
        return bytes;
    }
    if (line.word_length > 0 && line.word_length < CHAT_WORD_MAX) {
        // Erase the word where it stands and type it again at the start of a new line.
        bytes.append(line.word_length, '\b');
        bytes.append(line.word_length, ' ');
        bytes += "\n\r";
        bytes.append(line.word, line.word_length);
        line.line_length = line.word_length;
    } else {
        bytes += "\n\r";
        line.line_length = 0;
    }
    line.word_length = 0;
    return bytes;
}

} // namespace

std::string chat_line_key(ChatLine &line, uint8_t key) {
    if (key >= 32 && key != 127) return printable_key(line, key);
    switch (key) {
    case 8:
    case 127: // Backspace as DEL, the way xterm-like terminals send it
        if (line.word_length > 0) --line.word_length;
        if (line.line_length > 0) --line.line_length;
        return "\b \b";
    case 13:
    case 10: // a terminal whose Enter is a lone line feed (the link folds CR LF into CR)
        line.word_length = 0;
        line.line_length = 0;
        return "\n\r";
    default:
        return std::string();
    }
}
