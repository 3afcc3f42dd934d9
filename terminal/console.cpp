// The local console model: the 80x25 cell buffer, the output window over it, the cursor
// (relative to the window), the drawing attribute, scrolling and the caret, and the drawing
// operations built on them (console_write, clearing, blocks); frames and the message box are
// drawn on them in console_frames.cpp.
// Window-relative positions are turned into screen positions in one place (to_screen_*); everything
// that stores cells works in screen coordinates.
//
// This file does no terminal I/O: a front end (console_terminal.cpp, or a test's) is handed
// the finished screen by console_flush. In silent mode the buffer is drawn as usual but never
// shown, no key is read, no bell rings and no message box is drawn.
#include "terminal/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "terminal/ansi_avatar_renderer.h"

namespace {

struct ConsoleState {
    ConsoleScreen screen;
    int left = 1, top = 1, right = SCREEN_COLUMNS, bottom = SCREEN_ROWS;
    int column = 1, row = 1; // relative to the window
    uint8_t attribute = 7;
    bool scrolling = true;
    bool silent = false;
    ConsoleFrontEnd *front_end = nullptr;
    // What the front end was last handed: made at the first flush to a front end, so a
    // headless node keeps no second screen.
    std::unique_ptr<ConsoleScreen> shown;
    bool shown_valid = false;

    AnsiAvatarRenderer renderer;
};

ConsoleState console;

int window_width() {
    return console.right - console.left + 1;
}
int window_height() {
    return console.bottom - console.top + 1;
}
int to_screen_column(int column) {
    return console.left + column - 1;
}
int to_screen_row(int row) {
    return console.top + row - 1;
}

Cell &cell_at(int column, int row) {
    return console.screen.cells[row - 1][column - 1];
}

bool inside_screen(int column, int row) {
    return column >= 1 && column <= SCREEN_COLUMNS && row >= 1 && row <= SCREEN_ROWS;
}

bool valid_rectangle(int left, int top, int right, int bottom) {
    return inside_screen(left, top) && inside_screen(right, bottom) && left <= right &&
           top <= bottom;
}

void clamp_cursor() {
    console.column = std::clamp(console.column, 1, window_width());
    console.row = std::clamp(console.row, 1, window_height());
}

void fill_row(int row, int from, int to, uint8_t attribute) {
    for (int column = from; column <= to; ++column)
        cell_at(column, row) = Cell{' ', attribute};
}

static_assert(std::is_trivially_copyable_v<Cell>, "cells are moved as bytes");

// The bytes console_write acts on instead of storing them: bell, backspace, tab, line feed and
// carriage return.
constexpr bool is_console_control(uint8_t byte) {
    return byte < 14 && ((0x2780u >> byte) & 1u) != 0;
}

static_assert(sizeof(Cell) == 2, "a cell is its character byte followed by its attribute");

// Stores the start of a run of printable bytes as cells, 16 at a time, as far as whole groups
// of 16 without a control byte reach within `limit`; returns how many it stored (the caller
// stores the rest one by one). The byte after the character in each cell is the attribute.
size_t copy_run_start(const uint8_t *bytes, size_t limit, uint8_t attribute, Cell *cells) {
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    const __m128i bell = _mm_set1_epi8(7), three = _mm_set1_epi8(3);
    const __m128i carriage_return = _mm_set1_epi8(13);
    for (; n + 16 <= limit; n += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + n));
        // Lanes holding 7 to 10 (bell, backspace, tab, line feed) or 13.
        const __m128i from_bell = _mm_sub_epi8(chunk, bell);
        const __m128i control =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(from_bell, three), from_bell),
                         _mm_cmpeq_epi8(chunk, carriage_return));
        if (_mm_movemask_epi8(control) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + n),
                         _mm_unpacklo_epi8(chunk, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + n + 8),
                         _mm_unpackhi_epi8(chunk, attributes));
    }
#else
    (void)bytes;
    (void)limit;
    (void)attribute;
    (void)cells;
#endif
    return n;
}

