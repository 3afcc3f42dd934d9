// Keys for the door: the next key, one key out of a set, and a line of text with its echo.
// Keys reach the input queue through queue_key, which session supervision calls for every
// byte from the caller and every local key; this file does not read the link or keyboard (the
// link already folds a CR LF or CR NUL Enter into one CR).
#include "terminal/input.h"

#include "session/door_control.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"
#include "terminal/output.h"

namespace {

constexpr uint16_t LAST_ERROR_INVALID_ARGUMENT = 3;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

char get_key(bool wait) {
    session_start();
    session_supervise();
    InputQueue *queue = door_control.input_queue;
    if (queue == nullptr) return 0;
    if (!wait && !input_queue_pending(queue)) return 0;
    InputEvent event{};
    if (input_queue_next(queue, &event, 0) != QueueResult::ok) return 0;
    door_control.last_input_local = event.from_remote ? 0 : 1;
    return static_cast<char>(event.character);
}

char get_answer(const char *set) {
    session_start();
    if (set == nullptr) {
        door_control.last_error = LAST_ERROR_INVALID_ARGUMENT;
        return 0;
    }
    for (;;) {
        char key = lower(get_key(true));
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
        char key = get_key(true);
        auto code = static_cast<uint8_t>(key);
        if (code == '\r' || code == '\n') {
            buffer[length] = '\0';
            display_string("\n\r");
            return;
        }
        if (code == '\b') {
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
    if (door_control.bps != 0 && door_control.remote_link != nullptr)
        link_clear_inbound(door_control.remote_link);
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
