// CALLINFO.BBS: 31 lines, of which ten describe the caller and the line. Read only.
#include "session/drop_file_formats.h"

bool read_callinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    DropLineSource source(data, size);
    state.type = DROP_CALLINFO;
    TextLine line;
    for (int number = 1; number <= 31; ++number) {
        if (!source.next(line)) return false;
        state.line_end = source.line_end();
        std::string_view text = line.text;
        switch (number) {
        case 1:
            put_name(dc.user_name, sizeof dc.user_name, text, 35);
            state.mark(DropField::user_name);
            break;
        case 3:
            put_name(dc.user_location, sizeof dc.user_location, text, 25);
            state.mark(DropField::user_location);
            break;
        case 4:
            dc.user_security = clamp_u16(leading_number(text));
            state.mark(DropField::user_security);
            break;
        case 5:
            dc.user_time_left = clamp_i16(leading_number(text));
            state.mark(DropField::user_time_left);
            break;
        case 6:
            // `&&` binds before `?:`, so only a line starting with a capital M turns ANSI off;
            // "C", "m" and an empty line give 1.
            dc.user_ansi = !text.empty() && text[0] == 'M' ? 0 : 1;
            state.mark(DropField::user_ansi);
            break;
        case 7:
            put_name(dc.user_password, sizeof dc.user_password, text, 15);
            state.mark(DropField::user_password);
            break;
        case 17:
            put_name(dc.user_home_phone, sizeof dc.user_home_phone, text, 12);
            state.mark(DropField::user_home_phone);
            break;
        case 23:
            dc.user_screen_length = clamp_u16(leading_number(text));
            state.mark(DropField::user_screen_length);
            break;
        case 29:
            // Only the fourth character counts: "COM2:" passes '2'. A line of fewer than four
            // characters passes '\0' instead of being indexed beyond its end.
            dc.port = port_from_digit(text.size() >= 4 ? text[3] : '\0');
            state.mark(DropField::port);
            break;
        case 31:
            dc.bps = clamp_u32(leading_number(text));
            state.mark(DropField::bps);
            break;
        default:
            break; // read and ignored
        }
    }
    return true;
}
