// Enter from any terminal: a caller's terminal or BBS sends Enter as CR, CR LF, CR NUL or a lone
// LF. The filter drops a LF or NUL that arrives right after a CR, so that one Enter reaches the
// caller's input as one key and never answers two prompts; a lone LF passes. The state is kept
// between calls, since the two bytes of one Enter may arrive in different reads. Pure byte work.
#pragma once

#include <cstddef>
#include <cstdint>

struct EnterFilter {
    bool after_cr = false; // the last byte passed was CR
};

// Filters `count` received bytes into `out` (room for `count` bytes; it may be `in` itself) and
// returns how many bytes were written.
size_t enter_filter(EnterFilter &filter, const uint8_t *in, size_t count, uint8_t *out);
