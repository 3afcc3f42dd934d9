// The caller's key recogniser (see caller_keys.h), written as data: each state is a table of
// rows {first byte, last byte, action, next state}, the first row whose range holds the byte
// decides.
//   ground      ordinary bytes; ESC begins a sequence
//   escape      after ESC: "[" a control sequence, "O" a single-shift one, ESC a first Escape
//               key, anything else an Escape key followed by that byte
//   csi         after ESC [: parameter bytes until the final byte
//   csi_ignore  a control sequence too long to keep, dropped up to its final byte
//   ss3         after ESC O: modifier digits, then the final byte
//   linux_f     after ESC [ [: the Linux console's F1-F5 (A-E)
// The final bytes and "~" numbers name the keys they name for the sysop's keys (terminal/keys.h),
// with a few more final bytes that ANSI-BBS terminals send.
#include "terminal/caller_keys.h"

#include <cstddef>

#include "terminal/keys.h"

namespace {

enum State : uint8_t { GROUND, ESCAPE, CSI, CSI_IGNORE, SS3, LINUX_F, STATE_COUNT };

enum class Action : uint8_t {
    none,            // the byte is taken, nothing comes out
    character,       // the byte is a key of its own
    escape_key,      // a lone Escape key
    escape_and_byte, // a lone Escape key, then the byte again from ground
    begin,           // a sequence begins: no parameters yet
    collect,         // a parameter or intermediate byte
    csi_final,       // the final byte of a control sequence
    csi_bracket,     // "[" right after ESC [ (Linux F-keys), else a final byte
    ss3_final,       // the final byte of a single-shift sequence
    linux_final,     // the letter after ESC [ [
    abort            // not part of a sequence: drop it, the byte counts from ground
};

struct Transition {
    uint8_t first;
    uint8_t last;
    Action action;
    State next;
};

constexpr Transition GROUND_TABLE[] = {
    {0x1B, 0x1B, Action::begin, ESCAPE},
    {0x00, 0xFF, Action::character, GROUND},
};
constexpr Transition ESCAPE_TABLE[] = {
    {'[', '[', Action::begin, CSI},
    {'O', 'O', Action::begin, SS3},
    {0x1B, 0x1B, Action::escape_key, ESCAPE},
    {0x00, 0xFF, Action::escape_and_byte, GROUND},
};
constexpr Transition CSI_TABLE[] = {
    {0x20, 0x3F, Action::collect, CSI},
    {'[', '[', Action::csi_bracket, GROUND},
    {0x40, 0x7E, Action::csi_final, GROUND},
    {0x00, 0xFF, Action::abort, GROUND},
};
constexpr Transition CSI_IGNORE_TABLE[] = {
    {0x20, 0x3F, Action::none, CSI_IGNORE},
    {0x40, 0x7E, Action::none, GROUND},
    {0x00, 0xFF, Action::abort, GROUND},
};
constexpr Transition SS3_TABLE[] = {
    {'0', '9', Action::collect, SS3},
    {';', ';', Action::collect, SS3},
    {0x40, 0x7E, Action::ss3_final, GROUND},
    {0x00, 0xFF, Action::abort, GROUND},
};
constexpr Transition LINUX_F_TABLE[] = {
    {0x40, 0x7E, Action::linux_final, GROUND},
    {0x00, 0xFF, Action::abort, GROUND},
};

struct StateTable {
    const Transition *rows;
    size_t count;
};
template <size_t N> constexpr StateTable table(const Transition (&rows)[N]) {
    return {rows, N};
}
constexpr StateTable STATE_TABLES[STATE_COUNT] = {
    table(GROUND_TABLE),     table(ESCAPE_TABLE), table(CSI_TABLE),
    table(CSI_IGNORE_TABLE), table(SS3_TABLE),    table(LINUX_F_TABLE),
};

// Final bytes of ESC [ ... x that ANSI-BBS terminals send for keys, besides those that
// key_of_final names.
struct NamedKey {
    uint8_t final;
    uint16_t key; // PC key code
};
constexpr NamedKey BBS_CSI_FINALS[] = {
    {'@', PC_KEY_INSERT},
    {'K', PC_KEY_END},
    {'U', PC_KEY_PAGE_DOWN},
    {'V', PC_KEY_PAGE_UP},
};

// The PC key code that ESC [ ... x names alone, -1 when none.
int csi_final_key(uint8_t final) {
    const int key = key_of_final(final);
    if (key >= 0) return key;
    for (const NamedKey &named : BBS_CSI_FINALS)
        if (named.final == final) return named.key;
    return -1;
}

// The extended key of a PC key code: its scan code.
CallerKey extended_key(int key_code) {
    CallerKey key;
    key.kind = CallerKey::extended;
    key.code = static_cast<uint8_t>(key_code >> 8);
    return key;
}

CallerKey character_key(uint8_t byte) {
    CallerKey key;
    key.code = byte;
    return key;
}

// The numeric parameters of a sequence: how many there are (up to two are kept) and whether
// every byte was a digit or ";". -1 stands for an empty parameter.
struct Parameters {
    int values[2] = {-1, -1};
    int count = 0;
    bool plain = true;
};

Parameters read_parameters(const CallerKeyDecoder &decoder) {
    Parameters p;
    if (decoder.length == 0) return p;
    p.count = 1;
    for (int i = 0; i < decoder.length; ++i) {
        const uint8_t byte = decoder.parameters[i];
        if (byte == ';') {
            ++p.count;
        } else if (byte >= '0' && byte <= '9') {
            if (p.count <= 2) {
                int &value = p.values[p.count - 1];
                value = (value < 0 ? 0 : value) * 10 + (byte - '0');
                if (value > 9999) value = 9999;
            }
        } else {
            p.plain = false; // private markers (< = > ?) and intermediates
        }
    }
    return p;
}

void csi_final(const CallerKeyDecoder &decoder, uint8_t final, CallerKeys &out) {
    const Parameters p = read_parameters(decoder);
    if (!p.plain) return; // mouse reports, answers to private queries: no key
    if (final == 'R' && p.count == 2 && p.values[0] > 0 && p.values[1] > 0) {
        CallerKey report;
        report.kind = CallerKey::cursor_report;
        report.row = static_cast<uint16_t>(p.values[0]);
        report.column = static_cast<uint16_t>(p.values[1]);
        out.add(report);
        return;
    }
    // A first parameter of 1 (or none) with a modifier after it still names the key alone.
    const int key = final == '~'       ? key_of_tilde(p.values[0])
                    : p.values[0] <= 1 ? csi_final_key(final)
                                       : -1;
    if (key >= 0) out.add(extended_key(key));
}

void ss3_final(uint8_t final, CallerKeys &out) {
    if (final == 'M') { // keypad Enter in application mode
        out.add(character_key('\r'));
        return;
    }
    const int key = final != 'Z' ? key_of_final(final) : -1; // Shift-Tab has no ESC O form
    if (key >= 0) out.add(extended_key(key));
}

const Transition &transition(State state, uint8_t byte) {
    const StateTable &t = STATE_TABLES[state];
    for (size_t i = 0; i + 1 < t.count; ++i)
        if (byte >= t.rows[i].first && byte <= t.rows[i].last) return t.rows[i];
    return t.rows[t.count - 1]; // every table ends with a row for all bytes
}

} // namespace

