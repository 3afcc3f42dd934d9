// Output to the caller and the sysop's screen. Every byte meant for the caller goes over the
// remote link in a remote session and is mirrored on the local console; colour changes are
// turned into the fewest ANSI or AVATAR bytes (terminal/attribute_codes) and tracked in
// door_control.current_attribute, the colour both screens are known to show. This file does
// not parse colour descriptions (terminal/colour) nor render codes locally (terminal/console).
#include "session/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "session/door_control.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/attribute_codes.h"
#include "terminal/colour.h"
#include "terminal/console.h"
#include "terminal/link.h"
#include "terminal/marked_format.h"

namespace {

constexpr size_t EXPANSION_SIZE = 512;
constexpr uint16_t LAST_ERROR_OUT_OF_MEMORY = 1;
constexpr uint16_t LAST_ERROR_NO_COLOUR_MODE = 2;

// The expansion buffer of print_formatted: allocated at first use, kept for the whole run.
char *expansion_buffer = nullptr;

bool session_is_remote() {
    return door_control.bps != 0 && door_control.remote_link != nullptr;
}

// Sends bytes to the caller (nothing in a local session); no local echo.
void send_remote(const void *bytes, size_t count) {
    if (count > 0 && session_is_remote()) link_send_buffer(door_control.remote_link, bytes, count);
}

void send_remote(const std::string &bytes) {
    send_remote(bytes.data(), bytes.size());
}

void supervise_if_due() {
    if (supervision_timer_expired()) session_supervise();
}

void store_emulated_attribute(uint8_t attribute) {
    door_control.current_attribute = attribute;
}

// Marks print_formatted as running for the lifetime of one call, so that a call made from
// inside it (a supervision hook printing while the outer walk is still going) expands into a
// buffer of its own instead of overwriting the text being walked.
class FormattingGuard {
  public:
    FormattingGuard() : outer_(door_control.print_formatted_working) {
        door_control.print_formatted_working = 1;
    }
    ~FormattingGuard() { door_control.print_formatted_working = outer_; }
    FormattingGuard(const FormattingGuard &) = delete;
    FormattingGuard &operator=(const FormattingGuard &) = delete;

  private:
    uint8_t outer_;
};

// Makes `next` the colour of both screens and returns the caller's bytes for the change: the
// body of set_attribute, which sends them.
std::string change_attribute(uint8_t next) {
    std::string codes;
    if (door_control.user_avatar) {
        codes = avatar_attribute_codes(door_control.current_attribute, next);
        if (codes.empty()) return codes;
    } else if (door_control.user_ansi) {
        codes = ansi_attribute_codes(door_control.current_attribute, next);
    } else {
        door_control.last_error = LAST_ERROR_NO_COLOUR_MODE;
        return codes;
    }
    door_control.current_attribute = next;
    console_set_attribute(next);
    return codes;
}

// The caller's bytes of one print_formatted walk, its runs of text and its colour codes in
// their order, handed to the link together instead of one hand-over for every run and every
// colour change. They are handed over before supervision runs inside the walk, so whatever
// supervision sends still follows exactly what was printed before it.
class CallerBytes {
  public:
    CallerBytes() = default;
    CallerBytes(const CallerBytes &) = delete;
    CallerBytes &operator=(const CallerBytes &) = delete;

    void add(const char *bytes, size_t count) {
        if (count > sizeof bytes_ - count_) hand_over();
        if (count > sizeof bytes_) {
            send_remote(bytes, count);
            return;
        }
        memcpy(bytes_ + count_, bytes, count);
        count_ += count;
    }
    void hand_over() {
        send_remote(bytes_, count_);
        count_ = 0;
    }