// console_write's drawing. Printable bytes are stored a run at a time, up to the next control
// byte or the window's right edge. The cursor is kept here while it draws and handed back to
// the console by settle(). Scrolling only renumbers the window's rows: after `shift_` scrolls,
// window row r lies in buffer row top + (r - 1 + shift_) mod height, and the row that scrolled
// off is blanked as the new bottom row. settle() puts the rows back in order with one move, so
// text that scrolls the window many times in one call moves the window's cells once, not once
// a line. Between settle() and the next byte the buffer is exactly what drawing the bytes one
// by one would have left.
class TextWriter {
  public:
    TextWriter() { load(); }
    void write(const uint8_t *bytes, size_t count);
    void settle();

  private:
    void load() {
        width_ = window_width();
        height_ = window_height();
        column_ = console.column;
        row_ = console.row;
        attribute_ = console.attribute;
        shift_ = 0;
        blank_made_ = false;
    }
    // The first window cell of window row `row` (1-based).
    Cell *row_start(int row) {
        const int buffer_row = console.top + (row - 1 + shift_) % height_;
        return &console.screen.cells[buffer_row - 1][console.left - 1];
    }
    void line_feed() {
        if (row_ < height_) {
            ++row_;
        } else if (console.scrolling) {
            shift_ = (shift_ + 1) % height_; // the top row comes round as the bottom row
            blank_bottom_row();
        }
    }
    // The bottom row in blanks of the drawing attribute; the first blank row is kept to be
    // copied for the next ones.
    void blank_bottom_row() {
        Cell *row = row_start(height_);
        const size_t row_bytes = sizeof(Cell) * static_cast<size_t>(width_);
        if (blank_made_) {
            memcpy(row, blank_, row_bytes);
            return;
        }
        std::fill_n(row, width_, Cell{' ', attribute_});
        memcpy(blank_, row, row_bytes);
        blank_made_ = true;
    }
    void tab() {
        const int next = ((column_ - 1) / 8 + 1) * 8; // zero-based column
        if (next >= width_) {
            column_ = 1;
            line_feed();
        } else {
            column_ = next + 1;
        }
    }

    int width_ = 0, height_ = 0;
    int column_ = 1, row_ = 1;
    uint8_t attribute_ = 7;
    int shift_ = 0;
    bool blank_made_ = false;
    unsigned char blank_[sizeof(Cell) * SCREEN_COLUMNS];
};

void TextWriter::write(const uint8_t *bytes, size_t count) {
    const uint8_t *p = bytes;
    const uint8_t *const end = bytes + count;
    while (p < end) {
        const uint8_t byte = *p;
        if (!is_console_control(byte)) {
            // A run of cells on the cursor's row: it ends before the next control byte or at
            // the right edge of the window, where the cursor wraps as after any last cell.
            const size_t room = static_cast<size_t>(width_ - column_ + 1);
            const size_t limit = std::min(room, static_cast<size_t>(end - p));
            Cell *cell = row_start(row_) + (column_ - 1);
            const uint8_t attribute = attribute_;
            size_t n = copy_run_start(p, limit, attribute, cell);
            while (n < limit && !is_console_control(p[n])) {
                cell[n] = Cell{p[n], attribute};
                ++n;
            }
            p += n;
            column_ += static_cast<int>(n);
            if (column_ > width_) {
                column_ = 1;
                line_feed();
            }
            continue;
        }
        ++p;
        switch (byte) {
        case 7:
            // The front end hears the bell with the screen as the bytes so far have left it.
            settle();
            console_beep();
            load();
            break;
        case 8:
            if (column_ > 1) --column_;
            break;
        case 9:
            tab();
            break;
        case 10:
            line_feed();
            break;
        default: // 13
            column_ = 1;
            break;
        }
    }
}

