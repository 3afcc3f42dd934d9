// The Enter filter (see enter_filter.h).
#include "terminal/enter_filter.h"

size_t enter_filter(EnterFilter &filter, const uint8_t *in, size_t count, uint8_t *out) {
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = in[i];
        if (filter.after_cr && (byte == '\n' || byte == 0)) {
            // One CR swallows one byte at most, so CR LF LF comes out as CR LF.
            filter.after_cr = false;
            continue;
        }
        filter.after_cr = byte == '\r';
        // written never exceeds i, so filtering in place overwrites only bytes already read.
        out[written++] = byte;
    }
    return written;
}