  private:
    char bytes_[512]; // a typical text and its codes; a longer one goes in more hand-overs
    size_t count_ = 0;
};

// Whether the byte at `at` is a colour delimiter: the delimiter character, and (with marks) one
// of the format's own.
bool delimiter_at(const char *text, const uint8_t *from_values, const char *at, char delimiter) {
    return *at == delimiter && (from_values == nullptr || from_values[at - text] == 0);
}

// Sends expanded text, turning each delimited colour description into a colour change: what
// display_bytes (local echo on) and set_attribute do for each piece, with the caller's bytes
// gathered. With `from_values`, the marks of format_marked, only the format's own delimiters
// open and close descriptions and only its own words are read in them: a description ends at
// the first byte a value brought in, and every such byte is shown as it stands.
void display_with_colour_descriptions(const char *text, const uint8_t *from_values,
                                      char delimiter) {
    bool remote = session_is_remote();
    CallerBytes caller;
    ColourWordTable *words = &colour_word_table(door_control.colour_words);
    auto show_run = [&](const char *run, size_t length) {
        if (supervision_timer_expired()) {
            caller.hand_over();
            session_supervise();
            // Supervision runs the door's hooks and the sysop's keys: what they change holds
            // for the rest of the text.
            remote = session_is_remote();
            words = &colour_word_table(door_control.colour_words);
        }
        if (remote) caller.add(run, length);
        console_write(run, length);
    };

    // The walk of print_formatted's last step; its bytes for the caller are handed over when
    // it ends.
    auto walk = [&]() {
        const char *p = text;
        const char *run = p;
        while (*p != '\0') {
            if (!delimiter_at(text, from_values, p, delimiter)) {
                ++p;
                continue;
            }
            if (p > run) show_run(run, static_cast<size_t>(p - run));
            ++p; // past the opening delimiter
            if (*p == '\0') return;
            const char *end = p;
            uint8_t attribute;
            if (from_values == nullptr) {
                attribute = parse_colour_description(*words, p, delimiter, &end);
            } else {
                // The description's own words, up to the closing delimiter or a value.
                while (*end != '\0' && *end != delimiter && from_values[end - text] == 0)
                    ++end;
                const std::string own(p, end);
                attribute = parse_colour_description(*words, own.c_str(), delimiter, nullptr);
            }
            const std::string codes = change_attribute(attribute);
            if (remote) caller.add(codes.data(), codes.size());
            if (*end == '\0') return; // unclosed: the rest of the text was the description
            if (delimiter_at(text, from_values, end, delimiter)) {
                p = end + 1; // past the closing delimiter
                if (*p == '\0') return;
            } else {
                p = end; // a value: shown from here on
            }
            run = p;
        }
        if (p > run) show_run(run, static_cast<size_t>(p - run));
    };
    walk();
    caller.hand_over();
}

// print_formatted, and print_formatted_literal with `literal` set: then format_marked marks what
// the values brought in, and the walk reads colour descriptions in the format's own text alone.
void print_expanded(bool literal, const char *format, va_list values) {
    session_start();
    if (format == nullptr) return;
    if (expansion_buffer == nullptr) {
        expansion_buffer = new (std::nothrow) char[EXPANSION_SIZE];
        if (expansion_buffer == nullptr) {
            door_control.last_error = LAST_ERROR_OUT_OF_MEMORY;
            return;
        }
    }

    char nested_buffer[EXPANSION_SIZE];
    char *buffer = door_control.print_formatted_working ? nested_buffer : expansion_buffer;
    uint8_t from_values[EXPANSION_SIZE];
    FormattingGuard guard;

    // The expansion is cut at EXPANSION_SIZE - 1 characters, as vsnprintf cuts it; of a format
    // it reports as an error nothing is printed.
    if (literal)
        format_marked(buffer, from_values, EXPANSION_SIZE, format, values);
    else if (vsnprintf(buffer, EXPANSION_SIZE, format, values) < 0)
        buffer[0] = '\0';

    const char delimiter = door_control.colour_delimiter;
    bool descriptions = false;
    if (delimiter != '\0') {
        for (const char *p = strchr(buffer, delimiter); p != nullptr && !descriptions;
             p = strchr(p + 1, delimiter))
            descriptions = !literal || from_values[p - buffer] == 0;
    }
    if (!descriptions) {
        display_string(buffer);
        return;
    }
    display_with_colour_descriptions(buffer, literal ? from_values : nullptr, delimiter);
}

} // namespace

void print_formatted(const char *format, ...) {
    va_list values;
    va_start(values, format);
    print_expanded(false, format, values);
    va_end(values);
}

void print_formatted_literal(const char *format, ...) {
    va_list values;
    va_start(values, format);
    print_expanded(true, format, values);
    va_end(values);
}

void set_colour(int foreground, int background) {
    set_attribute(static_cast<uint16_t>((foreground + 16 * background) & 0xFF));
}

void set_attribute(uint16_t attribute) {
    session_start();
    if (attribute == ATTRIBUTE_UNKNOWN) return;
    send_remote(change_attribute(static_cast<uint8_t>(attribute)));
}

void display_bytes(const void *bytes, uint16_t length, bool local_echo) {
    session_start();
    supervise_if_due();
    if (bytes == nullptr || length == 0) return;
    send_remote(bytes, length);
    if (local_echo) console_write(bytes, length);
}

void display_string(const char *text) {
    session_start();
    if (text == nullptr) return;
    // Texts longer than one display_bytes call can take go out in pieces.
    size_t length = strlen(text);
    do {
        uint16_t piece = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
        display_bytes(text, piece, true);
        text += piece;
        length -= piece;
    } while (length > 0);
}

void put_char(char character) {
    session_start();
    console_write(&character, 1);
    send_remote(&character, 1);
    supervise_if_due();
}

void repeat_char(char character, uint8_t count) {
    session_start();
    if (count == 0) return;
    std::string copies(count, character);
    console_write(copies.data(), copies.size());
    if (door_control.user_avatar)
        send_remote(std::string{'\x19', character, static_cast<char>(count)});
    else
        send_remote(copies);
}

void clear_screen() {
    session_start();
    if (door_control.user_rip) {
        send_remote(std::string("!|*"));
        send_remote(std::string("!|w0000270M12"));
    }
    // BBS terminals clear on the form feed; xterm-like terminals only on ESC[2J, and their
    // cursor stays where it was. AVATAR and plain callers keep the form feed alone.
    if (door_control.user_ansi && !door_control.user_avatar)
        send_remote(std::string("\x0c\x1b[2J\x1b[H"));
    else
        send_remote(std::string("\x0c"));
    console_clear();
    uint16_t remembered = door_control.current_attribute;
    door_control.current_attribute = ATTRIBUTE_UNKNOWN;
    set_attribute(remembered);
}

void display_emulated(const char *text, bool remote_echo) {
    session_start();
    if (text == nullptr) return;
    size_t length = strlen(text);
    if (remote_echo) {
        const char *p = text;
        size_t left = length;
        while (left > 0) {
            uint16_t piece = static_cast<uint16_t>(left > 0xFFFF ? 0xFFFF : left);
            display_bytes(p, piece, false);
            p += piece;
            left -= piece;
        }
    }
    console_emulate(text, length, store_emulated_attribute);
}
