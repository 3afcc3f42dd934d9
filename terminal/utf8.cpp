// UTF-8 to and from the caller (see utf8.h). The output side's states:
//   TEXT            glyph bytes are translated, control bytes pass
//   ESCAPE          after ESC: "[" begins a control sequence, any other byte ends a two-byte one
//   CSI             parameters pass until the final byte
//   AVATAR_COMMAND  after Ctrl-V: the command byte decides how many argument bytes pass
//   AVATAR_ARGUMENTS the arguments of an AVATAR command, passed unchanged
//   REPEAT_BYTE, REPEAT_COUNT             Ctrl-Y character count
//   PATTERN_LENGTH, PATTERN_BYTES, PATTERN_COUNT  Ctrl-V Ctrl-Y length pattern count
#include "terminal/utf8.h"

#include "terminal/byte_runs.h"
#include "terminal/cp437.h"

namespace {

enum OutputState : uint8_t {
    TEXT,
    ESCAPE,
    CSI,
    AVATAR_COMMAND,
    AVATAR_ARGUMENTS,
    REPEAT_BYTE,
    REPEAT_COUNT,
    PATTERN_LENGTH,
    PATTERN_BYTES,
    PATTERN_COUNT
};

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t AVATAR_PREFIX = 0x16; // Ctrl-V
constexpr uint8_t AVATAR_REPEAT = 0x19; // Ctrl-Y

// Argument bytes of the AVATAR/0+ commands after Ctrl-V; the others take none.
int avatar_arguments(uint8_t command) {
    switch (command) {
    case 0x01: // attribute
        return 1;
    case 0x08: // cursor position
        return 2;
    case 0x0A: // scroll up
    case 0x0B: // scroll down
        return 5;
    case 0x0C: // clear area
        return 3;
    case 0x0D: // fill area
        return 4;
    default:
        return 0;
    }
}

// The UTF-8 bytes of every byte, made once.
struct GlyphTable {
    char bytes[256][3];
    uint8_t length[256];
    GlyphTable() {
        for (int b = 0; b < 256; ++b) {
            std::string form;
            if (b < 0x20)
                form = std::string(1, static_cast<char>(b));
            else if (b == 0xFF)
                append_utf8(0x00A0, form); // the no-break blank
            else
                append_utf8(cp437_to_unicode(static_cast<uint8_t>(b)), form);
            length[b] = static_cast<uint8_t>(form.size());
            for (size_t i = 0; i < form.size(); ++i)
                bytes[b][i] = form[i];
        }
    }
};

const GlyphTable &glyphs() {
    static const GlyphTable table;
    return table;
}

void append_glyph(uint8_t byte, std::string &out) {
    const GlyphTable &t = glyphs();
    out.append(t.bytes[byte], t.length[byte]);
}

void text_byte(Utf8Output &s, uint8_t byte, std::string &out) {
    switch (byte) {
    case ESC:
        out += static_cast<char>(byte);
        s.state = ESCAPE;
        break;
    case AVATAR_PREFIX: // held until the command byte shows whether it is a repeat
        s.state = AVATAR_COMMAND;
        break;
    case AVATAR_REPEAT:
        s.state = REPEAT_BYTE;
        break;
    default:
        append_glyph(byte, out);
        break;
    }
}

// The bytes that begin a sequence in text; with 0x7F and above they end a run of bytes that
// text_byte sends as they are (ASCII letters, digits and signs, and the other control bytes).
constexpr uint8_t SEQUENCE_STARTS[] = {ESC, AVATAR_PREFIX, AVATAR_REPEAT};

} // namespace