CallerKeys caller_keys_feed(CallerKeyDecoder &decoder, uint8_t byte) {
    CallerKeys out;
    const State state = decoder.state < STATE_COUNT ? static_cast<State>(decoder.state) : GROUND;
    const Transition &row = transition(state, byte);
    State next = row.next;
    switch (row.action) {
    case Action::none:
        break;
    case Action::character:
        out.add(character_key(byte));
        break;
    case Action::escape_key:
        out.add(character_key(0x1B));
        break;
    case Action::escape_and_byte:
    case Action::abort: {
        if (row.action == Action::escape_and_byte) out.add(character_key(0x1B));
        out.ends_sequence = true;
        out.sequence_keys = out.count;
        decoder.state = GROUND;
        decoder.length = 0;
        const CallerKeys again = caller_keys_feed(decoder, byte);
        for (int i = 0; i < again.count; ++i)
            out.add(again.keys[i]);
        return out;
    }
    case Action::begin:
        decoder.length = 0;
        break;
    case Action::collect:
        if (decoder.length < CALLER_SEQUENCE_MAX)
            decoder.parameters[decoder.length++] = byte;
        else if (state == CSI)
            next = CSI_IGNORE;
        else
            next = GROUND; // an endless modifier run after ESC O: dropped
        break;
    case Action::csi_bracket:
        if (decoder.length == 0)
            next = LINUX_F;
        else
            csi_final(decoder, byte, out);
        break;
    case Action::csi_final:
        csi_final(decoder, byte, out);
        break;
    case Action::ss3_final:
        ss3_final(byte, out);
        break;
    case Action::linux_final:
        if (byte >= 'A' && byte <= 'E') out.add(extended_key(PC_KEY_F1 + ((byte - 'A') << 8)));
        break;
    }
    // An Escape after an Escape ends the first one as a key and begins again.
    if (state != GROUND && (next == GROUND || row.action == Action::escape_key)) {
        out.ends_sequence = true;
        out.sequence_keys = out.count;
    }
    decoder.state = next;
    if (next == GROUND) decoder.length = 0;
    return out;
}

bool caller_keys_waiting(const CallerKeyDecoder &decoder) {
    return decoder.state != GROUND;
}

CallerKeys caller_keys_timeout(CallerKeyDecoder &decoder) {
    CallerKeys out;
    if (decoder.state == ESCAPE) out.add(character_key(0x1B));
    out.ends_sequence = decoder.state != GROUND;
    out.sequence_keys = out.count;
    decoder.state = GROUND;
    decoder.length = 0;
    return out;
}
