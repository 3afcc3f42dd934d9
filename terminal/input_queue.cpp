// The input queue: a ring of key events shared by the caller's keys and the sysop's. The ring
// is empty when both indices are equal and full when one more add would make them equal, so
// it holds capacity - 1 events. The ring never waits: session supervision fills it, and the
// session's input calls wait for it (input_queue_next in session/input.h).
#include "terminal/input_queue.h"

#include <cstdint>
#include <new>

#include "terminal/clock.h"

QueueResult input_queue_create(int capacity, InputQueue **queue) {
    if (queue == nullptr || capacity < 1 || capacity > INT16_MAX)
        return QueueResult::invalid_argument;
    auto *created = new (std::nothrow) InputQueue{};
    if (created == nullptr) return QueueResult::out_of_memory;
    created->slots = new (std::nothrow) InputEvent[capacity]();
    if (created->slots == nullptr) {
        delete created;
        return QueueResult::out_of_memory;
    }
    created->capacity = static_cast<int16_t>(capacity);
    created->write_index = 0;
    created->read_index = 0;
    created->last_activity = clock_seconds();
    *queue = created;
    return QueueResult::ok;
}

void input_queue_destroy(InputQueue *queue) {
    if (queue == nullptr) return;
    delete[] queue->slots;
    delete queue;
}

bool input_queue_pending(const InputQueue *queue) {
    return queue != nullptr && queue->read_index != queue->write_index;
}

int input_queue_room(const InputQueue *queue) {
    if (queue == nullptr || queue->slots == nullptr || queue->capacity < 1) return 0;
    const int used = (queue->write_index - queue->read_index + queue->capacity) % queue->capacity;
    return queue->capacity - 1 - used;
}

QueueResult input_queue_add(InputQueue *queue, const InputEvent &event) {
    if (queue == nullptr || queue->slots == nullptr || queue->capacity < 1)
        return QueueResult::invalid_argument;
    // Activity counts even when the event is then dropped: someone is typing.
    queue->last_activity = clock_seconds();
    uint16_t next = static_cast<uint16_t>((queue->write_index + 1) % queue->capacity);
    if (next == queue->read_index) return QueueResult::full;
    queue->slots[queue->write_index] = event;
    queue->write_index = next;
    return QueueResult::ok;
}

QueueResult input_queue_take(InputQueue *queue, InputEvent *event) {
    if (queue == nullptr || queue->slots == nullptr || queue->capacity < 1 || event == nullptr)
        return QueueResult::invalid_argument;
    if (!input_queue_pending(queue)) return QueueResult::timed_out;
    *event = queue->slots[queue->read_index];
    queue->read_index = static_cast<uint16_t>((queue->read_index + 1) % queue->capacity);
    return QueueResult::ok;
}

void input_queue_clear(InputQueue *queue) {
    if (queue == nullptr) return;
    queue->read_index = queue->write_index;
}

int64_t input_queue_last_activity(const InputQueue *queue) {
    return queue != nullptr ? queue->last_activity : 0;
}

void input_queue_touch(InputQueue *queue) {
    if (queue != nullptr) queue->last_activity = clock_seconds();
}