void TextWriter::settle() {
    console.column = column_;
    console.row = row_;
    if (shift_ == 0) return;
    // Buffer rows top .. top + shift_ - 1 hold the window's last rows: they are set aside, the
    // rows below them move up, and they go back in below.
    const size_t row_bytes = sizeof(Cell) * static_cast<size_t>(width_);
    unsigned char saved[SCREEN_ROWS][sizeof(Cell) * SCREEN_COLUMNS];
    for (int r = 0; r < shift_; ++r)
        memcpy(saved[r], &cell_at(console.left, console.top + r), row_bytes);
    if (width_ == SCREEN_COLUMNS) {
        memmove(&cell_at(1, console.top), &cell_at(1, console.top + shift_),
                row_bytes * static_cast<size_t>(height_ - shift_));
    } else {
        for (int r = 0; r < height_ - shift_; ++r)
            memmove(&cell_at(console.left, console.top + r),
                    &cell_at(console.left, console.top + r + shift_), row_bytes);
    }
    for (int r = 0; r < shift_; ++r)
        memcpy(&cell_at(console.left, console.top + height_ - shift_ + r), saved[r], row_bytes);
    shift_ = 0;
}

void save_cells(int left, int top, int right, int bottom, std::vector<Cell> &saved) {
    saved.clear();
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            saved.push_back(cell_at(column, row));
}

// Puts the cursor on a screen position, expressed relative to the window and clamped into it.
void set_cursor_on_screen(int column, int row) {
    console.column = column - console.left + 1;
    console.row = row - console.top + 1;
    clamp_cursor();
}

} // namespace

void console_set_front_end(ConsoleFrontEnd *front_end) {
    console.front_end = front_end;
    console.shown_valid = false;
}

ConsoleFrontEnd *console_front_end() {
    return console.front_end;
}

bool console_initialise(bool silent) {
    ConsoleFrontEnd *front_end = console.front_end;
    // Built again where it stands: assigning a fresh state would first build all of it, two
    // screens of cells, on the stack.
    console.~ConsoleState();
    new (&console) ConsoleState{};
    console.front_end = front_end;
    console.silent = silent;
    console_forget_message();
    return true;
}

void console_shutdown() {
    console_flush();
    console_forget_message();
}

bool console_is_silent() {
    return console.silent;
}

void console_set_window(int left, int top, int right, int bottom) {
    left = std::clamp(left, 1, SCREEN_COLUMNS);
    right = std::clamp(right, 1, SCREEN_COLUMNS);
    top = std::clamp(top, 1, SCREEN_ROWS);
    bottom = std::clamp(bottom, 1, SCREEN_ROWS);
    if (left > right || top > bottom) return;
    console.left = left;
    console.top = top;
    console.right = right;
    console.bottom = bottom;
    clamp_cursor();
}

void console_set_cursor(int column, int row) {
    console.column = column;
    console.row = row;
    clamp_cursor();
}

void console_get_cursor(int *column, int *row) {
    if (column != nullptr) *column = console.column;
    if (row != nullptr) *row = console.row;
}

void console_set_attribute(uint8_t attribute) {
    console.attribute = attribute;
}
uint8_t console_get_attribute() {
    return console.attribute;
}
void console_set_scrolling(bool on) {
    console.scrolling = on;
}
void console_show_caret(bool on) {
    console.screen.caret_visible = on;
}

TextInfo console_get_text_info() {
    return TextInfo{static_cast<uint8_t>(console.left),
                    static_cast<uint8_t>(console.top),
                    static_cast<uint8_t>(console.right),
                    static_cast<uint8_t>(console.bottom),
                    console.attribute,
                    static_cast<uint8_t>(console.column),
                    static_cast<uint8_t>(console.row)};
}

void console_set_text_info(const TextInfo &info) {
    console_set_window(info.window_left, info.window_top, info.window_right, info.window_bottom);
    console.attribute = info.attribute;
    console_set_cursor(info.cursor_column, info.cursor_row);
}

void console_write(const void *bytes, size_t count) {
    if (bytes == nullptr) return;
    TextWriter writer;
    writer.write(static_cast<const uint8_t *>(bytes), count);
    writer.settle();
}

