// Keys for the door: the wait for the input queue's next event, the next key, one key out of a set,
// and a line of text with its echo.
// Keys reach the input queue through queue_key and queue_extended_key, which session
// supervision calls for the caller's keys (session/caller_input decodes them) and every local
// key; this file does not read the link or keyboard (the link already folds a CR LF or CR NUL
// Enter into one CR). An extended key is one event: get_answer, input_line and the door's own
// prompts never take it for a character.
#include "session/input.h"

#include <cstring>

#include "session/caller_input.h"
#include "session/door_control.h"
#include "session/output.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/clock.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"

namespace {

constexpr uint16_t LAST_ERROR_INVALID_ARGUMENT = 3;
constexpr uint8_t DELETE = 0x7F;

// The scan code of an extended key whose 0 get_key has already handed out, and the queue it
// came from (a new session's queue starts without one).
uint8_t pending_scan_code = 0;
const InputQueue *pending_queue = nullptr;

bool scan_code_pending() {
    return pending_scan_code != 0 && pending_queue == door_control.input_queue;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

QueueResult input_queue_next(InputQueue *queue, InputEvent *event, uint32_t time_limit_ms) {
    if (queue == nullptr || queue->slots == nullptr || queue->capacity < 1 || event == nullptr)
        return QueueResult::invalid_argument;
    bool limited = time_limit_ms != 0 && time_limit_ms != 0xFFFFFFFFu;
    Timer limit;
    if (limited && !input_queue_pending(queue)) limit.start(time_limit_ms);

    while (!input_queue_pending(queue)) {
        session_supervise();
        if (input_queue_pending(queue)) break;
        if (limited && limit.expired()) return QueueResult::timed_out;
        // Blocks until a key may have arrived, the limit passes or supervision is due again.
        int64_t wait_ms = supervision_idle_timeout_ms();
        if (limited && limit.remaining_ms() < wait_ms) wait_ms = limit.remaining_ms();
        wait_for_events(static_cast<int>(wait_ms));
    }
    return input_queue_take(queue, event);
}

uint16_t get_key_code(bool wait) {
    session_start();
    session_supervise();
    if (scan_code_pending()) { // get_key handed out the 0 of this key
        const uint16_t code = static_cast<uint16_t>(pending_scan_code << 8);
        pending_scan_code = 0;
        return code;
    }
    InputQueue *queue = door_control.input_queue;
    if (queue == nullptr) return 0;
    if (!wait && !input_queue_pending(queue)) return 0;
    InputEvent event{};
    if (input_queue_next(queue, &event, 0) != QueueResult::ok) return 0;
    door_control.last_input_local = event.from_remote ? 0 : 1;
    if (event.kind == INPUT_EVENT_EXTENDED_KEY) return static_cast<uint16_t>(event.character << 8);
    return event.character;
}

char get_key(bool wait) {
    if (scan_code_pending()) {
        session_start();
        session_supervise();
        const char scan_code = static_cast<char>(pending_scan_code);
        pending_scan_code = 0;
        return scan_code;
    }
    const uint16_t code = get_key_code(wait);
    if (!is_extended_key_code(code)) return static_cast<char>(code);
    pending_scan_code = static_cast<uint8_t>(code >> 8);
    pending_queue = door_control.input_queue;
    return 0;
}

char get_answer(const char *set) {
    session_start();
    if (set == nullptr) {
        door_control.last_error = LAST_ERROR_INVALID_ARGUMENT;
        return 0;
    }
    for (;;) {
        const uint16_t code = get_key_code(true);
        if (code == 0 || is_extended_key_code(code)) continue;
        char key = lower(static_cast<char>(code));
        for (const char *choice = set; *choice != '\0'; ++choice) {
            if (lower(*choice) == key) return *choice;
        }
    }
}

void input_line(char *buffer, int16_t maximum_length, uint8_t lowest, uint8_t highest) {
    session_start();
    if (buffer == nullptr || maximum_length < 1 || lowest > highest) {
        door_control.last_error = LAST_ERROR_INVALID_ARGUMENT;
        return;
    }
    int16_t length = 0;
    for (;;) {
        const uint16_t key_code = get_key_code(true);
        if (key_code == 0 || is_extended_key_code(key_code)) continue;
        auto code = static_cast<uint8_t>(key_code);
        char key = static_cast<char>(code);
        if (code == '\r' || code == '\n') {
            // Zeros from the terminator to the buffer's last byte: nothing erased stays behind
            // the text, to be stored with it.
            memset(buffer + length, 0, static_cast<size_t>(maximum_length - length) + 1);
            display_string("\n\r");
            return;
        }
        // Backspace as BS or as DEL, the way xterm-like terminals send it.
        if (code == '\b' || code == DELETE) {
            if (length > 0) {
                display_string("\b \b");
                --length;
            }
            continue;
        }
        if (code >= lowest && code <= highest && length < maximum_length) {
            put_char(key);
            buffer[length++] = key;
        }
    }
}

void clear_input_buffer() {
    session_start();
    input_queue_clear(door_control.input_queue);
    pending_scan_code = 0;
    if (door_control.bps != 0 && door_control.remote_link != nullptr) {
        // What the link discards passes the caller's key recogniser, so that the rest of a
        // sequence cut by the clear is not taken for letters.
        link_clear_inbound(door_control.remote_link, caller_input_discard);
        caller_input_cleared();
    }
    session_supervise();
}

void queue_key(char character, bool from_remote) {
    // The caller's keys are lost, not delayed, while the sysop has switched them off.
    if (from_remote && !door_control.user_keyboard_on) return;
    InputEvent event{};
    event.kind = 0;
    event.reserved = 0;
    event.from_remote = from_remote ? 1 : 0;
    event.character = static_cast<uint8_t>(character);
    input_queue_add(door_control.input_queue, event);
}

void queue_extended_key(uint8_t scan_code, bool from_remote) {
    if (from_remote && !door_control.user_keyboard_on) return;
    InputEvent event{};
    event.kind = INPUT_EVENT_EXTENDED_KEY;
    event.from_remote = from_remote ? 1 : 0;
    event.character = scan_code;
    input_queue_add(door_control.input_queue, event);
}
