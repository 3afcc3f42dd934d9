// The caller's input (see caller_input.h). One state per session; the recogniser itself is
// pure and lives in caller_keys.cpp.
#include "session/caller_input.h"

#include "session/door_control.h"
#include "session/input.h"
#include "terminal/caller_keys.h"
#include "terminal/clock.h"
#include "terminal/link.h"
#include "terminal/utf8.h"

namespace {

struct CallerInputState {
    Utf8Input utf8;          // a UTF-8 session
    Utf8KeyInput cp437_keys; // a CP437 session: UTF-8 of CP437 characters, other bytes as
                             // they come
    CallerKeyDecoder keys;
    int64_t last_byte_ms = 0; // when the recogniser last took a byte
    bool report_waiting = false;
    int report_row = 0;
    int report_column = 0;
    // The sequence under way began before the input was cleared: its keys are dropped.
    bool sequence_cleared = false;
};

CallerInputState input;

// Hands keys to the input queue; the keys of a sequence begun before a clear are dropped.
void deliver(const CallerKeys &keys) {
    int first = 0;
    if (input.sequence_cleared && keys.ends_sequence) {
        first = keys.sequence_keys;
        input.sequence_cleared = false;
    }
    for (int i = first; i < keys.count; ++i) {
        const CallerKey &key = keys.keys[i];
        switch (key.kind) {
        case CallerKey::character:
            queue_key(static_cast<char>(key.code), true);
            break;
        case CallerKey::extended:
            queue_extended_key(key.code, true);
            break;
        case CallerKey::cursor_report:
            input.report_waiting = true;
            input.report_row = key.row;
            input.report_column = key.column;
            break;
        }
    }
}

// The bytes the recogniser takes for one byte from the caller (none while a character is
// under way); returns their count.
size_t decoded(uint8_t byte, uint8_t out[UTF8_KEYS_MAX]) {
    RemoteLink *link = door_control.remote_link;
    // UTF-8 back into CP437 first; what has no CP437 form never reaches the keys.
    if (link != nullptr && link->utf8) {
        const int key_byte = utf8_input(input.utf8, byte);
        if (key_byte < 0) return 0;
        out[0] = static_cast<uint8_t>(key_byte);
        return 1;
    }
    // A CP437 session: UTF-8 of a CP437 character is that character, every other byte itself.
    return utf8_keys_feed(input.cp437_keys, byte, out);
}

// Bytes for the recogniser, delivered as keys.
void take(const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        deliver(caller_keys_feed(input.keys, bytes[i]));
}

} // namespace

void caller_input_byte(uint8_t byte) {
    uint8_t key_bytes[UTF8_KEYS_MAX];
    const size_t count = decoded(byte, key_bytes);
    take(key_bytes, count);
    // A byte held for a character under way counts as taken: its wait starts with it.
    if (count > 0 || utf8_keys_waiting(input.cp437_keys)) input.last_byte_ms = clock_ms();
}

void caller_input_discard(const uint8_t *bytes, size_t count) {
    bool fed = false;
    for (size_t i = 0; i < count; ++i) {
        uint8_t key_bytes[UTF8_KEYS_MAX];
        const size_t given = decoded(bytes[i], key_bytes);
        for (size_t k = 0; k < given; ++k)
            caller_keys_feed(input.keys, key_bytes[k]);
        fed = fed || given > 0 || utf8_keys_waiting(input.cp437_keys);
    }
    // The bytes come at once: the clock is read once, for the last one the recogniser took.
    if (fed) input.last_byte_ms = clock_ms();
}

void caller_input_cleared() {
    // The rest of a character cut by the clear arrives as stray bytes, which are dropped.
    input.utf8 = Utf8Input{};
    input.cp437_keys = Utf8KeyInput{};
    input.sequence_cleared = caller_keys_waiting(input.keys);
}

// Whether a key waits for the bytes that may follow it: an Escape, or a CP437 caller's byte
// that may begin a UTF-8 character.
bool key_waiting() {
    return caller_keys_waiting(input.keys) || utf8_keys_waiting(input.cp437_keys);
}

void caller_input_idle() {
    if (!key_waiting()) return;
    // Bytes still in the link are the rest of the sequence, however late they are taken.
    RemoteLink *link = door_control.remote_link;
    if (link != nullptr && link_input_waiting(link)) return;
    if (clock_ms() - input.last_byte_ms < CALLER_ESCAPE_DELAY_MS) return;
    // Held bytes came after anything the recogniser holds: they go to it first, as they came.
    uint8_t held[UTF8_KEYS_MAX];
    take(held, utf8_keys_flush(input.cp437_keys, held));
    if (caller_keys_waiting(input.keys)) deliver(caller_keys_timeout(input.keys));
}

int caller_input_wait_ms(int max_ms) {
    if (!key_waiting()) return max_ms;
    int64_t left = input.last_byte_ms + CALLER_ESCAPE_DELAY_MS - clock_ms();
    if (left < 1) left = 1;
    return left < max_ms ? static_cast<int>(left) : max_ms;
}

bool caller_input_take_cursor_report(int *row, int *column) {
    if (!input.report_waiting) return false;
    input.report_waiting = false;
    if (row != nullptr) *row = input.report_row;
    if (column != nullptr) *column = input.report_column;
    return true;
}

void caller_input_reset() {
    input = CallerInputState{};
}
