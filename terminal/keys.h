// Decoding the bytes a terminal sends for the sysop's keys into 16-bit PC key codes
// (character in the low byte, BIOS scan code in the high byte, 0 character for keys without
// one). A pure state machine: bytes in, key codes out, no I/O and no clock. The front end
// feeds it what it reads and, when a prefix has waited KEY_ESCAPE_DELAY_MS without the rest of
// a sequence, calls key_decoder_timeout to take what has arrived as keys typed alone (a lone
// Escape, or Escape followed by a letter typed slowly).
//
// Understood: xterm, tmux/screen, rxvt and the Linux console sequences for the arrows, Home,
// End, Insert, Delete, Page Up/Down, F1-F12 and Shift-Tab (modifiers are dropped); Alt with a
// letter or digit sent as ESC + key, or as the key with bit 7 set when the terminal is not
// UTF-8; UTF-8 characters turned into their CP437 bytes. Unknown sequences are dropped whole.
#pragma once

#include <cstdint>

constexpr int KEY_ESCAPE_DELAY_MS = 100;

// PC key codes used by the kit.
enum : uint16_t {
    PC_KEY_BACKSPACE = 0x0008,
    PC_KEY_TAB = 0x0009,
    PC_KEY_ENTER = 0x000D,
    PC_KEY_ESCAPE = 0x001B,
    PC_KEY_SHIFT_TAB = 0x0F00,
    PC_KEY_F1 = 0x3B00, // F2-F10 follow at 0x3C00 ... 0x4400
    PC_KEY_F10 = 0x4400,
    PC_KEY_F11 = 0x8500,
    PC_KEY_F12 = 0x8600,
    PC_KEY_HOME = 0x4700,
    PC_KEY_UP = 0x4800,
    PC_KEY_PAGE_UP = 0x4900,
    PC_KEY_LEFT = 0x4B00,
    PC_KEY_RIGHT = 0x4D00,
    PC_KEY_END = 0x4F00,
    PC_KEY_DOWN = 0x5000,
    PC_KEY_PAGE_DOWN = 0x5100,
    PC_KEY_INSERT = 0x5200,
    PC_KEY_DELETE = 0x5300,
};

// The Alt key code of a letter (either case) or digit; 0 for other characters.
uint16_t alt_key_code(char character);

// The key that the final byte of a sequence names alone, ESC [ x or ESC O x (the arrows, Home,
// End, F1-F4 and Shift-Tab), -1 when none. The caller's keys (terminal/caller_keys) read the
// same sequences.
int key_of_final(uint8_t final);
// The key of ESC [ n ~, by n, -1 when none.
int key_of_tilde(int number);

constexpr int KEY_SEQUENCE_MAX = 16;

struct KeyDecoder {
    bool utf8 = true; // the terminal sends UTF-8 (else single bytes, bit 7 as Alt)
    uint8_t state = 0;
    uint8_t sequence[KEY_SEQUENCE_MAX] = {}; // parameter bytes of an escape sequence
    uint8_t length = 0;
    uint32_t code_point = 0;  // UTF-8 character being gathered
    uint8_t continuation = 0; // UTF-8 continuation bytes still due
};

// Up to four key codes produced by one byte or one timeout.
struct DecodedKeys {
    int codes[4];
    int count = 0;
    void add(int code) {
        if (count < 4) codes[count++] = code;
    }
};

DecodedKeys key_decoder_feed(KeyDecoder &decoder, uint8_t byte);
// Whether part of a sequence is waiting for more bytes.
bool key_decoder_waiting(const KeyDecoder &decoder);
// The waiting prefix arrived alone: ESC is the Escape key, ESC O is Alt-O, anything longer is
// dropped.
DecodedKeys key_decoder_timeout(KeyDecoder &decoder);
