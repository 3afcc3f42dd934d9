// DOOR.SYS in its two forms: the common one of 52 lines, starting "COMn:" (a file of 31 lines or
// more is accepted, type 6, and written back as 31 lines; all 52 give type 10, written back
// whole), and the short form of 5 lines (type 7).
#include "session/drop_file_formats.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

// A file that ends after this line is still accepted, and this is also the number of lines written
// back for it.
constexpr int REQUIRED_LINES = 31;
constexpr int ALL_LINES = 52;

// Used by reader and writer, so both agree on which lines bypass the record. Each number up to 52
// that is not listed needs a case in `read_long_line` and in `write_long_line`. The namespace
// around it keeps it apart from the function of the same name for CHAIN.TXT.
bool kept_line(int number) {
    return number == 2 || number == 3 || (number >= 6 && number <= 9) ||
           (number >= 22 && number <= 24) || number == 27 || number == 31 || number == 33 ||
           number == 34 || (number >= 39 && number <= 43) || number == 46 || number == 47 ||
           number == 51;
}

std::string upper(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char matters for bytes from 0x80 up: where char is signed they are
    // negative, and `toupper` is undefined for such values.
    for (char &c : result)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return result;
}

// The size test has to come first, as it makes index 4 exist. "COM1:" matches with exactly one
// character before the colon; the comparison is in capitals, and whatever does not match is read
// as the short form.
bool is_long_form(std::string_view first_line) {
    return first_line.size() >= 5 && first_line.substr(0, 3) == "COM" && first_line[4] == ':';
}

// One line of the long form into the session record (or the kept lines).
void read_long_line(int number, const TextLine &line, DoorControl &dc, DropFileState &state,
                    int64_t &line_2_number) {
    std::string_view text = line.text;
    // Done before the kept lines branch off, so `state` receives the raw form of interpreted and
    // kept lines alike.
    state.keep_as_read(number, line);
    if (kept_line(number)) {
        // Line 23 longer than SAVED_LINE_MAX: its 79th character becomes the line end.
        state.saved[number] =
            saved_line(line, state.line_end, number == 23 ? SAVED_LINE_MAX - 1 : SAVED_LINE_MAX);
        if (number == 2) {
            line_2_number = leading_number(text);
            dc.connect_bps = clamp_u32(line_2_number);
            state.mark(DropField::connect_bps);
        }
        return;
    }
    switch (number) {
    case 1:
        dc.port = port_from_digit(text.size() >= 4 ? text[3] : '\0');
        state.mark(DropField::port);
        break;
    case 4:
        dc.node = clamp_u16(leading_number(text));
        state.mark(DropField::node);
        break;
    case 5: {
        std::string style = upper(text);
        if (style.find('N') != std::string::npos) {
            state.door_sys_speed_style = 'N';
            dc.bps = clamp_u32(line_2_number);
        } else if (style.find('Y') != std::string::npos) {
            state.door_sys_speed_style = 'Y';
            dc.bps = 19200;
        } else {
            state.door_sys_speed_style = '#';
            dc.bps = clamp_u32(leading_number(text));
        }
        if (dc.port == -1) dc.bps = 0;
        state.mark(DropField::bps);
        break;
    }
    case 10:
        put_name(dc.user_name, sizeof dc.user_name, text, 35);
        state.mark(DropField::user_name);
        break;
    case 11:
        put_text(dc.user_location, sizeof dc.user_location, text, 25);
        state.mark(DropField::user_location);
        break;
    case 12:
        put_name(dc.user_home_phone, sizeof dc.user_home_phone, text, 12);
        state.mark(DropField::user_home_phone);
        break;
    case 13:
        put_name(dc.user_data_phone, sizeof dc.user_data_phone, text, 12);
        state.mark(DropField::user_data_phone);
        break;
    case 14:
        put_text(dc.user_password, sizeof dc.user_password, text, 15);
        state.mark(DropField::user_password);
        break;
    case 15:
        dc.user_security = clamp_u16(leading_number(text));
        state.mark(DropField::user_security);
        break;
    case 16:
        dc.user_calls = clamp_u32(leading_number(text));
        state.mark(DropField::user_calls);
        break;
    case 17:
        put_name(dc.user_last_date, sizeof dc.user_last_date, text, 8);
        state.mark(DropField::user_last_date);
        break;
    case 18:
        break; // seconds left: the minutes of line 19 count
    case 19:
        dc.user_time_left = clamp_i16(leading_number(text));
        state.mark(DropField::user_time_left);
        break;
    case 20: {
        // "RIP" must be the whole line and turns ANSI on as well. Otherwise the first letter
        // decides: "GR" or "gr" gives ANSI, while "NG" and an empty line give neither.
        std::string graphics = upper(text);
        if (graphics == "RIP") {
            dc.user_rip = 1;
            dc.user_ansi = 1;
        } else {
            dc.user_ansi = !graphics.empty() && graphics[0] == 'G' ? 1 : 0;
            dc.user_rip = 0;
        }
        state.mark(DropField::user_ansi);
        state.mark(DropField::user_rip);
        break;
    }
    case 21:
        dc.user_screen_length = clamp_u16(leading_number(text));
        state.mark(DropField::user_screen_length);
        break;
    case 25:
        put_name(dc.user_expiry_date, sizeof dc.user_expiry_date, text, 8);
        state.mark(DropField::user_expiry_date);
        break;
    case 26:
        dc.user_record_number = clamp_u16(leading_number(text));
        state.mark(DropField::user_record_number);
        break;
    case 28:
        dc.user_uploads = clamp_u32(leading_number(text));
        state.mark(DropField::user_uploads);
        break;
    case 29:
        dc.user_downloads = clamp_u32(leading_number(text));
        state.mark(DropField::user_downloads);
        break;
    case 30:
        dc.user_today_k = clamp_u32(leading_number(text));
        state.mark(DropField::user_today_k);
        break;
    case 32:
        put_text(dc.user_birthday, sizeof dc.user_birthday, text, 8);
        state.mark(DropField::user_birthday);
        break;
    case 35:
        put_name(dc.sysop_name, sizeof dc.sysop_name, text, 39);
        state.mark(DropField::sysop_name);
        break;
    case 36:
        put_name(dc.user_alias, sizeof dc.user_alias, text, 35);
        state.mark(DropField::user_alias);
        break;
    case 37:
        put_text(dc.event_time, sizeof dc.event_time, text, 5);
        state.mark(DropField::event_time);
        break;
    case 38:
        // `&&` binds before `?:`, so an empty line gives 0, as does a line that starts with
        // anything but Y or y.
        dc.error_free_connection = !text.empty() && (text[0] == 'Y' || text[0] == 'y') ? 1 : 0;
        state.mark(DropField::error_free_connection);
        break;
    case 44:
        put_text(dc.user_login_time, sizeof dc.user_login_time, text, 5);
        state.mark(DropField::user_login_time);
        break;
    case 45:
        put_text(dc.user_last_time, sizeof dc.user_last_time, text, 5);
        state.mark(DropField::user_last_time);
        break;
    case 48:
        dc.user_upload_k = clamp_u32(leading_number(text));
        state.mark(DropField::user_upload_k);
        break;
    case 49:
        dc.user_download_k = clamp_u32(leading_number(text));
        state.mark(DropField::user_download_k);
        break;
    case 50:
        put_text(dc.user_comment, sizeof dc.user_comment, text, 79);
        state.mark(DropField::user_comment);
        break;
    case 52:
        dc.user_messages = clamp_u16(leading_number(text));
        state.mark(DropField::user_messages);
        break;
    }
}

