// The caller's input (see caller_input.h). One state per session; the recogniser itself is
// pure and lives in caller_keys.cpp.
#include "terminal/caller_input.h"

#include "session/clock.h"
#include "session/door_control.h"
#include "terminal/caller_keys.h"
#include "terminal/input.h"
#include "terminal/link.h"
#include "terminal/utf8.h"

namespace {

struct CallerInputState {
    Utf8Input utf8;
    CallerKeyDecoder keys;
    int64_t last_byte_ms = 0; // when the recogniser last took a byte
    bool report_waiting = false;
    int report_row = 0;
    int report_column = 0;
};

CallerInputState input;

void deliver(const CallerKeys &keys) {
    for (int i = 0; i < keys.count; ++i) {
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

} // namespace

void caller_input_byte(uint8_t byte) {
    RemoteLink *link = door_control.remote_link;
    if (link != nullptr && link->utf8) {
        // UTF-8 back into CP437 first; what has no CP437 form never reaches the keys.
        const int cp437 = utf8_input(input.utf8, byte);
        if (cp437 < 0) return;
        byte = static_cast<uint8_t>(cp437);
    }
    deliver(caller_keys_feed(input.keys, byte));
    input.last_byte_ms = clock_ms();
}

void caller_input_idle() {
    if (!caller_keys_waiting(input.keys)) return;
    // Bytes still in the link are the rest of the sequence, however late they are taken.
    RemoteLink *link = door_control.remote_link;
    if (link != nullptr && link_input_waiting(link)) return;
    if (clock_ms() - input.last_byte_ms < CALLER_ESCAPE_DELAY_MS) return;
    deliver(caller_keys_timeout(input.keys));
}

int caller_input_wait_ms(int max_ms) {
    if (!caller_keys_waiting(input.keys)) return max_ms;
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
