// The ncursesw front end: shows the console's cells on the sysop's terminal and reads the
// sysop's keys from it. It draws glyphs only: every CP437 byte, control bytes included, is
// turned into its Unicode character (or, on a terminal that is not UTF-8, a plain stand-in),
// so no byte of the caller's ever reaches the terminal as a control code. Keys are read as raw
// bytes from the input descriptor and decoded by terminal/keys; ncurses is used for output
// only. One front end may be open at a time (ncurses keeps one current screen).
//
// A terminal larger than 80x25 shows the console in its top-left corner; a smaller one shows
// what fits, with a note on its last row after every resize until the next key.
#include "terminal/console_terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include "terminal/clock.h"
#include "terminal/cp437.h"
#include "terminal/keys.h"

namespace {

// Several resize signals before the next check collapse into one; check_resize clears the flag.
volatile sig_atomic_t window_resized = 0;

// A signal handler must not call ncurses, so it just raises the flag. The resizing happens in
// check_resize, on the next show or key_pending.
void note_resize(int) {
    window_resized = 1;
}

// Curses colour numbers of the eight PC colours (the PC order swaps blue/red, cyan/brown).
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How an attribute byte reaches the terminal: reverse and bold alone, 64 colour pairs with bold
// for bright foregrounds, or 128 pairs with real bright colours.
enum class ColourMode { none, eight, sixteen };

class TerminalFrontEnd;
TerminalFrontEnd *active_front_end = nullptr;
// An atexit handler cannot be withdrawn, so one registration serves every front end opened during
// the process.
bool exit_handler_registered = false;
void restore_terminal_at_exit();

class TerminalFrontEnd final : public ConsoleFrontEnd {
  public:
    TerminalFrontEnd(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
    ~TerminalFrontEnd() override { close(); }

    bool open() {
        if (active_front_end != nullptr) return false;
        // Adopts the environment's character set when the program still runs in the "C" locale; a
        // locale already chosen is kept. This has to precede nl_langinfo and newterm, which both
        // depend on it.
        if (strcmp(setlocale(LC_CTYPE, nullptr), "C") == 0) setlocale(LC_CTYPE, "");
        utf8_ = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        decoder_.utf8 = utf8_;

        // fclose also closes the descriptor beneath a stream. Duplicates let release_files close
        // both streams while the caller's descriptors stay open.
        int in_copy = dup(in_fd_), out_copy = dup(out_fd_);
        if (in_copy >= 0) in_file_ = fdopen(in_copy, "r");
        if (out_copy >= 0) out_file_ = fdopen(out_copy, "w");
        if (in_file_ == nullptr || out_file_ == nullptr) {
            // A failed fdopen leaves its descriptor open, and with no stream release_files cannot
            // reach it.
            if (in_file_ == nullptr && in_copy >= 0) ::close(in_copy);
            if (out_file_ == nullptr && out_copy >= 0) ::close(out_copy);
            release_files();
            return false;
        }

        struct sigaction action {};
        action.sa_handler = note_resize;
        sigemptyset(&action.sa_mask);
        // Installed before newterm because ncurses sets its own SIGWINCH handler when it finds the
        // default one in place. The old action is kept for close and for a failed newterm.
        sigaction(SIGWINCH, &action, &previous_winch_);

        screen_ = newterm(nullptr, out_file_, in_file_);
        if (screen_ == nullptr) {
            sigaction(SIGWINCH, &previous_winch_, nullptr);
            release_files();
            return false;
        }
        set_term(screen_);
        // Control keys such as Ctrl-C and Ctrl-S now arrive as bytes instead of raising signals or
        // stopping output.
        raw();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, FALSE);
        leaveok(stdscr, FALSE);
        // Drawing the bottom-right cell would otherwise be able to scroll the whole screen.
        scrollok(stdscr, FALSE);
        setup_colours();

        active_front_end = this;
        if (!exit_handler_registered) {
            exit_handler_registered = true;
            std::atexit(restore_terminal_at_exit);
        }
        take_terminal_size();
        erase();
        refresh();
        return true;
    }

