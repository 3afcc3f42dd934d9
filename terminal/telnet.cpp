// The telnet receive filter and send escape (see telnet.h). One state per position inside a
// command; unknown commands are skipped, never fatal.
#include "terminal/telnet.h"

const uint8_t telnet_open_offer[6] = {TELNET_IAC, TELNET_WILL, TELNET_OPTION_ECHO,
                                      TELNET_IAC, TELNET_WILL, TELNET_OPTION_SUPPRESS_GO_AHEAD};

namespace {

using State = TelnetFilter::State;

// A data byte: CR NUL and CR LF collapse to CR.
void put_data(TelnetFilter &filter, uint8_t byte, uint8_t *out, size_t &written) {
    if (filter.after_cr && (byte == 0 || byte == '\n')) {
        filter.after_cr = false;
        return;
    }
    filter.after_cr = byte == '\r';
    out[written++] = byte;
}

// The byte after IAC, outside or inside a subnegotiation.
void command_byte(TelnetFilter &filter, uint8_t byte, uint8_t *out, size_t &written) {
    switch (byte) {
    case TELNET_IAC:
        put_data(filter, byte, out, written);
        filter.state = State::data;
        break;
    case TELNET_WILL:
    case TELNET_WONT:
    case TELNET_DO:
    case TELNET_DONT:
        filter.state = State::option;
        break;
    case TELNET_SB:
        filter.state = State::subnegotiation;
        filter.subnegotiation_length = 0;
        break;
    default: // NOP, GA, AYT, BRK, IP, a stray SE ...: two bytes, removed
        filter.state = State::data;
        break;
    }
}

} // namespace

size_t telnet_receive(TelnetFilter &filter, const uint8_t *in, size_t count, uint8_t *out) {
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = in[i];
        switch (filter.state) {
        case State::data:
            if (byte == TELNET_IAC)
                filter.state = State::command;
            else
                put_data(filter, byte, out, written);
            break;
        case State::command:
            command_byte(filter, byte, out, written);
            break;
        case State::option:
            filter.state = State::data;
            break;
        case State::subnegotiation:
            if (byte == TELNET_IAC) {
                filter.state = State::subnegotiation_command;
            } else if (++filter.subnegotiation_length > TELNET_SUBNEGOTIATION_LIMIT) {
                // Never ended: give up on it and let the caller's bytes through again.
                filter.state = State::data;
                put_data(filter, byte, out, written);
            }
            break;
        case State::subnegotiation_command:
            if (byte == TELNET_SE) {
                filter.state = State::data;
            } else if (byte == TELNET_IAC) { // an escaped 0xFF inside the subnegotiation
                filter.state = State::subnegotiation;
                ++filter.subnegotiation_length;
            } else { // a command without the closing SE: the subnegotiation has ended
                command_byte(filter, byte, out, written);
            }
            break;
        }
    }
    return written;
}

size_t telnet_escape(const uint8_t *in, size_t count, uint8_t *out) {
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        out[written++] = in[i];
        if (in[i] == TELNET_IAC) out[written++] = TELNET_IAC;
    }
    return written;
}
