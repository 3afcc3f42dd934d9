// The telnet receive filter, its option negotiation and the send escape (see telnet.h). One
// state per position inside a command; unknown commands are skipped, never fatal.
#include "terminal/telnet.h"

#include <cstring>

namespace {

using State = TelnetFilter::State;
using OptionState = TelnetOptionState;

// Options the door performs itself, and options it lets the client perform.
bool door_performs(uint8_t option) {
    return option == TELNET_OPTION_ECHO || option == TELNET_OPTION_SUPPRESS_GO_AHEAD ||
           option == TELNET_OPTION_BINARY;
}
bool client_may_perform(uint8_t option) {
    return option == TELNET_OPTION_BINARY || option == TELNET_OPTION_SUPPRESS_GO_AHEAD;
}

void answer(std::string *answers, uint8_t verb, uint8_t option) {
    if (answers == nullptr) return;
    answers->push_back(static_cast<char>(TELNET_IAC));
    answers->push_back(static_cast<char>(verb));
    answers->push_back(static_cast<char>(option));
}

// One side of one option, asked by the client to be on (`on`) or off. `supported`: the door
// agrees to it being on. `yes_verb`/`no_verb`: the door's answers (WILL/WONT or DO/DONT).
void negotiate(OptionState &side, bool on, bool supported, uint8_t yes_verb, uint8_t no_verb,
               uint8_t option, std::string *answers) {
    if (on) {
        if (side == OptionState::yes) return; // already on: no answer
        if (side == OptionState::asked) {     // the answer to the door's request
            side = OptionState::yes;
            return;
        }
        if (supported) {
            side = OptionState::yes;
            answer(answers, yes_verb, option);
        } else if (side != OptionState::refused) {
            side = OptionState::refused; // it stays off, and is refused only this once
            answer(answers, no_verb, option);
        }
    } else {
        if (side == OptionState::no || side == OptionState::refused) return; // already off
        if (side == OptionState::asked) { // the door's request was refused
            side = OptionState::no;
            return;
        }
        side = OptionState::no;
        answer(answers, no_verb, option); // agreeing that it goes off
    }
}

void option_byte(TelnetFilter &filter, uint8_t option, std::string *answers) {
    switch (filter.verb) {
    case TELNET_DO:
    case TELNET_DONT:
        negotiate(filter.door_side[option], filter.verb == TELNET_DO, door_performs(option),
                  TELNET_WILL, TELNET_WONT, option, answers);
        break;
    default:
        negotiate(filter.client_side[option], filter.verb == TELNET_WILL,
                  client_may_perform(option), TELNET_DO, TELNET_DONT, option, answers);
        break;
    }
}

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
        filter.verb = byte;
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

size_t telnet_receive(TelnetFilter &filter, const uint8_t *in, size_t count, uint8_t *out,
                      std::string *answers) {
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
            option_byte(filter, byte, answers);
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
    // Runs between two 0xFF bytes are copied whole.
    size_t written = 0;
    const uint8_t *end = in + count;
    while (in < end) {
        const void *found = memchr(in, TELNET_IAC, static_cast<size_t>(end - in));
        const uint8_t *stop = found != nullptr ? static_cast<const uint8_t *>(found) + 1 : end;
        const size_t run = static_cast<size_t>(stop - in);
        memcpy(out + written, in, run);
        written += run;
        if (found != nullptr) out[written++] = TELNET_IAC;
        in = stop;
    }
    return written;
}

std::string telnet_open(TelnetFilter &filter) {
    filter.door_side[TELNET_OPTION_ECHO] = OptionState::asked;
    filter.door_side[TELNET_OPTION_SUPPRESS_GO_AHEAD] = OptionState::asked;
    filter.door_side[TELNET_OPTION_BINARY] = OptionState::asked;
    filter.client_side[TELNET_OPTION_BINARY] = OptionState::asked;
    std::string offer;
    answer(&offer, TELNET_WILL, TELNET_OPTION_ECHO);
    answer(&offer, TELNET_WILL, TELNET_OPTION_SUPPRESS_GO_AHEAD);
    answer(&offer, TELNET_WILL, TELNET_OPTION_BINARY);
    answer(&offer, TELNET_DO, TELNET_OPTION_BINARY);
    return offer;
}