bool read_long_form(DropLineSource &source, TextLine first, DoorControl &dc, DropFileState &state) {
    int64_t line_2_number = 0;
    state.type = DROP_DOOR_SYS_31;
    TextLine line = first;
    for (int number = 1; number <= ALL_LINES; ++number) {
        // When the source ends, `number` is the line that could not be read: 32 means that 31
        // lines are there and the file is accepted, 31 means that one is missing.
        if (number > 1 && !source.next(line)) {
            // Lines 1-31 are required; from line 32 on the file may end (type 6 then).
            return number > REQUIRED_LINES;
        }
        if (number == 24) {
            // Some BBS software writes a list of conferences here: every line holding a comma
            // is passed over.
            while (line.text.find(',') != std::string_view::npos)
                if (!source.next(line)) return false;
        }
        read_long_line(number, line, dc, state, line_2_number);
    }
    // Reached only when none of the 52 reads failed; the writer takes its line count from this
    // type.
    state.type = DROP_DOOR_SYS_52;
    return true;
}

bool read_short_form(DropLineSource &source, TextLine first, DoorControl &dc,
                     DropFileState &state) {
    // Set before reading, so a file that breaks off early is still typed as the short form
    // although the result is false.
    state.type = DROP_DOOR_SYS_SHORT;
    TextLine line = first;
    for (int number = 1; number <= 5; ++number) {
        if (number > 1 && !source.next(line)) return false;
        state.keep_as_read(number, line);
        std::string_view text = line.text;
        switch (number) {
        case 1:
            put_name(dc.user_name, sizeof dc.user_name, text, 35);
            state.mark(DropField::user_name);
            break;
        case 2:
            // The first character is the port digit here, not the fourth as in the long form, and
            // digit 1 means port 0 in the record.
            dc.port = port_from_digit(text.empty() ? '\0' : text[0]);
            state.mark(DropField::port);
            break;
        case 3:
            dc.bps = dc.port == -1 ? 0 : clamp_u32(leading_number(text));
            state.mark(DropField::bps);
            break;
        case 4:
            dc.user_time_left = clamp_i16(leading_number(text));
            state.mark(DropField::user_time_left);
            break;
        case 5:
            dc.user_ansi = !text.empty() && text[0] == 'G' ? 1 : 0;
            state.mark(DropField::user_ansi);
            break;
        }
    }
    return true;
}

