// The input queue: one ring of key events from the caller and the local keyboard.
#pragma once

#include <cstdint>

// InputEvent::kind.
enum : uint8_t {
    INPUT_EVENT_KEY = 0,         // a key with a character
    INPUT_EVENT_EXTENDED_KEY = 1 // a key without one (arrows, function keys): its scan code
};

struct InputEvent {
    uint8_t kind;        // INPUT_EVENT_KEY or INPUT_EVENT_EXTENDED_KEY
    uint8_t reserved;    // always 0
    uint8_t from_remote; // non-zero: from the caller
    uint8_t character;   // the character, or the extended key's scan code
};

struct InputQueue {
    InputEvent *slots;
    int16_t capacity;
    uint16_t write_index;
    uint16_t read_index;
    int64_t last_activity; // clock_seconds() of the last key
};

enum class QueueResult { ok, full, timed_out, out_of_memory, invalid_argument };

QueueResult input_queue_create(int capacity, InputQueue **queue);
void input_queue_destroy(InputQueue *queue);
bool input_queue_pending(const InputQueue *queue);
// Events that can still be added before the queue is full.
int input_queue_room(const InputQueue *queue);
QueueResult input_queue_add(InputQueue *queue, const InputEvent &event);
// Takes the oldest event without waiting: ok, or timed_out when the ring is empty.
QueueResult input_queue_take(InputQueue *queue, InputEvent *event);
void input_queue_clear(InputQueue *queue);
int64_t input_queue_last_activity(const InputQueue *queue);
void input_queue_touch(InputQueue *queue);
