// Conversions and escapes of published texts; see published_text.h.
#include "results_program/published_text.h"

#include <cstdio>

#include "terminal/cp437.h"
#include "terminal/printable_text.h"
#include "terminal/utf8.h"

// Stored text goes through two steps: a CP437 converter drops the control bytes and changes the
// character set, then an escaper quotes the result for one format. The escapers copy bytes above
// 0x7F unchanged, so they must be given UTF-8, not raw CP437.
std::string cp437_as_utf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test
        // below.
        const auto byte = static_cast<unsigned char>(c);
        if (is_control_byte(byte)) continue;
        if (byte < 0x80)
            out += c;
        else
            append_utf8(cp437_to_unicode(byte), out);
    }
    return out;
}

std::string cp437_as_ascii(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_control_byte(byte)) continue;
        out += static_cast<char>(cp437_ascii_stand_in(byte));
    }
    return out;
}

std::string html_escaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        // Each input character is replaced once in a single pass, so the ampersand of an added
        // entity is not escaped again: a<b gives a&lt;b.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // The texts come without control bytes; any other caller's text still stays valid.
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string csv_field(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        // The quote is added here and again below, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}
