// Output to the caller and the sysop's screen. Every byte meant for the caller goes over the
// remote link in a remote session and is mirrored on the local console; colour changes are
// turned into the fewest ANSI or AVATAR bytes (terminal/attribute_codes) and tracked in
// door_control.current_attribute, the colour both screens are known to show. This file does
// not parse colour descriptions (terminal/colour) nor render codes locally (terminal/console).
#include "terminal/output.h"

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

// Sends expanded text, turning each delimited colour description into a colour change.
void display_with_colour_descriptions(const char *text, char delimiter) {
    const char *p = text;
    const char *run = p;
    while (*p != '\0') {
        if (*p != delimiter) {
            ++p;
            continue;
        }
        if (p > run) display_bytes(run, static_cast<uint16_t>(p - run), true);
        ++p; // past the opening delimiter
        if (*p == '\0') return;
        const char *end = p;
        set_attribute(parse_colour_description(p, delimiter, &end));
        if (*end == '\0') return; // unclosed: the rest of the text was the description
        p = end + 1;              // past the closing delimiter
        if (*p == '\0') return;
        run = p;
    }
    if (p > run) display_bytes(run, static_cast<uint16_t>(p - run), true);
}

} // namespace

void print_formatted(const char *format, ...) {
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
    FormattingGuard guard;

    va_list values;
    va_start(values, format);
    // vsnprintf cuts an expansion that does not fit at EXPANSION_SIZE - 1 characters.
    int expanded = vsnprintf(buffer, EXPANSION_SIZE, format, values);
    va_end(values);
    if (expanded < 0) buffer[0] = '\0';

    char delimiter = door_control.colour_delimiter;
    if (delimiter == '\0' || strchr(buffer, delimiter) == nullptr) {
        display_string(buffer);
        return;
    }
    display_with_colour_descriptions(buffer, delimiter);
}

void set_colour(int foreground, int background) {
    set_attribute(static_cast<uint16_t>((foreground + 16 * background) & 0xFF));
}

void set_attribute(uint16_t attribute) {
    session_start();
    if (attribute == ATTRIBUTE_UNKNOWN) return;
    uint8_t next = static_cast<uint8_t>(attribute);
    std::string codes;
    if (door_control.user_avatar) {
        codes = avatar_attribute_codes(door_control.current_attribute, next);
        if (codes.empty()) return;
    } else if (door_control.user_ansi) {
        codes = ansi_attribute_codes(door_control.current_attribute, next);
    } else {
        door_control.last_error = LAST_ERROR_NO_COLOUR_MODE;
        return;
    }
    door_control.current_attribute = next;
    console_set_attribute(next);
    send_remote(codes);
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
