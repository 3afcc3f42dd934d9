// Texts from outside the door (drop files, data files another node or program wrote) made safe
// to show to a caller or to write to the log: the control bytes 0x00-0x1F and 0x7F are left
// out, so that none reaches a terminal raw; code page 437 bytes 0x80-0xFF stay. Pure.
#pragma once

#include <string>
#include <string_view>

// Whether a byte is one that a text from outside never keeps.
inline bool is_control_byte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// The text without its control bytes.
std::string without_control_bytes(std::string_view text);
