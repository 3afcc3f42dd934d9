// The printf expansion of print_formatted: a format and its values into a buffer of fixed
// size, with exactly the bytes vsnprintf gives. The conversions the door's texts use (%s, %c,
// %d, %i, %u with the l length, the - and 0 flags, a width, a precision for %s, %%) are
// expanded here directly; any other format goes to vsnprintf whole. Pure: no I/O.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Expands `format` with `values` into `buffer` (`size` bytes, at least 1), cut at size - 1
// characters and always terminated, as vsnprintf cuts. Returns false where vsnprintf reports
// an error; the buffer then holds an empty text.
bool expand_format(char *buffer, size_t size, const char *format, va_list values);
// As above, and marks which bytes of the expansion the values brought in: from_values[i] is 1
// where buffer[i] came from a conversion (its field's padding included), 0 where it is the
// format's own text; `from_values` has `size` bytes. A format that goes to vsnprintf whole is
// marked 1 throughout: which of its bytes came from where is not known then.
bool expand_format(char *buffer, uint8_t *from_values, size_t size, const char *format,
                   va_list values);