    // Gives the terminal back: ncurses leaves it in the modes it found.
    void close() {
        // A null screen means open failed or close has already run, so the destructor may call
        // this again at no cost.
        if (screen_ == nullptr) return;
        if (!suspended_) endwin();
        // The screen writes through the streams, so it goes before release_files closes them.
        delscreen(screen_);
        screen_ = nullptr;
        sigaction(SIGWINCH, &previous_winch_, nullptr);
        release_files();
        if (active_front_end == this) active_front_end = nullptr;
    }

    // Puts the terminal modes back but frees nothing. Setting suspended_ stops later drawing and
    // keeps a later close from calling endwin a second time.
    void restore_at_exit() {
        if (screen_ != nullptr && !suspended_) {
            endwin();
            suspended_ = true;
        }
    }

    void show(const ConsoleScreen &screen) override {
        // Stored even while suspended, so that resume redraws the newest screen and not the one
        // shown before the shell.
        last_ = screen;
        have_last_ = true;
        if (suspended_ || screen_ == nullptr) return;
        check_resize();
        draw(false);
    }

    bool key_pending() override {
        if (screen_ == nullptr || suspended_) return false;
        check_resize();
        read_input();
        // A lone Escape looks like the start of a key sequence. When nothing has completed it
        // within the delay, the decoder is told to settle for what it has.
        if (key_decoder_waiting(decoder_) && clock_ms() - prefix_started_ms_ >= KEY_ESCAPE_DELAY_MS)
            take(key_decoder_timeout(decoder_));
        return !keys_.empty();
    }

    int read_key() override {
        if (keys_.empty() && !key_pending()) return -1;
        int key = keys_.front();
        keys_.pop_front();
        // The first key taken after a resize removes the size note; the full redraw brings back
        // the cells beneath it.
        if (size_note_) {
            size_note_ = false;
            draw(true);
        }
        return key;
    }

    // After a hang-up the descriptor would be ready all the time, so -1 keeps it out of the
    // caller's wait.
    int key_fd() override { return input_alive_ && !suspended_ && screen_ ? in_fd_ : -1; }