void append_utf8(char32_t c, std::string &out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool utf8_output_unchanged(const Utf8Output &s, const uint8_t *bytes, size_t count) {
    return s.state == TEXT && plain_run_length(bytes, count, 0x7F, SEQUENCE_STARTS) == count;
}

void utf8_output(Utf8Output &s, const uint8_t *bytes, size_t count, std::string &out) {
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (s.state) {
        case TEXT:
            // Plain text and line ends are most of what a door sends: a run of them at once.
            if (const size_t run = plain_run_length(bytes + i, count - i, 0x7F, SEQUENCE_STARTS)) {
                out.append(reinterpret_cast<const char *>(bytes + i), run);
                i += run - 1;
            } else {
                text_byte(s, byte, out);
            }
            break;
        case ESCAPE:
            out += static_cast<char>(byte);
            s.state = byte == '[' ? CSI : TEXT;
            break;
        case CSI:
            if (byte >= 0x80 || byte == ESC) { // not part of a sequence: it ends here
                s.state = TEXT;
                text_byte(s, byte, out);
            } else {
                out += static_cast<char>(byte);
                if (byte >= 0x40 && byte <= 0x7E) s.state = TEXT;
            }
            break;
        case AVATAR_COMMAND:
            if (byte == AVATAR_REPEAT) {
                s.state = PATTERN_LENGTH;
                break;
            }
            out += static_cast<char>(AVATAR_PREFIX);
            out += static_cast<char>(byte);
            s.remaining = static_cast<uint8_t>(avatar_arguments(byte));
            s.state = s.remaining > 0 ? AVATAR_ARGUMENTS : TEXT;
            break;
        case AVATAR_ARGUMENTS:
            out += static_cast<char>(byte);
            if (--s.remaining == 0) s.state = TEXT;
            break;
        case REPEAT_BYTE:
            s.repeat_byte = byte;
            s.state = REPEAT_COUNT;
            break;
        case REPEAT_COUNT:
            for (int n = 0; n < byte; ++n)
                append_glyph(s.repeat_byte, out);
            s.state = TEXT;
            break;
        case PATTERN_LENGTH:
            s.pattern_length = byte;
            s.pattern_have = 0;
            s.state = byte > 0 ? PATTERN_BYTES : PATTERN_COUNT;
            break;
        case PATTERN_BYTES:
            s.pattern[s.pattern_have++] = byte;
            if (s.pattern_have >= s.pattern_length) s.state = PATTERN_COUNT;
            break;
        case PATTERN_COUNT:
            for (int n = 0; n < byte; ++n)
                for (int k = 0; k < s.pattern_length; ++k)
                    append_glyph(s.pattern[k], out);
            s.state = TEXT;
            break;
        default:
            s.state = TEXT;
            break;
        }
    }
}

int utf8_input(Utf8Input &s, uint8_t byte) {
    if (s.continuation > 0) {
        if ((byte & 0xC0) == 0x80) {
            s.code_point = (s.code_point << 6) | (byte & 0x3F);
            if (--s.continuation > 0) return -1;
            const uint32_t c = s.code_point;
            if (c < s.minimum || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return -1;
            const int cp437 = unicode_to_cp437(c);
            return cp437 >= 0x80 ? cp437 : -1; // control glyphs are never typed
        }
        s.continuation = 0; // cut short: dropped, and the byte starts afresh
    }
    if (byte < 0x80) return byte;
    if (byte >= 0xC2 && byte <= 0xDF) {
        s.code_point = byte & 0x1F;
        s.continuation = 1;
        s.minimum = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        s.code_point = byte & 0x0F;
        s.continuation = 2;
        s.minimum = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        s.code_point = byte & 0x07;
        s.continuation = 3;
        s.minimum = 0x10000;
    }
    return -1; // a lead byte waits for its continuation; stray and invalid bytes are dropped
}

bool utf8_keys_waiting(const Utf8KeyInput &s) {
    return s.held_count > 0;
}

size_t utf8_keys_flush(Utf8KeyInput &s, uint8_t out[UTF8_KEYS_MAX]) {
    const size_t count = s.held_count;
    for (size_t i = 0; i < count; ++i)
        out[i] = s.held[i];
    s = Utf8KeyInput{};
    return count;
}

size_t utf8_keys_feed(Utf8KeyInput &s, uint8_t byte, uint8_t out[UTF8_KEYS_MAX]) {
    size_t given = 0;
    if (s.held_count > 0) {
        if ((byte & 0xC0) == 0x80) {
            s.held[s.held_count++] = byte;
            const int cp437 = utf8_input(s.decoder, byte);
            if (s.decoder.continuation > 0) return 0; // more of the character is due
            if (cp437 >= 0) {
                out[0] = static_cast<uint8_t>(cp437);
                s = Utf8KeyInput{};
                return 1;
            }
            return utf8_keys_flush(s, out); // no character CP437 has: the bytes as they came
        }
        given = utf8_keys_flush(s, out); // cut short: the lead as it came, then this byte
    }
    if (byte >= 0xC2 && byte <= 0xF4) {
        s.held[0] = byte;
        s.held_count = 1;
        utf8_input(s.decoder, byte);
        return given;
    }
    out[given++] = byte;
    return given;
}
