// The terminal key decoder: a small state machine over the bytes of one keyboard.
//   GROUND   ordinary bytes; ESC starts a sequence, UTF-8 lead bytes start a character
//   ESCAPE   after ESC: "[" a control sequence, "O" a single-shift sequence, a letter or
//            digit an Alt key, ESC again a first Escape key
//   CSI      after ESC [: parameter bytes until the final byte names the key
//   CSI_LONG a control sequence too long to keep, dropped up to its final byte
//   LINUX_F  after ESC [ [: the Linux console's F1-F5 (A-E)
//   SS3      after ESC O: F1-F4, arrows, Home, End, keypad Enter
//   UTF8     continuation bytes of a UTF-8 character
#include "terminal/keys.h"

#include <cstring>

#include "terminal/cp437.h"

namespace {

enum DecoderState : uint8_t { GROUND, ESCAPE, CSI, CSI_LONG, LINUX_F, SS3, UTF8 };

// BIOS scan codes of the letter keys, a to z.
constexpr uint8_t LETTER_SCAN_CODES[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

int function_key(int number) { // 1-12
    if (number >= 1 && number <= 10) return PC_KEY_F1 + ((number - 1) << 8);
    if (number == 11) return PC_KEY_F11;
    if (number == 12) return PC_KEY_F12;
    return -1;
}

} // namespace

int key_of_final(uint8_t final) {
    switch (final) {
    case 'A':
        return PC_KEY_UP;
    case 'B':
        return PC_KEY_DOWN;
    case 'C':
        return PC_KEY_RIGHT;
    case 'D':
        return PC_KEY_LEFT;
    case 'H':
        return PC_KEY_HOME;
    case 'F':
        return PC_KEY_END;
    case 'P':
        return function_key(1);
    case 'Q':
        return function_key(2);
    case 'R':
        return function_key(3);
    case 'S':
        return function_key(4);
    case 'Z':
        return PC_KEY_SHIFT_TAB;
    default:
        return -1;
    }
}

int key_of_tilde(int number) {
    switch (number) {
    case 1:
    case 7:
        return PC_KEY_HOME;
    case 2:
        return PC_KEY_INSERT;
    case 3:
        return PC_KEY_DELETE;
    case 4:
    case 8:
        return PC_KEY_END;
    case 5:
        return PC_KEY_PAGE_UP;
    case 6:
        return PC_KEY_PAGE_DOWN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return function_key(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return function_key(number - 11);
    case 23:
    case 24:
        return function_key(number - 12);
    default:
        return -1;
    }
}

namespace {

// The first numeric parameter of a sequence; -1 when it has none.
int first_parameter(const KeyDecoder &decoder) {
    int value = -1;
    for (int i = 0; i < decoder.length; ++i) {
        uint8_t byte = decoder.sequence[i];
        if (byte < '0' || byte > '9') break;
        value = (value < 0 ? 0 : value * 10) + (byte - '0');
        if (value > 999) return -1;
    }
    return value;
}

int key_of_sequence(const KeyDecoder &decoder, uint8_t final) {
    // Private sequences (mouse reports and the like) start with < = > ?.
    if (decoder.length > 0 && decoder.sequence[0] >= '<' && decoder.sequence[0] <= '?') return -1;
    if (final == '~') return key_of_tilde(first_parameter(decoder));
    return key_of_final(final);
}

// A byte in ground state that is not the start of a sequence.
void ground_byte(KeyDecoder &decoder, uint8_t byte, DecodedKeys &keys) {
    if (byte == 0x7F || byte == 0x08) {
        keys.add(PC_KEY_BACKSPACE);
    } else if (byte == 0) {
        // Ctrl-Space: a key without a PC meaning; a 0 character would read as an extended key.
    } else if (byte < 0x80) {
        keys.add(byte);
    } else if (decoder.utf8) {
        if (byte >= 0xC2 && byte <= 0xDF) {
            decoder.code_point = byte & 0x1F;
            decoder.continuation = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            decoder.code_point = byte & 0x0F;
            decoder.continuation = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            decoder.code_point = byte & 0x07;
            decoder.continuation = 3;
        } else {
            return; // a stray continuation or invalid byte
        }
        decoder.state = UTF8;
    } else {
        char plain = static_cast<char>(byte & 0x7F);
        uint16_t alt = alt_key_code(plain);
        if (alt != 0) {
            keys.add(alt);
        } else {
            int cp437 = unicode_to_cp437(byte); // Latin-1 byte as its character
            if (cp437 > 0) keys.add(cp437);
        }
    }
}

} // namespace

uint16_t alt_key_code(char character) {
    if (character >= 'a' && character <= 'z') return LETTER_SCAN_CODES[character - 'a'] << 8;
    if (character >= 'A' && character <= 'Z') return LETTER_SCAN_CODES[character - 'A'] << 8;
    if (character >= '1' && character <= '9')
        return static_cast<uint16_t>((0x78 + character - '1') << 8);
    if (character == '0') return 0x8100;
    return 0;
}

DecodedKeys key_decoder_feed(KeyDecoder &decoder, uint8_t byte) {
    DecodedKeys keys;
    switch (decoder.state) {
    case GROUND:
        if (byte == 0x1B)
            decoder.state = ESCAPE;
        else
            ground_byte(decoder, byte, keys);
        break;

    case ESCAPE:
        decoder.length = 0;
        if (byte == '[') {
            decoder.state = CSI;
        } else if (byte == 'O') {
            decoder.state = SS3;
        } else if (byte == 0x1B) {
            keys.add(PC_KEY_ESCAPE); // the first of two Escapes; the second may start a sequence
        } else if (alt_key_code(static_cast<char>(byte)) != 0) {
            keys.add(alt_key_code(static_cast<char>(byte)));
            decoder.state = GROUND;
        } else {
            keys.add(PC_KEY_ESCAPE);
            decoder.state = GROUND;
            DecodedKeys more = key_decoder_feed(decoder, byte);
            for (int i = 0; i < more.count; ++i)
                keys.add(more.codes[i]);
        }
        break;

    case CSI:
    case CSI_LONG:
        if (decoder.state == CSI && decoder.length == 0 && byte == '[') {
            decoder.state = LINUX_F;
        } else if (byte >= 0x20 && byte <= 0x3F) { // parameters and intermediates
            if (decoder.length < KEY_SEQUENCE_MAX)
                decoder.sequence[decoder.length++] = byte;
            else
                decoder.state = CSI_LONG;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            int key = decoder.state == CSI ? key_of_sequence(decoder, byte) : -1;
            if (key >= 0) keys.add(key);
            decoder.state = GROUND;
        } else {
            // Not part of any sequence: the sequence is dropped and the byte stands alone.
            decoder.state = GROUND;
            keys = key_decoder_feed(decoder, byte);
        }
        break;

    case LINUX_F:
        decoder.state = GROUND;
        if (byte >= 'A' && byte <= 'E') keys.add(function_key(byte - 'A' + 1));
        break;

    case SS3:
        if ((byte >= '0' && byte <= '9') || byte == ';') { // modifier parameters
            if (decoder.length < KEY_SEQUENCE_MAX) ++decoder.length;
            break;
        }
        decoder.state = GROUND;
        if (byte == 'M') {
            keys.add(PC_KEY_ENTER);
        } else {
            int key = byte != 'Z' ? key_of_final(byte) : -1;
            if (key >= 0) {
                keys.add(key);
            } else if (decoder.length == 0) {
                // No key sequence goes on like this: ESC O was Alt-O, and the byte is the
                // next key (perhaps the start of another sequence).
                keys.add(alt_key_code('O'));
                DecodedKeys more = key_decoder_feed(decoder, byte);
                for (int i = 0; i < more.count; ++i)
                    keys.add(more.codes[i]);
            }
        }
        break;

    case UTF8:
        if ((byte & 0xC0) != 0x80) { // broken character: dropped, the byte starts afresh
            decoder.state = GROUND;
            keys = key_decoder_feed(decoder, byte);
            break;
        }
        decoder.code_point = (decoder.code_point << 6) | (byte & 0x3F);
        if (--decoder.continuation == 0) {
            decoder.state = GROUND;
            int cp437 = unicode_to_cp437(decoder.code_point);
            if (cp437 >= 32) keys.add(cp437);
        }
        break;

    default:
        decoder.state = GROUND;
    }
    return keys;
}

bool key_decoder_waiting(const KeyDecoder &decoder) {
    return decoder.state != GROUND;
}

DecodedKeys key_decoder_timeout(KeyDecoder &decoder) {
    DecodedKeys keys;
    if (decoder.state == ESCAPE) keys.add(PC_KEY_ESCAPE);
    if (decoder.state == SS3 && decoder.length == 0) keys.add(alt_key_code('O'));
    decoder.state = GROUND;
    decoder.length = 0;
    decoder.continuation = 0;
    return keys;
}