void console_write_string(const char *text) {
    if (text != nullptr) console_write(text, strlen(text));
}

void console_write_formatted(const char *format, ...) {
    if (format == nullptr) return;
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    console_write(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

void console_clear() {
    for (int row = console.top; row <= console.bottom; ++row)
        fill_row(row, console.left, console.right, console.attribute);
    console.column = 1;
    console.row = 1;
}

void console_clear_to_end_of_line() {
    fill_row(to_screen_row(console.row), to_screen_column(console.column), console.right,
             console.attribute);
}

void console_put_text(int column, int row, const char *text, size_t length, uint8_t attribute) {
    if (text == nullptr || row < 1 || row > SCREEN_ROWS) return;
    for (size_t i = 0; i < length; ++i) {
        long at = column + static_cast<long>(i);
        if (at > SCREEN_COLUMNS) break;
        if (at >= 1)
            cell_at(static_cast<int>(at), row) = Cell{static_cast<uint8_t>(text[i]), attribute};
    }
}

void console_fill(int left, int top, int right, int bottom, Cell cell) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, SCREEN_COLUMNS);
    bottom = std::min(bottom, SCREEN_ROWS);
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            cell_at(column, row) = cell;
}

bool console_get_block(int left, int top, int right, int bottom, Cell *cells) {
    if (cells == nullptr || !valid_rectangle(left, top, right, bottom)) return false;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            *cells++ = cell_at(column, row);
    return true;
}

void console_put_block(int left, int top, int right, int bottom, const Cell *cells) {
    if (cells == nullptr || !valid_rectangle(left, top, right, bottom)) return;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            cell_at(column, row) = *cells++;
}

// The destination is clipped to the screen; the source must lie on it.
bool console_copy_block(int left, int top, int right, int bottom, int to_left, int to_top) {
    if (!valid_rectangle(left, top, right, bottom)) return false;
    std::vector<Cell> copy;
    try {
        save_cells(left, top, right, bottom, copy);
    } catch (const std::bad_alloc &) {
        return false;
    }
    size_t index = 0;
    for (int row = 0; row <= bottom - top; ++row)
        for (int column = 0; column <= right - left; ++column) {
            const Cell &cell = copy[index++];
            if (inside_screen(to_left + column, to_top + row))
                cell_at(to_left + column, to_top + row) = cell;
        }
    return true;
}

void console_set_cursor_on_screen(int column, int row) {
    set_cursor_on_screen(column, row);
}

void console_emulate(const void *bytes, size_t count, void (*attribute_applied)(uint8_t)) {
    if (bytes == nullptr) return;
    render_ansi_avatar(console.renderer, static_cast<const uint8_t *>(bytes), count,
                       attribute_applied);
}

void console_emulate_reset() {
    console.renderer = AnsiAvatarRenderer{};
}

const ConsoleScreen &console_screen() {
    console.screen.cursor_column = to_screen_column(console.column);
    console.screen.cursor_row = to_screen_row(console.row);
    return console.screen;
}

void console_flush() {
    if (console.silent || console.front_end == nullptr) return;
    const ConsoleScreen &screen = console_screen();
    if (console.shown_valid && *console.shown == screen) return;
    console.front_end->show(screen);
    if (console.shown == nullptr)
        console.shown.reset(new (std::nothrow) ConsoleScreen(screen));
    else
        *console.shown = screen;
    console.shown_valid = console.shown != nullptr;
}

void console_beep() {
    if (!console.silent && console.front_end != nullptr) console.front_end->beep();
}

bool console_key_pending() {
    return !console.silent && console.front_end != nullptr && console.front_end->key_pending();
}

int console_read_key() {
    if (console.silent || console.front_end == nullptr) return -1;
    return console.front_end->read_key();
}

int console_key_fd() {
    if (console.silent || console.front_end == nullptr) return -1;
    return console.front_end->key_fd();
}

void console_add_wait_fds(WaitDescriptors &fds) {
    if (!console.silent && console.front_end != nullptr) console.front_end->add_wait_fds(fds);
}
