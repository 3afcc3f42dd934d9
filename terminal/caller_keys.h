// The caller's keys: recognises the control sequences that a caller's terminal sends for its
// cursor, editing and function keys (ANSI/VT: CSI "ESC [" parameters and a final byte, SS3
// "ESC O" and one byte, the Linux console's "ESC [ [" F1-F5) and turns each into one extended
// key (its PC scan code), never into characters. Everything else is a character. A pure state
// machine: bytes in, keys out, no I/O and no clock; the state is kept between calls, so a
// sequence split anywhere across reads reads the same as one in a single read.
//
// A lone Escape is told from the start of a sequence by what follows: a byte that is neither
// "[" nor "O" makes the Escape a key (27) of its own, and the caller's input calls
// caller_keys_timeout when nothing has followed within CALLER_ESCAPE_DELAY_MS. Sequences that
// name no key (a mouse report, an unknown final byte, one with too many parameters) are
// dropped whole; a byte that cannot be part of a sequence (a control, DEL, a byte above 0x7E)
// ends it, the sequence is dropped and the byte counts on its own. A cut or endless sequence
// never stores more than CALLER_SEQUENCE_MAX bytes.
//
// A cursor-position report (ESC [ row ; column R) is handed out as such, for the start-up
// probe of the caller's character set; it is no key.
#pragma once

#include <cstdint>

constexpr int CALLER_ESCAPE_DELAY_MS = 200;
constexpr int CALLER_SEQUENCE_MAX = 16; // parameter bytes kept; a longer sequence is dropped

struct CallerKey {
    enum Kind : uint8_t {
        character,    // `code` is the byte
        extended,     // `code` is the PC scan code of a key without character
        cursor_report // `row` and `column` as the terminal reported them
    };
    Kind kind = character;
    uint8_t code = 0;
    uint16_t row = 0;
    uint16_t column = 0;
};

// What one byte (or one timeout) gave: at most two keys (a lone Escape and the byte after it).
// When the byte ended a sequence that was under way before it (completed, cut short or dropped),
// `ends_sequence` says so and the first `sequence_keys` keys are that sequence's.
struct CallerKeys {
    CallerKey keys[2];
    int count = 0;
    bool ends_sequence = false;
    int sequence_keys = 0;
    void add(const CallerKey &key) {
        if (count < 2) keys[count++] = key;
    }
};

struct CallerKeyDecoder {
    uint8_t state = 0;
    uint8_t parameters[CALLER_SEQUENCE_MAX] = {}; // parameter and intermediate bytes
    uint8_t length = 0;
};

CallerKeys caller_keys_feed(CallerKeyDecoder &decoder, uint8_t byte);
// Whether part of a sequence is waiting for more bytes.
bool caller_keys_waiting(const CallerKeyDecoder &decoder);
// Nothing more came: a waiting Escape is the Escape key, a cut sequence is dropped.
CallerKeys caller_keys_timeout(CallerKeyDecoder &decoder);
