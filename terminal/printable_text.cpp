// Control bytes left out of outside texts; see printable_text.h.
#include "terminal/printable_text.h"

std::string without_control_bytes(std::string_view text) {
    std::string kept(text.size(), '\0');
    size_t count = 0;
    for (char c : text)
        if (!is_control_byte(static_cast<unsigned char>(c))) kept[count++] = c;
    kept.resize(count);
    return kept;
}
