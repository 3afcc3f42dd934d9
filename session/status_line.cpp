// The status line on rows 24 and 25 of the local console: choosing a page (set_status_line)
// and the built-in routine that draws pages 0 (the session line) and 7 (help), refreshes the
// time and flags of page 0, and assigns the sysop's command keys. Page 8 shows no status
// line; pages 1 to 6 draw nothing. The texts come from the session record, so a door can
// replace them. Drawing stores cells directly (console_put_text), so a text that is too long
// is cut at the screen edge and never wraps or scrolls the screen.
#include "session/status_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "session/door_control.h"
#include "session/start.h"
#include "terminal/console.h"

namespace {

constexpr uint8_t STATUS_ATTRIBUTE = 0x70; // black on grey
constexpr uint8_t MARK_ATTRIBUTE = 0xF0;   // flashing black on white
constexpr int STATUS_ROW_1 = 24;
constexpr int STATUS_ROW_2 = 25;

void put(int column, int row, const char *text, uint8_t attribute = STATUS_ATTRIBUTE) {
    if (text != nullptr) console_put_text(column, row, text, strlen(text), attribute);
}

void put_formatted(int column, int row, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void put_formatted(int column, int row, const char *format, ...) {
    if (format == nullptr) return;
    char buffer[200];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length >= 0) put(column, row, buffer);
}

void put_blanks(int column, int row, int count) {
    console_fill(column, row, column + count - 1, row, Cell{' ', STATUS_ATTRIBUTE});
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The caller line and minutes use the record's texts as formats: they are the kit's or the
// door's own texts, never the caller's.
void put_caller_line() {
    const DoorControl &d = door_control;
    if (d.text_status_caller == nullptr) return;
    unsigned long speed = d.connect_bps != 0 ? d.connect_bps : d.bps;
    put_formatted(1, STATUS_ROW_1, d.text_status_caller, caller_name(), d.user_location, speed);
}

void put_minutes() {
    if (door_control.text_status_minutes == nullptr) return;
    put_formatted(24, STATUS_ROW_2, door_control.text_status_minutes,
                  static_cast<int>(door_control.user_time_left));
}
#pragma GCC diagnostic pop

void draw_session_page() {
    const DoorControl &d = door_control;
    put(1, STATUS_ROW_1, d.text_status_node);
    put_caller_line();
    if (d.node < 1000)
        put_formatted(77, STATUS_ROW_1, "%d]", static_cast<int>(d.node));
    else
        put(77, STATUS_ROW_1, "?]");
    // The row-25 text is one cell short of the row; the last cell is blanked too, so that no
    // character of a page shown before stays behind in it.
    put_blanks(SCREEN_COLUMNS, STATUS_ROW_2, 1);
    put(1, STATUS_ROW_2, d.text_status_row25);
    put_formatted(11, STATUS_ROW_2, "%u", static_cast<unsigned>(d.user_security));
    put_minutes();
    if (d.sysop_next) put(35, STATUS_ROW_2, d.text_status_sysop_next);
    if (d.user_ansi) put(40, STATUS_ROW_2, "[ANSI]");
    if (d.user_avatar) put(47, STATUS_ROW_2, "[AVT]");
    // The caller's character set when it is not simply CP437 as set: UTF-8, or CP437 found by
    // asking the terminal.
    if (d.bps != 0 && d.caller_utf8)
        put(53, STATUS_ROW_2, "UTF8");
    else if (d.bps != 0 && d.charset_setting == CHARSET_AUTO)
        put(53, STATUS_ROW_2, "437");
    if (d.user_wants_chat) put(57, STATUS_ROW_2, d.text_status_want_chat, MARK_ATTRIBUTE);
    if (!d.user_keyboard_on) put(58, STATUS_ROW_1, d.text_status_keyboard, MARK_ATTRIBUTE);
}

// The parts of the session page that change while it shows: time left and the flags. The
// marks are the record's texts, as on the page itself; the blanks cover the default texts.
void refresh_session_page() {
    const DoorControl &d = door_control;
    put_minutes();
    if (d.sysop_next)
        put(35, STATUS_ROW_2, d.text_status_sysop_next);
    else
        put_blanks(35, STATUS_ROW_2, 5);
    if (d.user_ansi)
        put(40, STATUS_ROW_2, "[ANSI] ");
    else
        put_blanks(40, STATUS_ROW_2, 7);
    if (d.user_avatar)
        put(47, STATUS_ROW_2, "[AVT] ");
    else
        put_blanks(47, STATUS_ROW_2, 6);
    if (!d.user_keyboard_on)
        put(58, STATUS_ROW_1, d.text_status_keyboard, MARK_ATTRIBUTE);
    else
        put_blanks(58, STATUS_ROW_1, 10);
    if (d.user_wants_chat)
        put(57, STATUS_ROW_2, d.text_status_want_chat, MARK_ATTRIBUTE);
    else
        put_blanks(57, STATUS_ROW_2, 11);
}

void draw_help_page() {
    put(1, STATUS_ROW_1, door_control.text_help_row24);
    put(1, STATUS_ROW_2, door_control.text_help_row25);
}

void draw_page(int page) {
    if (page == 0) draw_session_page();
    if (page == 7) draw_help_page();
}

void assign_sysop_keys() {
    DoorControl &d = door_control;
    d.key_chat = 0x2E00;                                                  // Alt-C
    d.key_shell = 0x2400;                                                 // Alt-J
    d.key_drop_to_bbs = 0x2000;                                           // Alt-D
    d.key_hangup = 0x2300;                                                // Alt-H
    d.key_keyboard_off = 0x2500;                                          // Alt-K
    d.key_less_time = 0x5000;                                             // Down
    d.key_lockout = 0x2600;                                               // Alt-L
    d.key_more_time = 0x4800;                                             // Up
    const uint16_t pages[9] = {0x3B00, 0, 0, 0, 0, 0, 0, 0x4300, 0x4400}; // F1, F9, F10
    memcpy(d.status_keys, pages, sizeof pages);
    d.key_sysop_next = 0x3100; // Alt-N
}

} // namespace

void builtin_status_line(int command) {
    if (command >= 0 && command <= 8) {
        draw_page(command);
    } else if (command == 10) {
        refresh_session_page();
    } else if (command >= 11 && command <= 18) {
        draw_page(command - 10);
    } else if (command == 20) {
        assign_sysop_keys();
    }
    // 21 (a door hot key was pressed): the built-in line shows nothing for it.
}

void set_status_line(int page) {
    DoorControl &d = door_control;
    if (!d.session_started) session_start();
    if (!d.status_line_enabled) return;
    if (page < 0 || page > 8) page = 0;
    if (!d.status_redraw && page == d.status_page) return;

    const int top = d.status_window_top != 0 ? d.status_window_top : 1;
    const int bottom = d.status_window_bottom != 0 ? d.status_window_bottom : 23;

    TextInfo saved = console_get_text_info();
    int cursor_column = saved.window_left + saved.cursor_column - 1; // screen coordinates
    int cursor_row = saved.window_top + saved.cursor_row - 1;
    console_set_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);

    // The caller's text may have used rows 24 and 25 while no status line showed: move it up
    // so that the line last written stays in sight above the status line.
    if (d.status_page == 8 && page != 8 && cursor_row > bottom) {
        int shift = cursor_row - bottom;
        console_copy_block(1, 1 + shift, SCREEN_COLUMNS, bottom + shift, 1, 1);
        cursor_row = bottom;
    }

    d.status_page = static_cast<uint8_t>(page);
    if (page == 8) {
        console_set_attribute(7);
        console_fill(1, STATUS_ROW_1, SCREEN_COLUMNS, STATUS_ROW_2, Cell{' ', 7});
        console_set_attribute(saved.attribute);
        console_set_cursor(cursor_column, cursor_row);
        return;
    }

    console_show_caret(false);
    console_set_scrolling(false);
    if (d.status_line_function != nullptr)
        d.status_line_function(page);
    else
        builtin_status_line(page);
    console_set_scrolling(true);
    console_show_caret(true);
    console_set_window(1, top, SCREEN_COLUMNS, bottom);
    console_set_attribute(saved.attribute);
    console_set_cursor(cursor_column, cursor_row - top + 1);
}
