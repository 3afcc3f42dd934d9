// Terminal side of the configuration program's console: ANSI colour codes,
// termios modes for keys and lines, byte reads that treat CR LF as one line
// end, and the restore of the terminal on exit or on a stopping signal.
#include "ansi_console.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <unistd.h>

namespace jxcfg {

namespace {

// What a signal handler needs to put the terminal back. Only one console
// drives the terminal at a time.
int signal_fd = -1;
int signal_out_fd = -1;
termios signal_termios{};

void restore_and_reraise(int sig) {
    if (signal_fd >= 0) tcsetattr(signal_fd, TCSANOW, &signal_termios);
    if (signal_out_fd >= 0) {
        static const char reset[] = "\x1b[0m";
        ssize_t ignored = ::write(signal_out_fd, reset, sizeof reset - 1);
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the screen is gone; the file is what matters
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// PC colour numbers 0-7 in ANSI order (PC: blue is 1, ANSI: blue is 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

Console::Console(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    if (isatty(in_fd_) && tcgetattr(in_fd_, &original_) == 0) {
        is_terminal_ = true;
        signal_fd = in_fd_;
        signal_out_fd = out_fd_;
        signal_termios = original_;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaction(sig, &action, nullptr);
    }
}

Console::~Console() {
    flush();
    set_mode(Mode::original);
    if (is_terminal_) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            signal(sig, SIG_DFL);
        signal_fd = -1;
        signal_out_fd = -1;
    }
    if (shown_colour_ != -1) write_all(out_fd_, "\x1b[0m");
}

void Console::clear_screen() {
    pending_.append("\x1b[2J\x1b[H");
}

void Console::set_colour(int colour) {
    text_colour_ = colour;
    emit_colour(colour);
}

void Console::emit_colour(int colour) {
    if (colour == shown_colour_ || colour < 0) return;
    shown_colour_ = colour;
    pending_.append("\x1b[0");
    if (colour & 8) pending_.append(";1");
    if (colour & BLINK) pending_.append(";5");
    pending_.append(";3");
    pending_.push_back(static_cast<char>('0' + ansi_colour[colour & 7]));
    pending_.append(";40m");
}

void Console::write(std::string_view text) {
    pending_.append(text);
}

void Console::write_pieces(const Pieces &pieces) {
    for (const Piece &piece : pieces) {
        emit_colour(piece.colour);
        pending_.append(piece.text);
    }
    emit_colour(text_colour_);
}

void Console::flush() {
    write_all(out_fd_, pending_);
    pending_.clear();
}

void Console::set_mode(Mode mode) {
    if (!is_terminal_ || mode == mode_) return;
    termios settings = original_;
    if (mode == Mode::key) {
        settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
    } else if (mode == Mode::line) {
        // The terminal's ordinary line editing, whatever mode it was left in.
        settings.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
        settings.c_iflag |= ICRNL;
    }
    // TCSANOW keeps keys typed ahead; the mode changes before the next prompt
    // is shown, so nothing typed for that prompt is handled the old way.
    flush();
    if (tcsetattr(in_fd_, TCSANOW, &settings) == 0) mode_ = mode;
}

void Console::expect_key() {
    set_mode(Mode::key);
}

void Console::expect_line() {
    set_mode(Mode::line);
}

std::optional<unsigned char> Console::read_byte() {
    flush();
    for (;;) {
        unsigned char c = 0;
        ssize_t n = ::read(in_fd_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt; // end of input, or the terminal hung up
        if (skip_lf_) {
            skip_lf_ = false;
            if (c == '\n') continue;
        }
        return c;
    }
}

std::optional<unsigned char> Console::read_key_no_echo() {
    set_mode(Mode::key);
    auto key = read_byte();
    if (key && *key == '\r') skip_lf_ = true;
    return key;
}

std::optional<unsigned char> Console::read_key_echo() {
    auto key = read_key_no_echo();
    // Control keys are not echoed: sent raw they would move the cursor or
    // start terminal sequences instead of showing a character.
    if (key && *key >= 0x20 && *key < 0x7f) {
        pending_.push_back(static_cast<char>(*key));
        flush();
    }
    return key;
}

std::optional<std::string> Console::read_line(std::size_t max_length) {
    set_mode(Mode::line);
    std::string line;
    bool any = false; // a byte of this line was read, even if cut off
    for (;;) {
        auto c = read_byte();
        if (!c) {
            if (!any) return std::nullopt;
            return line; // last line without a line end
        }
        any = true;
        if (*c == '\n') return line;
        if (*c == '\r') {
            skip_lf_ = true;
            return line;
        }
        if (line.size() < max_length) line.push_back(static_cast<char>(*c));
    }
}

void Console::wait_ms(int milliseconds) {
    flush();
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace jxcfg
