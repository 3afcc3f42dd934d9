// Descriptor transports of the remote link: standard input and output, a descriptor handed over
// by the BBS (a socket, a pty or a serial line), and a loopback TCP connection the door makes.
// A tty is switched to raw, 8-bit clean mode for the session and put back as it was at close.
// On a real serial line (modem-control ioctls work, not a pty) carrier is DCD, DTR is the real
// line, RTS/CTS follows the flow-control setting and a standard speed is programmed. On a pty,
// pipe or socket, carrier is the peer still being there; dropping DTR hangs up a socket
// (shutdown) and only marks the line hung up otherwise.
// This file moves bytes and nothing else: rings, telnet and Enter handling live in link.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include <termios.h>

#include "terminal/link.h"

// How a line is set up when a transport opens.
struct LineSettings {
    uint32_t speed = 0;  // BPS to program on a serial line; 0 or a non-standard rate leaves it
    bool rts_cts = true; // hardware flow control on a serial line
};

// The speed constant of termios for a BPS rate, or B0 when the rate is not a standard one.
speed_t standard_speed(uint32_t bps);

// The raw, 8-bit clean form of a tty mode: no echo, no line editing, no signal keys, no CR or
// LF translation either way, no XON/XOFF, 8 data bits without parity, reads return at once.
termios raw_mode(const termios &cooked);

class FdTransport final : public LinkTransport {
  public:
    // Takes the descriptors (they may be one and the same) for the session. `owned`: close them
    // at close(), or at once when attaching fails; otherwise they are only put back as they
    // were found.
    static LinkResult attach(int read_fd, int write_fd, bool owned, const LineSettings &settings,
                             std::unique_ptr<FdTransport> *out);
    // Connects to 127.0.0.1:port (close-on-exec, no Nagle delay) and attaches the socket.
    static LinkResult connect_loopback(uint16_t port, const LineSettings &settings,
                                       std::unique_ptr<FdTransport> *out);
    ~FdTransport() override;

    int read_some(uint8_t *buffer, int capacity) override;
    int write_some(const uint8_t *bytes, int count) override;
    bool carrier() override;
    void set_dtr(bool on) override;
    int read_fd() override { return read_.fd; }
    int write_fd() override { return write_.fd; }
    size_t pending_output() override;
    void close() override;

    bool serial_line() const { return read_.serial; }
    bool socket() const { return read_.socket; }

  private:
    // What is kept of one descriptor: its kind and the state to put back at close.
    struct End {
        int fd = -1;
        bool tty = false;
        bool serial = false; // a tty whose modem-control lines work and that is not a pty
        bool socket = false;
        bool mode_saved = false; // `saved_mode` must be put back
        termios saved_mode{};
        int saved_flags = -1;      // file status flags to put back (O_NONBLOCK was added), -1 none
        int saved_modem = -1;      // modem-control bits before opening (serial), -1 none
        bool same_as_read = false; // the write end is the read end's descriptor or device
    };

    FdTransport() = default;
    LinkResult prepare(End &end, bool set_mode, const LineSettings &settings);
    void restore(End &end);

    End read_;
    End write_;
    bool owned_ = false;
    bool closed_ = false;
    bool gone_ = false;    // the peer has gone (end of file, hang-up, reset, EPIPE)
    bool hung_up_ = false; // DTR was dropped on a line without a DTR of its own
};