// Line `number` of the short form's write-back from the record.
void write_short_line(int number, const DoorControl &dc, const DropFileState &,
                      DropLineWriter &out) {
    switch (number) {
    case 1:
        out.line(dc.user_name);
        break;
    case 2:
        // A speed of 0 writes -1 whatever port the record holds; otherwise port 0 is written as 1.
        out.number(dc.bps == 0 ? -1 : dc.port + 1);
        break;
    case 3:
        out.number(dc.bps);
        break;
    case 4:
        out.number(dc.user_time_left);
        break;
    case 5:
        out.line(dc.user_ansi ? "G" : "M");
        break;
    }
}

// Line `number` of the long form's write-back from the record (lines kept as read excepted).
void write_long_line(int number, const DoorControl &dc, const DropFileState &state,
                     DropLineWriter &out) {
    // A number without a case writes nothing, which would move later lines up by one. The cases
    // therefore have to cover each line that `kept_line` rejects.
    switch (number) {
    case 1:
        // The speed decides, not the port. "COM0:" is read back as port -1, which in turn gives
        // speed 0, so a local session survives the round trip.
        if (dc.bps == 0)
            out.line("COM0:");
        else
            out.line("COM" + std::to_string(dc.port + 1) + ":");
        break;
    case 4:
        out.number(dc.node);
        break;
    case 5:
        // Repeats the style found when reading: a speed of 19200 that came from "Y" goes back as
        // "Y" and not as a number.
        if (state.door_sys_speed_style == 'N')
            out.line("N");
        else if (state.door_sys_speed_style == 'Y')
            out.line("Y");
        else
            out.number(dc.bps);
        break;
    case 10:
        out.line(upper(dc.user_name));
        break;
    case 11:
        out.line(dc.user_location);
        break;
    case 12:
        out.line(dc.user_home_phone);
        break;
    case 13:
        out.line(dc.user_data_phone);
        break;
    case 14:
        out.line(dc.user_password);
        break;
    case 15:
        out.number(dc.user_security);
        break;
    case 16:
        out.number(dc.user_calls); // whole: a BBS counts calls beyond 65535
        break;
    case 17:
        out.line(dc.user_last_date);
        break;
    case 18:
        // Widened before multiplying and then held to 16 bits: 1092 minutes give 65520, while 1093
        // would give 65580 and are written as 65535.
        out.number(clamp_u16(static_cast<int64_t>(dc.user_time_left) * 60));
        break;
    case 19:
        out.number(dc.user_time_left);
        break;
    case 20:
        // RIP is tested first because reading "RIP" also sets ANSI; in the other order such a
        // caller would be written as "GR".
        out.line(dc.user_rip ? "RIP" : dc.user_ansi ? "GR" : "NG");
        break;
    case 21:
        out.number(dc.user_screen_length);
        break;
    case 25:
        out.line(dc.user_expiry_date);
        break;
    case 26:
        out.number(dc.user_record_number);
        break;
    case 28:
        out.number(dc.user_uploads);
        break;
    case 29:
        out.number(dc.user_downloads);
        break;
    case 30:
        out.number(dc.user_today_k);
        break;
    case 32:
        out.line(dc.user_birthday);
        break;
    case 35:
        out.line(dc.sysop_name);
        break;
    case 36:
        out.line(upper(dc.user_alias));
        break;
    case 37:
        out.line(dc.event_time);
        break;
    case 38:
        out.line(dc.error_free_connection ? "Y" : "N");
        break;
    case 44:
        out.line(dc.user_login_time);
        break;
    case 45:
        out.line(dc.user_last_time);
        break;
    case 48:
        out.number(dc.user_upload_k);
        break;
    case 49:
        out.number(dc.user_download_k);
        break;
    case 50:
        out.line(dc.user_comment);
        break;
    case 52:
        out.number(dc.user_messages);
        break;
    }
}

} // namespace

bool read_door_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    DropLineSource source(data, size);
    TextLine first;
    bool have_first = source.next(first);
    // `read_long_line` passes this value on with each kept line, so it must be set before either
    // form is read. It is taken again after reading, for the write-back.
    state.line_end = source.line_end();
    // With no first line the form cannot be told; the type becomes the short one and the read
    // fails.
    if (!have_first) {
        state.type = DROP_DOOR_SYS_SHORT;
        return false;
    }
    bool ok = is_long_form(first.text) ? read_long_form(source, first, dc, state)
                                       : read_short_form(source, first, dc, state);
    state.line_end = source.line_end();
    // Skipped after a failed read, when the record may be only partly filled.
    if (ok) state.finish_reading(dc);
    return ok;
}

std::string write_door_sys(const DoorControl &dc, const DropFileState &state) {
    DropLineWriter out(state.line_end);
    if (state.type == DROP_DOOR_SYS_SHORT) {
        for (int number = 1; number <= 5; ++number)
            out.field(number, dc, state, write_short_line);
        return out.text();
    }
    int last = state.type == DROP_DOOR_SYS_52 ? ALL_LINES : REQUIRED_LINES;
    for (int number = 1; number <= last; ++number) {
        if (kept_line(number))
            out.saved(state.saved[number]);
        else if (number == 18 && dc.user_time_left != state.record_as_read.user_time_left)
            write_long_line(number, dc, state, out); // two times may give the same capped seconds
        else
            out.field(number, dc, state, write_long_line);
    }
    return out.text();
}