    // Milliseconds until the unfinished prefix expires. Zero makes the wait return at once, and
    // the following key_pending settles the prefix.
    int key_timeout_ms() override {
        if (!key_decoder_waiting(decoder_)) return -1;
        int64_t left = prefix_started_ms_ + KEY_ESCAPE_DELAY_MS - clock_ms();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    void beep() override {
        if (screen_ != nullptr && !suspended_) ::beep();
    }

    void suspend() override {
        if (screen_ == nullptr || suspended_) return;
        endwin();
        suspended_ = true;
    }

    void resume() override {
        if (screen_ == nullptr || !suspended_) return;
        suspended_ = false;
        tcflush(in_fd_, TCIFLUSH); // what was typed for the shell is not for the door
        // Drops a sequence left half-read before the shell. The fresh decoder has lost the
        // character set setting, which the next line puts back.
        decoder_ = KeyDecoder{};
        decoder_.utf8 = utf8_;
        reset_prog_mode();
        take_terminal_size();
        // The shell has written over the terminal, so ncurses' picture of it is wrong. This makes
        // the next refresh clear and repaint everything instead of sending differences.
        clearok(curscr, TRUE);
        draw(true);
    }

    int terminal_fd() override { return in_fd_; }
    int terminal_out_fd() override { return out_fd_; }

  private:
    void release_files() {
        if (in_file_ != nullptr) fclose(in_file_);
        if (out_file_ != nullptr) fclose(out_file_);
        in_file_ = out_file_ = nullptr;
    }

    void setup_colours() {
        colour_mode_ = ColourMode::none;
        if (!has_colors() || start_color() == ERR) return;
        // Sixteen foregrounds on eight backgrounds take pairs 1 to 128; pair 0 is reserved for the
        // terminal's default colours, hence 129. The eight-colour case needs 64 + 1 = 65 in the
        // same way.
        if (COLORS >= 16 && COLOR_PAIRS >= 129) {
            colour_mode_ = ColourMode::sixteen;
            for (int background = 0; background < 8; ++background)
                for (int foreground = 0; foreground < 16; ++foreground)
                    init_pair(
                        static_cast<short>(1 + foreground + 16 * background),
                        static_cast<short>(PC_TO_CURSES[foreground & 7] + (foreground & 8 ? 8 : 0)),
                        PC_TO_CURSES[background]);
        } else if (COLOR_PAIRS >= 65) {
            colour_mode_ = ColourMode::eight;
            for (int background = 0; background < 8; ++background)
                for (int foreground = 0; foreground < 8; ++foreground)
                    init_pair(static_cast<short>(1 + foreground + 8 * background),
                              PC_TO_CURSES[foreground], PC_TO_CURSES[background]);
        }
    }

    // Splits a PC attribute into foreground (bits 0-3), background (bits 4-6) and blink (bit 7).
    // The pair numbers must match those made in setup_colours. For 0x19, foreground 9 on
    // background 1, sixteen colours give pair 1 + 9 + 16 = 26; eight give 1 + 1 + 8 = 10 plus
    // bold; without colour it becomes reverse and bold.
    void style_of(uint8_t attribute, attr_t *attributes, short *pair) const {
        int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
        *attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
        *pair = 0;
        switch (colour_mode_) {
        case ColourMode::sixteen:
            *pair = static_cast<short>(1 + foreground + 16 * background);
            break;
        case ColourMode::eight:
            *pair = static_cast<short>(1 + (foreground & 7) + 8 * background);
            if (foreground & 8) *attributes |= A_BOLD;
            break;
        case ColourMode::none:
            if (background != 0) *attributes |= A_REVERSE;
            if (foreground & 8) *attributes |= A_BOLD;
            break;
        }
    }

    // A plain stand-in for terminals that cannot show Unicode: line drawing through the
    // terminal's own line set where it has one, '?' otherwise.
    static chtype plain_glyph(uint8_t byte) {
        if (byte >= 32 && byte < 127) return byte;
        switch (byte) {
        case 0:
        case 255:
            return ' ';
        // Single and double lines share one glyph, since the basic line set has no double form.
        // The message box's mixed frame (0xD6, 0xB7, 0xD3, 0xBD) therefore comes out as a plain
        // single-line box.
        case 0xB3:
        case 0xBA:
            return ACS_VLINE;
        case 0xC4:
        case 0xCD:
            return ACS_HLINE;
        case 0xDA:
        case 0xC9:
        case 0xD5:
        case 0xD6:
            return ACS_ULCORNER;
        case 0xBF:
        case 0xBB:
        case 0xB7:
        case 0xB8:
            return ACS_URCORNER;
        case 0xC0:
        case 0xC8:
        case 0xD3:
        case 0xD4:
            return ACS_LLCORNER;
        case 0xD9:
        case 0xBC:
        case 0xBD:
        case 0xBE:
            return ACS_LRCORNER;
        case 0xB0:
        case 0xB1:
        case 0xB2:
            return ACS_CKBOARD;
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF:
            return ACS_BLOCK;
        default:
            // Control bytes end here too, as do tees, crosses and accented letters.
            return '?';
        }
    }

    void draw_cell(int row, int column, const Cell &cell) {
        attr_t attributes;
        short pair;
        style_of(cell.attribute, &attributes, &pair);
        if (utf8_) {
            wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.character)), 0};
            cchar_t glyph;
            setcchar(&glyph, text, attributes, pair, nullptr);
            mvadd_wch(row, column, &glyph);
        } else {
            mvaddch(row, column, plain_glyph(cell.character) | attributes | COLOR_PAIR(pair));
        }
    }

    // Draws the cells that changed since the last drawing (all of them when `everything`),
    // the size note and the caret.
    void draw(bool everything) {
        // Before the first show there are no cells to draw, but the refresh still carries out a
        // pending erase or clear.
        if (!have_last_) {
            refresh();
            return;
        }
        int rows = std::min(LINES, SCREEN_ROWS), columns = std::min(COLS, SCREEN_COLUMNS);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const Cell &cell = last_.cells[row][column];
                // A cell is skipped only while drawn_ truly describes the terminal; after a resize
                // or a size note drawn_valid_ is false and every visible cell is redrawn.
                if (!everything && drawn_valid_ && drawn_.cells[row][column] == cell) continue;
                draw_cell(row, column, cell);
            }
        drawn_ = last_;
        drawn_valid_ = true;
        if (size_note_) draw_size_note();
        // A cursor outside a small terminal is hidden, for example row 25 on 24 lines.
        bool caret =
            last_.caret_visible && last_.cursor_row <= LINES && last_.cursor_column <= COLS;
        curs_set(caret ? 1 : 0);
        // Comes after all drawing, because each drawing call moves the cursor and refresh leaves
        // the caret where the last move put it. Console positions count from 1, curses from 0.
        if (caret) move(last_.cursor_row - 1, last_.cursor_column - 1);
        refresh();
    }

    void draw_size_note() {
        char note[120];
        snprintf(note, sizeof note,
                 " Terminal %dx%d is smaller than the 80x25 console: the top-left part shows ",
                 COLS, LINES);
        attrset(A_REVERSE);
        mvaddnstr(LINES - 1, 0, note, COLS);
        // Window attributes are merged into characters added later, so reverse must not stay set.
        attrset(A_NORMAL);
        // The note covers cells: they are drawn again once it goes.
        drawn_valid_ = false;
    }

    void take_terminal_size() {
        // A terminal that does not know its size may report zeros; the size ncurses already has is
        // then kept.
        struct winsize size {};
        if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
            (size.ws_row != LINES || size.ws_col != COLS))
            resizeterm(size.ws_row, size.ws_col);
        size_note_ = LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS;
    }

    void check_resize() {
        if (!window_resized) return;
        // Cleared before the size is read: a signal arriving during the work sets it again and is
        // handled on the next call, not lost.
        window_resized = 0;
        take_terminal_size();
        // Wipes what remains outside the console's area, which draw does not touch.
        erase();
        clearok(curscr, TRUE);
        drawn_valid_ = false;
        draw(true);
    }

    // Drains the waiting bytes without blocking, as poll is given a zero timeout. A hang-up, end
    // of file or read error ends input for good.
    void read_input() {
        while (input_alive_) {
            struct pollfd poll_fd {
                in_fd_, POLLIN, 0
            };
            int ready = poll(&poll_fd, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return;
            if (!(poll_fd.revents & POLLIN)) {
                input_alive_ = false; // hung up: polling it again would return at once forever
                return;
            }
            uint8_t bytes[64];
            ssize_t count = ::read(in_fd_, bytes, sizeof bytes);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (count <= 0) {
                input_alive_ = false;
                return;
            }
            for (ssize_t i = 0; i < count; ++i) {
                bool was_waiting = key_decoder_waiting(decoder_);
                take(key_decoder_feed(decoder_, bytes[i]));
                // The delay runs from the byte that began the prefix; later bytes of the same
                // sequence do not restart it.
                if (!was_waiting && key_decoder_waiting(decoder_)) prefix_started_ms_ = clock_ms();
            }
            // A short read means the input was drained; a full 64 bytes may have more behind them,
            // so the loop polls again.
            if (count < static_cast<ssize_t>(sizeof bytes)) return;
        }
    }

    void take(const DecodedKeys &decoded) {
        for (int i = 0; i < decoded.count; ++i)
            keys_.push_back(decoded.codes[i]);
    }

    int in_fd_, out_fd_;
    FILE *in_file_ = nullptr;
    FILE *out_file_ = nullptr;
    SCREEN *screen_ = nullptr;
    struct sigaction previous_winch_ {};
    bool utf8_ = false;
    bool suspended_ = false;
    bool input_alive_ = true;
    bool size_note_ = false;
    ColourMode colour_mode_ = ColourMode::none;
    KeyDecoder decoder_;
    int64_t prefix_started_ms_ = 0;
    std::deque<int> keys_;
    ConsoleScreen last_;
    bool have_last_ = false;
    // What the last draw put on the terminal, compared with last_ to find changed cells.
    ConsoleScreen drawn_;
    bool drawn_valid_ = false;
};

void restore_terminal_at_exit() {
    if (active_front_end != nullptr) active_front_end->restore_at_exit();
}

} // namespace

// The caller owns the result and deletes it to give the terminal back. Null means a descriptor is
// not a terminal, another front end is open, or ncurses could not start.
ConsoleFrontEnd *console_open_terminal(int in_fd, int out_fd) {
    if (in_fd < 0 || out_fd < 0 || !isatty(in_fd) || !isatty(out_fd)) return nullptr;
    TerminalFrontEnd *front_end = new TerminalFrontEnd(in_fd, out_fd);
    if (!front_end->open()) {
        delete front_end;
        return nullptr;
    }
    return front_end;
}
