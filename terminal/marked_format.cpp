// The marked expansion: the format is walked conversion by conversion; the format's own bytes
// are copied, and each conversion is expanded by snprintf with its one value, so every byte is
// the C library's and the marks know where each came from.
#include "terminal/marked_format.h"

#include <cstdio>
#include <cstring>

namespace {

// The longest conversion taken apart here ("%-+ #0" flags, width, precision, length).
constexpr size_t DIRECTIVE_SIZE = 48;

class MarkedBuffer {
  public:
    MarkedBuffer(char *buffer, uint8_t *marks, size_t size)
        : buffer_(buffer), marks_(marks), limit_(size - 1) {}
    size_t room() const { return limit_ - used_; }
    char *end() { return buffer_ + used_; }
    // `count` bytes were stored at end() (at most room()).
    void stored(size_t count, uint8_t mark) {
        memset(marks_ + used_, mark, count);
        used_ += count;
    }
    void put(char byte) {
        if (room() == 0) return;
        buffer_[used_] = byte;
        stored(1, 0);
    }
    void finish() { buffer_[used_] = '\0'; }

  private:
    char *buffer_;
    uint8_t *marks_;
    size_t limit_;
    size_t used_ = 0;
};

// Expands one conversion with its value into the buffer's room; false when the library reports
// an error.
template <typename Value> bool put_value(MarkedBuffer &out, const char *directive, Value value) {
    const int length = snprintf(out.end(), out.room() + 1, directive, value);
    if (length < 0) return false;
    const size_t stored = static_cast<size_t>(length) < out.room() ? length : out.room();
    out.stored(stored, 1);
    return true;
}

enum class Walk { done, failed, not_taken };

Walk walk(MarkedBuffer &out, const char *format, va_list values) {
    const char *p = format;
    while (*p != '\0') {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        if (p[1] == '%') {
            out.put('%');
            p += 2;
            continue;
        }
        // One conversion: its directive copied, '*' widths and precisions replaced by their values.
        char directive[DIRECTIVE_SIZE];
        size_t used = 0;
        auto add = [&](char c) {
            if (used + 1 < DIRECTIVE_SIZE) directive[used++] = c;
            return used + 1 < DIRECTIVE_SIZE;
        };
        auto add_number = [&](long long number) {
            char digits[24];
            snprintf(digits, sizeof digits, "%lld", number);
            for (const char *d = digits; *d != '\0'; ++d)
                if (!add(*d)) return false;
            return true;
        };
        add(*p++);
        while (*p != '\0' && strchr("-+ #0", *p) != nullptr)
            if (!add(*p++)) return Walk::not_taken;
        if (*p == '*') {
            // A negative width is the '-' flag with its size.
            const int width = va_arg(values, int);
            if (width < 0 && !add('-')) return Walk::not_taken;
            if (!add_number(width < 0 ? -static_cast<long long>(width) : width))
                return Walk::not_taken;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                if (!add(*p++)) return Walk::not_taken;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                // A negative precision is taken as if none were given.
                const int precision = va_arg(values, int);
                if (precision >= 0 && (!add('.') || !add_number(precision))) return Walk::not_taken;
                ++p;
            } else {
                if (!add('.')) return Walk::not_taken;
                while (*p >= '0' && *p <= '9')
                    if (!add(*p++)) return Walk::not_taken;
            }
        }
        int longs = 0;
        bool size_type = false, long_double = false;
        for (;; ++p) {
            if (*p == 'l')
                ++longs;
            else if (*p == 'h')
                ; // h and hh: the value still arrives as an int
            else if (*p == 'z')
                size_type = true;
            else if (*p == 'L')
                long_double = true;
            else
                break;
            if (!add(*p)) return Walk::not_taken;
        }
        const char conversion = *p;
        if (conversion == '\0' || !add(conversion)) return Walk::not_taken;
        ++p;
        directive[used] = '\0';
        bool ok = true;
        switch (conversion) {
        case 'd':
        case 'i':
            if (size_type)
                ok = put_value(out, directive, va_arg(values, ssize_t));
            else if (longs >= 2)
                ok = put_value(out, directive, va_arg(values, long long));
            else if (longs == 1)
                ok = put_value(out, directive, va_arg(values, long));
            else
                ok = put_value(out, directive, va_arg(values, int)); // h and hh promote to int
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (size_type)
                ok = put_value(out, directive, va_arg(values, size_t));
            else if (longs >= 2)
                ok = put_value(out, directive, va_arg(values, unsigned long long));
            else if (longs == 1)
                ok = put_value(out, directive, va_arg(values, unsigned long));
            else
                ok = put_value(out, directive, va_arg(values, unsigned int));
            break;
        case 'c':
            if (longs > 0) return Walk::not_taken;
            ok = put_value(out, directive, va_arg(values, int));
            break;
        case 's':
            if (longs > 0) return Walk::not_taken;
            ok = put_value(out, directive, va_arg(values, const char *));
            break;
        case 'p':
            ok = put_value(out, directive, va_arg(values, void *));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (long_double)
                ok = put_value(out, directive, va_arg(values, long double));
            else
                ok = put_value(out, directive, va_arg(values, double));
            break;
        default:
            return Walk::not_taken;
        }
        if (!ok) return Walk::failed;
    }
    return Walk::done;
}

} // namespace

bool format_marked(char *buffer, uint8_t *from_values, size_t size, const char *format,
                   va_list values) {
    MarkedBuffer out(buffer, from_values, size);
    va_list own;
    va_copy(own, values);
    const Walk result = walk(out, format, own);
    va_end(own);
    if (result == Walk::done) {
        out.finish();
        return true;
    }
    memset(from_values, 1, size);
    if (result == Walk::not_taken && vsnprintf(buffer, size, format, values) >= 0) return true;
    buffer[0] = '\0';
    return false;
}
