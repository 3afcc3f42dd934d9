// The configuration program's own text console: PC colours on black through
// ANSI codes, clear screen, writing, reading a key with or without echo,
// reading a line, waiting. It works on two descriptors (normally 0 and 1).
//
// On a terminal, keys are read with canonical mode and echo switched off and
// lines with the terminal's ordinary line editing; the original settings come
// back when the console is destroyed or the program is stopped by a signal.
// When input is not a terminal, keys and lines are read from it all the same:
// a key is one byte, a line ends at LF, CR or CR LF.
//
// The console knows nothing of the interview or the configuration file.
#pragma once

#include "prompt_pieces.h"

#include <optional>
#include <string>
#include <string_view>

#include <termios.h>

namespace jxcfg {

class Console {
  public:
    Console(int in_fd, int out_fd);
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // Clears the screen in the current colour and homes the cursor.
    void clear_screen();
    // Sets the text colour (0-15, BLINK added for flashing) on black.
    void set_colour(int colour);
    // Writes text in the text colour.
    void write(std::string_view text);
    // Writes each piece in its own colour, then returns to the text colour.
    void write_pieces(const Pieces &pieces);

    // Puts the terminal into the mode for the next read. The interview calls
    // these before it prints a prompt, so that keys typed as soon as the
    // prompt shows are already read the right way (not echoed, for a key).
    void expect_key();
    void expect_line();

    // One key, not echoed. Empty at the end of input.
    std::optional<unsigned char> read_key_no_echo();
    // One key, echoed when it is a printable character. Empty at the end of
    // input.
    std::optional<unsigned char> read_key_echo();
    // One line without its line end, of which only the first `max_length`
    // characters are kept. Empty at the end of input.
    std::optional<std::string> read_line(std::size_t max_length);

    // Writes out what is pending and waits the given time.
    void wait_ms(int milliseconds);
    // Writes out what is pending.
    void flush();

  private:
    enum class Mode { original, key, line };

    void set_mode(Mode mode);
    void emit_colour(int colour);
    std::optional<unsigned char> read_byte();

    int in_fd_;
    int out_fd_;
    bool is_terminal_ = false;
    termios original_{};
    Mode mode_ = Mode::original;
    int text_colour_ = -1;  // set by set_colour
    int shown_colour_ = -1; // last colour sent to the terminal; -1 unknown
    bool skip_lf_ = false;  // a CR ended the last read: a following LF belongs to it
    std::string pending_;   // output not yet written
};

} // namespace jxcfg
