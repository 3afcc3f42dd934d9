// The local console: an 80x25 cell buffer (character byte and PC colour attribute per cell) with
// an output window, a cursor relative to that window, scrolling, a caret, and the drawing
// operations the kit needs. This is the model only; a front end (ncursesw on the sysop's
// terminal, or none when headless) shows it. Coordinates are 1-based; windows are in screen
// coordinates, the cursor is relative to the window.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 7;
    bool operator==(const Cell &other) const {
        return character == other.character && attribute == other.attribute;
    }
    bool operator!=(const Cell &other) const { return !(*this == other); }
};

// The seven values saved and restored around every drawing of the status line.
struct TextInfo {
    uint8_t window_left, window_top, window_right, window_bottom;
    uint8_t attribute;
    uint8_t cursor_column, cursor_row; // relative to the window
};

// What a front end shows: all cells, the cursor in screen coordinates and whether the caret
// (the terminal's cursor) is visible.
struct ConsoleScreen {
    Cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    int cursor_column = 1; // absolute, 1-based
    int cursor_row = 1;
    bool caret_visible = true;
    bool operator==(const ConsoleScreen &other) const;
};

// The descriptors one wait polls: readable ones and ones waited on until they take output.
struct WaitDescriptors {
    static constexpr int MAX = 16;
    int read[MAX];
    int read_count = 0;
    int write[MAX];
    int write_count = 0;
    void add_read(int fd) {
        if (fd >= 0 && read_count < MAX) read[read_count++] = fd;
    }
    void add_write(int fd) {
        if (fd >= 0 && write_count < MAX) write[write_count++] = fd;
    }
};

// A front end shows the screen and delivers local keys as 16-bit PC key codes (character in
// the low byte, BIOS scan code in the high byte).
class ConsoleFrontEnd {
  public:
    virtual ~ConsoleFrontEnd() = default;
    virtual void show(const ConsoleScreen &screen) = 0;
    virtual bool key_pending() = 0;
    virtual int read_key() = 0; // -1 when none is waiting
    virtual int key_fd() = 0;   // descriptor to poll for keys, -1 when none
    // Everything a wait must wake for: the key descriptor, and for a front end that serves
    // more than one screen, theirs too.
    virtual void add_wait_fds(WaitDescriptors &fds) { fds.add_read(key_fd()); }
    virtual int key_timeout_ms() { return -1; } // pending escape-sequence decision, -1 none
    virtual void beep() = 0;
    virtual void suspend() = 0; // give the terminal back (operating-system shell)
    virtual void resume() = 0;  // take it again and redraw everything
    // The sysop's terminal as descriptors for input and output (the operating-system shell
    // runs on them); -1 when the front end has none.
    virtual int terminal_fd() { return -1; }
    virtual int terminal_out_fd() { return terminal_fd(); }
};

// The front end in use; none (headless) by default. The console does not own it.
void console_set_front_end(ConsoleFrontEnd *front_end);
ConsoleFrontEnd *console_front_end();

// Console initialise: window 1,1,80,25, attribute 7, screen cleared, caret on. In silent mode
// the console draws into its invisible buffer only: nothing is shown, no key is read.
bool console_initialise(bool silent);
void console_shutdown();
bool console_is_silent();

void console_set_window(int left, int top, int right, int bottom);
void console_set_cursor(int column, int row);
void console_get_cursor(int *column, int *row);
void console_set_attribute(uint8_t attribute);
uint8_t console_get_attribute();
void console_set_scrolling(bool on);
void console_show_caret(bool on);
TextInfo console_get_text_info();
void console_set_text_info(const TextInfo &info);

// Draws bytes at the cursor: bell beeps, backspace, tab, line feed and carriage return move the
// cursor, every other byte is stored with the current attribute.
void console_write(const void *bytes, size_t count);
void console_write_string(const char *text);
void console_write_formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
void console_clear();
void console_clear_to_end_of_line();

// Stores up to `length` bytes as cells from screen column/row onward in the given attribute,
// cut at the right edge of the screen; no byte is interpreted and the cursor does not move.
void console_put_text(int column, int row, const char *text, size_t length, uint8_t attribute);
// Fills a screen rectangle (inclusive, clipped to the screen) with one cell.
void console_fill(int left, int top, int right, int bottom, Cell cell);

// Rectangles in screen coordinates, inclusive; `cells` holds (right-left+1)*(bottom-top+1)
// cells row by row.
bool console_get_block(int left, int top, int right, int bottom, Cell *cells);
void console_put_block(int left, int top, int right, int bottom, const Cell *cells);
bool console_copy_block(int left, int top, int right, int bottom, int to_left, int to_top);

// A framed box that remembers what it covers; closing restores it.
struct ConsoleFrame;
ConsoleFrame *console_open_frame(int left, int top, int right, int bottom, uint8_t attribute,
                                 const char *title, uint8_t title_attribute);
void console_close_frame(ConsoleFrame *frame);

// A centred framed box with one line of text (up to 74 characters) and, when given, a title
// centred in its top edge in its own attribute; removal restores what it covered.
void console_message(const char *text, const char *title = nullptr, uint8_t title_attribute = 0x19);
void console_remove_message();
// Forgets a message box without restoring its cells (the screen was reset under it).
void console_forget_message();

// Puts the cursor on a screen position (1-based), expressed relative to the window and clamped
// into it.
void console_set_cursor_on_screen(int column, int row);

// Local-only line editor: takes key events from `next_event` (false: no more) until Enter.
struct InputEvent;
void console_edit_field(int column, int row, char *text, int maximum_length,
                        bool (*next_event)(InputEvent *event));

// The local ANSI and AVATAR renderer: draws bytes as the caller's terminal would, keeping its
// parse state between calls. Every colour it applies is passed to `attribute_applied`.
void console_emulate(const void *bytes, size_t count, void (*attribute_applied)(uint8_t));
void console_emulate_reset();

// The whole screen as it stands (for front ends and tests).
const ConsoleScreen &console_screen();
// Shows the screen on the front end when it changed since the last flush.
void console_flush();
void console_beep();

// Local keys from the front end (none when silent or headless).
bool console_key_pending();
int console_read_key(); // -1 when none
int console_key_fd();   // -1 when none
// Adds the front end's descriptors to a wait (none when silent or headless).
void console_add_wait_fds(WaitDescriptors &fds);
