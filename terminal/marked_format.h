// printf-style expansion that also tells which bytes the values brought in, for a text whose
// format is the program's own but whose values came from outside.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Expands `format` with `values` into `buffer` (`size` bytes, at least 1) exactly as vsnprintf
// does, cut at size - 1 characters and always terminated, and marks each stored byte in
// `from_values` (`size` bytes): 0 where it is the format's own text, 1 where a conversion (its
// field's padding included) brought it in. A format with a conversion this walk does not take
// apart goes to vsnprintf whole and is marked 1 throughout. Returns false where vsnprintf
// reports an error; the buffer then holds an empty text.
bool format_marked(char *buffer, uint8_t *from_values, size_t size, const char *format,
                   va_list values);
