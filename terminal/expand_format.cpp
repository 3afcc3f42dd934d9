// The printf expansion of print_formatted. The door prints a few hundred short texts a screen,
// most with one or two plain %s, %c or %d conversions; vsnprintf sets up a whole stream for
// each of them. The conversions below are written here, byte for byte as vsnprintf writes
// them; at the first one that is not, the whole format goes to vsnprintf instead (from a copy
// of the values taken before any was read), so that every format gives vsnprintf's bytes.
#include "terminal/expand_format.h"

#include <cstdio>
#include <cstring>

namespace {

// Field widths and precisions beyond this go to vsnprintf, which knows their limits.
constexpr unsigned long LARGEST_FIELD = 100000;

// The expansion being written: bytes beyond the cut are counted, never stored. With marks, each
// stored byte is marked as the format's own or as a value's.
class Expansion {
  public:
    Expansion(char *buffer, uint8_t *marks, size_t size)
        : buffer_(buffer), marks_(marks), limit_(size - 1) {}

    void put(const char *bytes, size_t count) {
        if (used_ < limit_) {
            memcpy(buffer_ + used_, bytes, count < room() ? count : room());
            mark(count);
        }
        used_ += count;
    }
    void pad(char filler, size_t count) {
        if (used_ < limit_) {
            memset(buffer_ + used_, filler, count < room() ? count : room());
            mark(count);
        }
        used_ += count;
    }
    void finish() {
        const size_t end = used_ < limit_ ? used_ : limit_;
        buffer_[end] = '\0';
        if (marks_ != nullptr) marks_[end] = 0;
    }
    // What is put from now on comes from a value (true) or from the format (false).
    void from_value(bool on) { value_ = on; }

  private:
    size_t room() const { return limit_ - used_; }
    void mark(size_t count) {
        if (marks_ != nullptr)
            memset(marks_ + used_, value_ ? 1 : 0, count < room() ? count : room());
    }

    char *buffer_;
    uint8_t *marks_;
    size_t limit_;
    size_t used_ = 0;
    bool value_ = false;
};

struct Field {
    bool left = false; // the - flag
    bool zero = false; // the 0 flag
    unsigned long width = 0;
    long precision = -1; // none
    bool is_long = false;
};

// `count` bytes in a field of the field's width, blank-filled on the side the flag says.
void put_in_field(Expansion &out, const Field &field, const char *bytes, size_t count) {
    const size_t fill = field.width > count ? field.width - count : 0;
    if (!field.left) out.pad(' ', fill);
    out.put(bytes, count);
    if (field.left) out.pad(' ', fill);
}

// A decimal number in its field: sign, then zeros when the 0 flag asks for them, then digits.
void put_number(Expansion &out, const Field &field, bool negative, unsigned long long magnitude) {
    char digits[24];
    size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[sizeof digits - 1 - count++] = '-';
    const char *text = digits + sizeof digits - count;
    if (field.zero && !field.left && field.width > count) {
        if (negative) out.put("-", 1);
        out.pad('0', field.width - count);
        out.put(text + (negative ? 1 : 0), count - (negative ? 1 : 0));
        return;
    }
    put_in_field(out, field, text, count);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits; false when the number is beyond LARGEST_FIELD.
bool read_field_number(const char *&p, unsigned long &number) {
    number = 0;
    for (; is_digit(*p); ++p) {
        number = number * 10 + static_cast<unsigned long>(*p - '0');
        if (number > LARGEST_FIELD) return false;
    }
    return true;
}

} // namespace

bool expand_format(char *buffer, size_t size, const char *format, va_list values) {
    return expand_format(buffer, nullptr, size, format, values);
}

bool expand_format(char *buffer, uint8_t *from_values, size_t size, const char *format,
                   va_list values) {
    va_list own;
    va_copy(own, values);
    Expansion out(buffer, from_values, size);
    bool written_here = true;
    const char *p = format;
    while (*p != '\0' && written_here) {
        if (*p != '%') {
            const char *next = strchrnul(p, '%');
            out.put(p, static_cast<size_t>(next - p));
            p = next;
            continue;
        }
        const char *conversion_start = p++;
        Field field;
        for (;; ++p) {
            if (*p == '-')
                field.left = true;
            else if (*p == '0')
                field.zero = true;
            else
                break;
        }
        if (*p == '*') {
            ++p;
            const int width = va_arg(own, int);
            if (width < 0) field.left = true;
            field.width = width < 0 ? 0ul - static_cast<unsigned long>(width)
                                    : static_cast<unsigned long>(width);
            if (field.width > LARGEST_FIELD) written_here = false;
        } else if (!read_field_number(p, field.width)) {
            written_here = false;
        }
        if (written_here && *p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = va_arg(own, int);
                field.precision = precision < 0 ? -1 : precision;
                if (field.precision > static_cast<long>(LARGEST_FIELD)) written_here = false;
            } else {
                unsigned long precision = 0;
                if (!read_field_number(p, precision)) written_here = false;
                field.precision = static_cast<long>(precision);
            }
        }
        if (*p == 'l') {
            field.is_long = true;
            ++p;
        }
        if (!written_here) break;
        out.from_value(*p != '%');
        switch (*p) {
        case 's': {
            if (field.zero || field.is_long) {
                written_here = false;
                break;
            }
            const char *text = va_arg(own, const char *);
            if (text == nullptr) { // vsnprintf's own words for it
                written_here = false;
                break;
            }
            const size_t length = field.precision >= 0
                                      ? strnlen(text, static_cast<size_t>(field.precision))
                                      : strlen(text);
            put_in_field(out, field, text, length);
            break;
        }
        case 'c': {
            if (field.zero || field.is_long || field.precision >= 0) {
                written_here = false;
                break;
            }
            const char character = static_cast<char>(va_arg(own, int));
            put_in_field(out, field, &character, 1);
            break;
        }
        case 'd':
        case 'i': {
            if (field.precision >= 0) {
                written_here = false;
                break;
            }
            const long long value = field.is_long ? va_arg(own, long) : va_arg(own, int);
            const unsigned long long magnitude = value < 0
                                                     ? 0ull - static_cast<unsigned long long>(value)
                                                     : static_cast<unsigned long long>(value);
            put_number(out, field, value < 0, magnitude);
            break;
        }
        case 'u': {
            if (field.precision >= 0) {
                written_here = false;
                break;
            }
            const unsigned long long value =
                field.is_long ? va_arg(own, unsigned long) : va_arg(own, unsigned);
            put_number(out, field, false, value);
            break;
        }
        case '%':
            if (p != conversion_start + 1) {
                written_here = false;
                break;
            }
            out.put("%", 1);
            break;
        default:
            written_here = false;
            break;
        }
        out.from_value(false);
        if (written_here) ++p;
    }
    va_end(own);
    if (written_here) {
        out.finish();
        return true;
    }
    if (from_values != nullptr) memset(from_values, 1, size);
    if (vsnprintf(buffer, size, format, values) < 0) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}
