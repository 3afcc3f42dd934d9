// DOOR.SYS in its two forms: the common one of 52 lines, starting "COMn:" or, as some BBSes
// write it, "COMn" without the colon (a file of 31 lines or more is accepted, type 6, and
// written back as 31 lines; all 52 give type 10, written back whole), and the short form of 5
// lines (type 7). Each form is its table; the rules below are
// the lines no plain kind describes: line 1's port, line 5's three styles, the seconds of line
// 18, the graphics of line 20, and the short form's port and speed.
#include "session/drop_files/formats.h"

#include <string>

namespace {

using namespace drop_rows;
using F = DropField;

constexpr int REQUIRED_LINES = 31;
constexpr int ALL_LINES = 52;

// Whether a file holds at least `count` lines.
bool has_lines(const uint8_t *data, size_t size, int count) {
    TextLineReader source(data, size);
    TextLine line;
    int lines = 0;
    while (lines < count && source.next(line))
        ++lines;
    return lines >= count;
}

// Line 1: the port of "COMn:" (com_line_port); written back "COM0:" for a local session.
void write_com_port(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    out.line(dc.bps == 0 ? std::string("COM0:") : "COM" + std::to_string(dc.port + 1) + ":");
}

// Line 2, kept as read: the speed the caller connected at.
bool connect_speed(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    state.door_sys_line_2 = leading_number(line.text);
    dc.connect_bps = clamp_u32(state.door_sys_line_2);
    state.mark(F::connect_bps);
    return true;
}

// Line 5: N (the speed of line 2), Y (19200, a locked port) or the speed itself; none for a
// local session.
bool speed_style(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    std::string style = upper(line.text);
    if (style.find('N') != std::string::npos) {
        state.door_sys_speed_style = 'N';
        dc.bps = clamp_u32(state.door_sys_line_2);
    } else if (style.find('Y') != std::string::npos) {
        state.door_sys_speed_style = 'Y';
        dc.bps = 19200;
    } else {
        state.door_sys_speed_style = '#';
        dc.bps = clamp_u32(leading_number(line.text));
    }
    if (dc.port == -1) dc.bps = 0;
    state.mark(F::bps);
    return true;
}
void write_speed_style(const DoorControl &dc, const DropFileState &state, DropLineWriter &out) {
    if (state.door_sys_speed_style == '#')
        out.number(dc.bps);
    else
        out.line(state.door_sys_speed_style == 'N' ? "N" : "Y");
}

// Line 18: the seconds left, not read (line 19's minutes count), written from the minutes in
// 16 bits.
void write_seconds_left(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    out.number(clamp_u16(static_cast<int64_t>(dc.user_time_left) * 60));
}

// Line 20: "RIP" turns RIP and ANSI on; "G..." ANSI alone; anything else neither.
bool graphics(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    std::string mode = upper(line.text);
    dc.user_rip = mode == "RIP" ? 1 : 0;
    dc.user_ansi = mode == "RIP" || (!mode.empty() && mode[0] == 'G') ? 1 : 0;
    state.mark(F::user_ansi);
    state.mark(F::user_rip);
    return true;
}
void write_graphics(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    out.line(dc.user_rip ? "RIP" : dc.user_ansi ? "GR" : "NG");
}

const FlagLetters YES_NO = {"Yy", 1, "Y", "N"};

const DropLine LONG_FORM[] = {
    rule(1, com_line_port).written(write_com_port),
    kept(2).then(connect_speed),
    kept(3),
    number(4, F::node),
    rule(5, speed_style).written(write_speed_style),
    kept(6, 9),
    name(10, F::user_name, 35).upper(),
    text(11, F::user_location, 25),
    name(12, F::user_home_phone, 12),
    name(13, F::user_data_phone, 12),
    text(14, F::user_password, 15),
    number(15, F::user_security),
    number(16, F::user_calls),
    name(17, F::user_last_date, 8),
    ignored(18).written(write_seconds_left).as_read_while(F::user_time_left),
    number(19, F::user_time_left),
    rule(20, graphics).written(write_graphics),
    number(21, F::user_screen_length),
    kept(22),
    kept(23).cut_at(SAVED_LINE_MAX - 1), // a longer line ends at its 79th character
    kept(24).skipping_comma_lines(),     // a conference list before it is passed over
    name(25, F::user_expiry_date, 8),
    number(26, F::user_record_number),
    kept(27),
    number(28, F::user_uploads),
    number(29, F::user_downloads),
    number(30, F::user_today_k),
    kept(31),
    text(32, F::user_birthday, 8),
    kept(33, 34),
    name(35, F::sysop_name, 39),
    name(36, F::user_alias, 35).upper(),
    text(37, F::event_time, 5),
    flag(38, F::error_free_connection, YES_NO),
    kept(39, 43),
    text(44, F::user_login_time, 5),
    text(45, F::user_last_time, 5),
    kept(46, 47),
    number(48, F::user_upload_k),
    number(49, F::user_download_k),
    text(50, F::user_comment, 79),
    kept(51),
    number(52, F::user_messages),
};

// Short form, line 2: the port is the first character ("0" gives -1).
bool short_port(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.port = port_from_digit(line.text.empty() ? '\0' : line.text[0]);
    state.mark(F::port);
    return true;
}
void write_short_port(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    out.number(dc.bps == 0 ? -1 : dc.port + 1);
}

// Short form, line 3: the speed, none for a local session.
bool short_speed(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.bps = dc.port == -1 ? 0 : clamp_u32(leading_number(line.text));
    state.mark(F::bps);
    return true;
}

const FlagLetters GRAPHICS_OR_MONO = {"G", 1, "G", "M"};

const DropLine SHORT_FORM[] = {
    name(1, F::user_name, 35),
    rule(2, short_port).written(write_short_port),
    rule(3, short_speed, F::bps),
    number(4, F::user_time_left),
    flag(5, F::user_ansi, GRAPHICS_OR_MONO),
};

const DropFormat LONG = drop_format(DROP_DOOR_SYS_31, LONG_FORM, REQUIRED_LINES);
const DropFormat SHORT = drop_format(DROP_DOOR_SYS_SHORT, SHORT_FORM, 5);

} // namespace

bool door_sys_long_form(const uint8_t *data, size_t size) {
    TextLineReader source(data, size);
    TextLine first;
    if (!source.next(first)) return false;
    std::string_view text = first.text;
    if (text.size() < 3 || text.substr(0, 3) != "COM") return false;
    if (text.size() >= 5 && text[4] == ':') return true;
    // "COM1" without the colon: the long form when the file has the long form's lines (the
    // short form's first line is the caller's name, and its file is about five lines long).
    return has_lines(data, size, REQUIRED_LINES);
}

bool read_door_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    TextLineReader source(data, size);
    TextLine first;
    bool have_first = source.next(first);
    state.line_end = source.line_end();
    if (!have_first) {
        state.type = DROP_DOOR_SYS_SHORT;
        return false;
    }
    const DropFormat &form = door_sys_long_form(data, size) ? LONG : SHORT;
    state.type = form.type;
    if (!read_format(form, source, dc, state, &first)) return false;
    bool long_form = &form == &LONG;
    if (long_form && state.lines_read == ALL_LINES) state.type = DROP_DOOR_SYS_52;
    return true;
}

std::string write_door_sys(const DoorControl &dc, const DropFileState &state) {
    if (state.type == DROP_DOOR_SYS_SHORT) return write_format(SHORT, 5, dc, state);
    return write_format(LONG, state.type == DROP_DOOR_SYS_52 ? ALL_LINES : REQUIRED_LINES, dc,
                        state);
}
