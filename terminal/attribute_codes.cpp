// Minimal colour-change sequences for ANSI and AVATAR terminals. ANSI attributes can only be
// switched off all at once (parameter 0), so losing bright or flashing forces a full
// sequence that restates both colours; otherwise only what differs is sent.
#include "terminal/attribute_codes.h"

namespace {

// ANSI colour numbers for PC attribute colours 0-7.
const int ansi_colour_numbers[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t BRIGHT = 0x08;
constexpr uint8_t FLASHING = 0x80;

int foreground(unsigned attribute) {
    return attribute & 0x07;
}
int background(unsigned attribute) {
    return (attribute >> 4) & 0x07;
}

} // namespace

std::string ansi_attribute_codes(uint16_t current, uint8_t next) {
    bool known = current != ATTRIBUTE_UNKNOWN;
    // At most "ESC[0;5;1;37;40m": built in place, it fits a short string without allocation.
    char sequence[16];
    size_t length = 2;
    auto add = [&sequence, &length](int value) {
        if (length > 2) sequence[length++] = ';';
        if (value >= 10) sequence[length++] = static_cast<char>('0' + value / 10);
        sequence[length++] = static_cast<char>('0' + value % 10);
    };

    if (!known || ((current & FLASHING) && !(next & FLASHING)) ||
        ((current & BRIGHT) && !(next & BRIGHT))) {
        known = false;
        add(0);
        if (next & FLASHING) add(5);
        if (next & BRIGHT) add(1);
    } else {
        if ((next & FLASHING) && !(current & FLASHING)) add(5);
        if ((next & BRIGHT) && !(current & BRIGHT)) add(1);
    }
    if (!known || foreground(next) != foreground(current))
        add(30 + ansi_colour_numbers[foreground(next)]);
    if (!known || background(next) != background(current))
        add(40 + ansi_colour_numbers[background(next)]);

    if (length == 2) return std::string();
    sequence[0] = '\x1b';
    sequence[1] = '[';
    sequence[length++] = 'm';
    return std::string(sequence, length);
}

std::string avatar_attribute_codes(uint16_t current, uint8_t next) {
    if (current == next) return std::string();
    return std::string{'\x16', '\x01', static_cast<char>(next)};
}
