// Keys for the door: the next key, one key out of a set, a line of text.
#pragma once

#include <cstdint>

#include "terminal/input_queue.h"

// get_key hands an extended key (a key without a character, from either side: arrows, function
// keys, the caller's cursor keys) out as 0 followed by its scan code, the way the PC keyboard
// did. get_key_code gives the whole key at once: a character (1-255) as itself, an extended
// key as its scan code times 256, 0 when none is there (or a NUL was typed).
char get_key(bool wait);
uint16_t get_key_code(bool wait);
constexpr bool is_extended_key_code(uint16_t code) {
    return code > 0xFF;
}
char get_answer(const char *set);
// A line of at most maximum_length characters into `buffer`, which holds maximum_length + 1
// bytes: the text, then zeros to the end, so that no erased character stays in it.
void input_line(char *buffer, int16_t maximum_length, uint8_t lowest, uint8_t highest);
void clear_input_buffer();
void queue_key(char character, bool from_remote);
// Queues an extended key as one event, so that it never reads as characters.
void queue_extended_key(uint8_t scan_code, bool from_remote);

// The next event of the queue, running supervision (which fills it) and waiting for events
// while it is empty. time_limit_ms: 0 or 0xFFFFFFFF means no limit; timed_out when the limit
// passes first.
QueueResult input_queue_next(InputQueue *queue, InputEvent *event, uint32_t time_limit_ms);
