// The telnet layer of a link that is the caller's raw telnet connection. Received bytes pass
// through a filter that removes option negotiation (IAC WILL/WONT/DO/DONT option), the other
// two-byte commands and subnegotiations (IAC SB ... IAC SE), turns IAC IAC into one 0xFF and
// CR NUL or CR LF into CR. Sent bytes have every 0xFF doubled. The filter keeps its state
// between calls, so a command split across reads is removed the same as one in a single read.
// Pure byte work: no I/O, no answers to the caller's negotiation (the door only offers to echo
// and to suppress go-ahead, once, when the link opens).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t TELNET_IAC = 0xFF;
constexpr uint8_t TELNET_DONT = 0xFE;
constexpr uint8_t TELNET_DO = 0xFD;
constexpr uint8_t TELNET_WONT = 0xFC;
constexpr uint8_t TELNET_WILL = 0xFB;
constexpr uint8_t TELNET_SB = 0xFA;
constexpr uint8_t TELNET_SE = 0xF0;
constexpr uint8_t TELNET_OPTION_ECHO = 1;
constexpr uint8_t TELNET_OPTION_SUPPRESS_GO_AHEAD = 3;

// A subnegotiation longer than this is taken as garbage: the filter gives up on it and treats
// what follows as data again, so a caller can never make the door swallow all later input.
constexpr size_t TELNET_SUBNEGOTIATION_LIMIT = 1024;

struct TelnetFilter {
    enum class State : uint8_t {
        data,                  // ordinary bytes
        command,               // after IAC
        option,                // after IAC WILL/WONT/DO/DONT: the option byte follows
        subnegotiation,        // inside IAC SB ...
        subnegotiation_command // IAC inside a subnegotiation
    };
    State state = State::data;
    bool after_cr = false; // the last data byte was CR: a NUL or LF right after it is dropped
    size_t subnegotiation_length = 0;
};

// Filters `count` received bytes into `out` (room for `count` bytes; it may be `in` itself) and
// returns how many bytes were written.
size_t telnet_receive(TelnetFilter &filter, const uint8_t *in, size_t count, uint8_t *out);

// Copies `count` bytes to `out` (room for 2 * `count` bytes) with every 0xFF doubled; returns
// how many bytes were written.
size_t telnet_escape(const uint8_t *in, size_t count, uint8_t *out);

// Sent once when the door opens a raw telnet connection: IAC WILL ECHO, IAC WILL SUPPRESS-GO-
// AHEAD, so the caller's client neither echoes locally nor waits for line mode.
extern const uint8_t telnet_open_offer[6];
