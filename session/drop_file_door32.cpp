// DOOR32.SYS: eleven lines written by current BBS software, naming how the caller is connected
// (standard I/O, or an inherited serial or socket descriptor), the caller and the terminal.
// Read only. BBS software writes comm type 0 (or a handle below 0 with any type) for a door on
// standard input and output: that is a remote session on stdio, never a local one. A link the
// sysop chose on the command line is kept.
#include "session/drop_file_formats.h"

namespace {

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

} // namespace

bool read_door32_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    DropLineSource source(data, size);
    state.type = DROP_DOOR32_SYS;
    TextLine lines[11];
    for (TextLine &line : lines)
        if (!source.next(line)) return false;
    state.line_end = source.line_end();

    // The link: only when the command line chose none (-HANDLE or -CONNECT). Comm type 2
    // ("telnet") is a socket like type 1: BBS software that hands over a socket has mostly done
    // the telnet part itself, and the door speaks telnet only when -TELNET says it owns it.
    int64_t comm_type = leading_number(lines[0].text);
    int64_t handle = leading_number(lines[1].text);
    if (dc.link_kind == LINK_KIND_AUTO) {
        if ((comm_type == 1 || comm_type == 2) && handle >= 0 && handle <= INT32_MAX) {
            dc.link_kind = LINK_KIND_HANDLE;
            dc.port_handle = static_cast<int32_t>(handle);
            state.mark(DropField::port_handle);
        } else {
            dc.link_kind = LINK_KIND_STDIO;
        }
        state.mark(DropField::link_kind);
    }
    dc.port = 0;
    state.mark(DropField::port);

    dc.bps = clamp_u32(leading_number(lines[2].text));
    if (dc.bps == 0) dc.bps = DEFAULT_REMOTE_BPS;
    state.mark(DropField::bps);

    put_text(dc.system_name, sizeof dc.system_name, lines[3].text, sizeof dc.system_name - 1);
    state.mark(DropField::system_name);
    dc.user_record_number = clamp_u16(leading_number(lines[4].text));
    state.mark(DropField::user_record_number);
    put_name(dc.user_name, sizeof dc.user_name, lines[5].text, sizeof dc.user_name - 1);
    state.mark(DropField::user_name);
    put_name(dc.user_alias, sizeof dc.user_alias, lines[6].text, sizeof dc.user_alias - 1);
    state.mark(DropField::user_alias);
    dc.user_security = clamp_u16(leading_number(lines[7].text));
    state.mark(DropField::user_security);

    int64_t minutes = leading_number(lines[8].text);
    dc.user_time_left = static_cast<int16_t>(minutes < 0             ? 0
                                             : minutes > MAX_MINUTES ? MAX_MINUTES
                                                                     : minutes);
    state.mark(DropField::user_time_left);

    int64_t emulation = leading_number(lines[9].text);
    dc.user_ansi = emulation >= EMULATION_ANSI && emulation <= EMULATION_MAX ? 1 : 0;
    dc.user_avatar = emulation == EMULATION_AVATAR ? 1 : 0;
    dc.user_rip = emulation == EMULATION_RIP ? 1 : 0;
    state.mark(DropField::user_ansi);
    state.mark(DropField::user_avatar);
    state.mark(DropField::user_rip);

    int64_t node = leading_number(lines[10].text);
    if (node > 0) {
        dc.node = clamp_u16(node);
        state.mark(DropField::node);
    }
    return true;
}
