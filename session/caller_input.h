// The caller's input on its way from the link into the input queue: for a UTF-8 caller the
// characters are turned back into CP437 (terminal/utf8), and for a CP437 caller UTF-8 of a
// CP437 character too (other bytes as they come; a byte that may begin one waits as an Escape
// does); then the key recogniser of terminal/caller_keys turns cursor, editing and function
// keys into extended keys, and a lone Escape becomes a key once CALLER_ESCAPE_DELAY_MS have
// passed without the rest of a sequence. Session supervision hands over every received byte
// and then lets the delay be checked.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte from the caller, as the link delivers it.
void caller_input_byte(uint8_t byte);
// After supervision has taken what the link holds: an Escape that waited long enough alone is
// the Escape key, a cut sequence is dropped.
void caller_input_idle();
// How long a wait may last (at most `max_ms`) so that a waiting Escape is not held up.
int caller_input_wait_ms(int max_ms);
// The last cursor-position report the caller's terminal sent, taken once; false when none came
// since the last call.
bool caller_input_take_cursor_report(int *row, int *column);
// A new session starts with nothing waiting.
void caller_input_reset();
// Clearing the input: the bytes it discards (the link hands them over as it throws them away)
// pass the recogniser, so that it knows where a sequence stands, and give no keys; then
// caller_input_cleared marks the clear. A sequence under way at the clear was typed before it:
// its rest, arriving afterwards, gives no key either, and never letters. A character cut in two
// by the clear is dropped.
void caller_input_discard(const uint8_t *bytes, size_t count);
void caller_input_cleared();
