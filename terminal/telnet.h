// The telnet layer of a link that is the caller's raw telnet connection. Received bytes pass
// through a filter that removes option negotiation (IAC WILL/WONT/DO/DONT option), the other
// two-byte commands and subnegotiations (IAC SB ... IAC SE), turns IAC IAC into one 0xFF and
// CR NUL or CR LF into CR. Sent bytes have every 0xFF doubled. The filter keeps its state
// between calls, so a command split across reads is removed the same as one in a single read.
//
// Negotiation follows the telnet option rules with a state per option and side (no, yes, and
// asked by the door without an answer yet): the door offers ECHO, SUPPRESS-GO-AHEAD and BINARY
// from its side and asks for BINARY from the client's when the link opens; it accepts BINARY
// and SUPPRESS-GO-AHEAD from the client and ECHO, SUPPRESS-GO-AHEAD and BINARY for itself, and
// refuses every other option, once. A request that changes nothing (the option already is as
// asked, or was refused before) and an answer to the door's own request are never answered, so
// nothing loops and a storm of requests gets at most one answer an option and side. Pure byte work:
// the answers are handed back for the link to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t TELNET_IAC = 0xFF;
constexpr uint8_t TELNET_DONT = 0xFE;
constexpr uint8_t TELNET_DO = 0xFD;
constexpr uint8_t TELNET_WONT = 0xFC;
constexpr uint8_t TELNET_WILL = 0xFB;
constexpr uint8_t TELNET_SB = 0xFA;
constexpr uint8_t TELNET_SE = 0xF0;
constexpr uint8_t TELNET_OPTION_BINARY = 0;
constexpr uint8_t TELNET_OPTION_ECHO = 1;
constexpr uint8_t TELNET_OPTION_SUPPRESS_GO_AHEAD = 3;

// A subnegotiation longer than this is taken as garbage: the filter gives up on it and treats
// what follows as data again, so a caller can never make the door swallow all later input.
constexpr size_t TELNET_SUBNEGOTIATION_LIMIT = 1024;

// Where one side of one option stands.
enum class TelnetOptionState : uint8_t {
    no,
    yes,
    asked,  // the door asked for it and waits for the answer
    refused // off, and the door has refused it once: asked again, it stays off unanswered
};

struct TelnetFilter {
    enum class State : uint8_t {
        data,                  // ordinary bytes
        command,               // after IAC
        option,                // after IAC WILL/WONT/DO/DONT: the option byte follows
        subnegotiation,        // inside IAC SB ...
        subnegotiation_command // IAC inside a subnegotiation
    };
    State state = State::data;
    uint8_t verb = 0;      // WILL, WONT, DO or DONT waiting for its option byte
    bool after_cr = false; // the last data byte was CR: a NUL or LF right after it is dropped
    size_t subnegotiation_length = 0;
    TelnetOptionState door_side[256] = {};   // options the door performs (asked with DO/DONT)
    TelnetOptionState client_side[256] = {}; // options the client performs (WILL/WONT)
};

// Filters `count` received bytes into `out` (room for `count` bytes; it may be `in` itself) and
// returns how many bytes were written. The answers to the client's negotiation are appended to
// `answers` (at most `count` bytes; dropped when it is nullptr).
size_t telnet_receive(TelnetFilter &filter, const uint8_t *in, size_t count, uint8_t *out,
                      std::string *answers = nullptr);

// Copies `count` bytes to `out` (room for 2 * `count` bytes) with every 0xFF doubled; returns
// how many bytes were written.
size_t telnet_escape(const uint8_t *in, size_t count, uint8_t *out);

// What the door sends once when it opens a raw telnet connection, and the filter's state set to
// wait for the answers: IAC WILL ECHO and IAC WILL SUPPRESS-GO-AHEAD (the client neither
// echoes locally nor waits for line mode), IAC WILL BINARY and IAC DO BINARY (8-bit bytes both
// ways).
std::string telnet_open(TelnetFilter &filter);
