// DOOR32.SYS: eleven lines written by current BBS software, naming how the caller is connected
// (standard I/O, or an inherited serial or socket descriptor), the caller and the terminal.
// Read only, and only once all eleven lines are there. BBS software writes comm type 0 (or a
// handle below 0 with any type) for a door on standard input and output: that is a remote
// session on stdio, never a local one. A link the sysop chose on the command line is kept.
#include "session/drop_files/formats.h"

namespace {

using namespace drop_rows;
using F = DropField;

// Speed assumed for a remote session whose file gives none: a session with speed 0 would be
// treated as local and send nothing to the caller.
constexpr uint32_t DEFAULT_REMOTE_BPS = 38400;
// Some BBS software writes seconds or a placeholder on the minutes line.
constexpr int64_t MAX_MINUTES = 1440;

enum Emulation {
    EMULATION_ASCII = 0,
    EMULATION_ANSI,
    EMULATION_AVATAR,
    EMULATION_RIP,
    EMULATION_MAX
};

// Line 2, with line 1's comm type: the link, when the command line chose none (-HANDLE or
// -CONNECT). Comm type 2 ("telnet") is a socket like type 1: BBS software that hands over a
// socket has mostly done the telnet part itself, and the door speaks telnet only when -TELNET
// says it owns it. The port is the first, whatever the link.
bool link(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    int64_t comm_type = state.numbers[1];
    int64_t handle = leading_number(line.text);
    if (dc.link_kind == LINK_KIND_AUTO) {
        if ((comm_type == 1 || comm_type == 2) && handle >= 0 && handle <= INT32_MAX) {
            dc.link_kind = LINK_KIND_HANDLE;
            dc.port_handle = static_cast<int32_t>(handle);
            state.mark(F::port_handle);
        } else {
            dc.link_kind = LINK_KIND_STDIO;
        }
        state.mark(F::link_kind);
    }
    dc.port = 0;
    state.mark(F::port);
    return true;
}

// Line 3: the speed, or the one assumed when the file gives none.
bool speed(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.bps = clamp_u32(leading_number(line.text));
    if (dc.bps == 0) dc.bps = DEFAULT_REMOTE_BPS;
    state.mark(F::bps);
    return true;
}

// Line 9: the minutes left, at most a day.
bool minutes_left(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    int64_t minutes = leading_number(line.text);
    dc.user_time_left = static_cast<int16_t>(minutes < 0             ? 0
                                             : minutes > MAX_MINUTES ? MAX_MINUTES
                                                                     : minutes);
    state.mark(F::user_time_left);
    return true;
}

// Line 10: the emulation: ANSI for all but ASCII, and AVATAR or RIP besides.
bool emulation(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    int64_t kind = leading_number(line.text);
    dc.user_ansi = kind >= EMULATION_ANSI && kind <= EMULATION_MAX ? 1 : 0;
    dc.user_avatar = kind == EMULATION_AVATAR ? 1 : 0;
    dc.user_rip = kind == EMULATION_RIP ? 1 : 0;
    state.mark(F::user_ansi);
    state.mark(F::user_avatar);
    state.mark(F::user_rip);
    return true;
}

// Line 11: the node, when the file gives one.
bool node(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    int64_t number = leading_number(line.text);
    if (number > 0) {
        dc.node = clamp_u16(number);
        state.mark(F::node);
    }
    return true;
}

const DropLine LINES[] = {
    kept_number(1), // comm type
    rule(2, link),
    rule(3, speed),
    text(4, F::system_name, sizeof(DoorControl::system_name) - 1),
    number(5, F::user_record_number),
    name(6, F::user_name, sizeof(DoorControl::user_name) - 1),
    name(7, F::user_alias, sizeof(DoorControl::user_alias) - 1),
    number(8, F::user_security),
    rule(9, minutes_left),
    rule(10, emulation),
    rule(11, node),
};

const DropFormat DOOR32_SYS = drop_format(DROP_DOOR32_SYS, LINES, 11, true);

} // namespace

bool read_door32_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    return read_format(DOOR32_SYS, data, size, dc, state);
}
