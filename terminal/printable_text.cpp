// Control bytes left out of outside texts; see printable_text.h.
#include "terminal/printable_text.h"

std::string without_control_bytes(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (!is_control_byte(static_cast<unsigned char>(c))) kept += c;
    return kept;
}
