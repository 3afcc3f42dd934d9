// DORINFOx.DEF: twelve lines naming the BBS, the sysop, the line and the caller. Read only; the
// speed and network lines are kept as read.
#include "session/drop_file_formats.h"

#include <string>

namespace {

// The port from a "COMn" line: its fourth character ("COM0" gives -1, no port).
int16_t port_from_com_line(std::string_view text) {
    return port_from_digit(text.size() >= 4 ? text[3] : '\0');
}

// Appends a blank and the first n characters of a name part when it is not empty.
void append_name_part(char *field, size_t size, std::string_view part, size_t n) {
    char cased[DROP_LINE_MAX + 1];
    put_name(cased, sizeof cased, part, n);
    if (cased[0] == '\0') return;
    std::string joined = std::string(field) + " " + cased;
    copy_text(field, size, joined.c_str());
}

} // namespace

bool read_dorinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    DropLineSource source(data, size);
    state.type = DROP_DORINFO;
    TextLine line;
    for (int number = 1; number <= 12; ++number) {
        if (!source.next(line)) return false;
        state.line_end = source.line_end();
        std::string_view text = line.text;
        switch (number) {
        case 1:
            put_text(dc.system_name, sizeof dc.system_name, text, 39);
            state.mark(DropField::system_name);
            break;
        case 2:
            put_name(dc.sysop_name, sizeof dc.sysop_name, text, 19);
            state.mark(DropField::sysop_name);
            break;
        case 3:
            append_name_part(dc.sysop_name, sizeof dc.sysop_name, text, 19);
            break;
        case 4:
            dc.port = port_from_com_line(text);
            state.mark(DropField::port);
            break;
        case 5:
            state.saved[5] = saved_line(line, source.line_end());
            dc.bps = dc.port == -1 ? 0 : clamp_u32(leading_number(text));
            state.mark(DropField::bps);
            break;
        case 6:
            state.saved[6] = saved_line(line, source.line_end());
            break;
        case 7:
            put_name(dc.user_name, sizeof dc.user_name, text, 17);
            state.mark(DropField::user_name);
            break;
        case 8:
            append_name_part(dc.user_name, sizeof dc.user_name, text, 17);
            break;
        case 9:
            put_name(dc.user_location, sizeof dc.user_location, text, 25);
            state.mark(DropField::user_location);
            break;
        case 10:
            dc.user_ansi = !text.empty() && text[0] == '0' ? 0 : 1;
            state.mark(DropField::user_ansi);
            break;
        case 11:
            dc.user_security = clamp_u16(leading_number(text));
            state.mark(DropField::user_security);
            break;
        case 12:
            dc.user_time_left = clamp_i16(leading_number(text));
            state.mark(DropField::user_time_left);
            break;
        }
    }
    state.finish_reading(dc);
    return true;
}
