// CHAIN.TXT: 30 lines. The caller's details are read into the session record; the write-back
// re-creates all 30 lines, the interpreted ones from the record and the others as read.
#include "session/drop_file_formats.h"

#include <cstdio>

namespace {
// Splits the 30 lines between the two paths, for reading and for writing alike. A line taken out
// of this set needs a case in `chain_line` and one in `read_chain_txt`; a line added to it no
// longer reaches either switch.
bool kept_line(int number) {
    return number == 5 || number == 7 || (number >= 17 && number <= 19) || number == 22 ||
           number >= 24;
}
// Line `number` of the write-back from the record (lines kept as read excepted).
void chain_line(int number, const DoorControl &dc, const DropFileState &state,
                DropLineWriter &out) {
    char text[32];
    switch (number) {
    case 1:
        out.number(dc.user_record_number);
        break;
    case 2:
        out.line(dc.user_alias);
        break;
    case 3:
        out.line(dc.user_name);
        break;
    case 4:
        out.line(dc.user_callsign);
        break;
    case 6:
        // Sex 0 stands for an empty line, as the reader stores it; without the test a NUL byte
        // would go into the file.
        out.line(dc.user_sex == 0 ? std::string() : std::string(1, static_cast<char>(dc.user_sex)));
        break;
    case 8:
        out.line(dc.user_last_date);
        break;
    case 9:
        out.number(dc.user_screen_width);
        break;
    case 10:
        out.number(dc.user_screen_length);
        break;
    case 11:
        out.number(dc.user_security);
        break;
    case 12:
        out.number(state.chain_sysop_flag);
        break;
    case 13:
        out.number(state.chain_cosysop_flag);
        break;
    case 14:
        out.number(dc.user_ansi);
        break;
    case 15:
        out.line(dc.bps == 0 ? "0" : "1");
        break;
    case 16:
        // The record holds minutes and the file seconds: 45 minutes become "    2700.00". The
        // largest 16-bit time, 32767 minutes, gives 1966020 seconds, which still fits `text`.
        snprintf(text, sizeof text, "    %d.00", dc.user_time_left * 60);
        out.line(text);
        break;
    case 20:
        if (dc.bps == 0)
            out.line("KB");
        else
            out.number(dc.bps);
        break;
    case 21:
        // The record counts ports from 0 and the file from 1; reading subtracts the 1 again.
        out.number(dc.port + 1);
        break;
    case 23:
        out.line(dc.user_password);
        break;
    }
}

} // namespace

// All 30 lines are required. A shorter file returns false with the earlier fields already changed
// and without reaching `finish_reading`.
bool read_chain_txt(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    DropLineSource source(data, size);
    state.type = DROP_CHAIN_TXT;
    TextLine line;
    for (int number = 1; number <= 30; ++number) {
        if (!source.next(line)) return false;
        state.line_end = source.line_end();
        state.keep_as_read(number, line);
        std::string_view text = line.text;
        if (kept_line(number)) {
            // Stored under the line number itself, counted from 1, which is the index
            // `write_chain_txt` uses to fetch it.
            state.saved[number] = saved_line(line, source.line_end());
            continue;
        }
        switch (number) {
        case 1:
            dc.user_record_number = clamp_u16(leading_number(text));
            state.mark(DropField::user_record_number);
            break;
        case 2:
            put_name(dc.user_alias, sizeof dc.user_alias, text, 34);
            state.mark(DropField::user_alias);
            break;
        case 3:
            put_name(dc.user_name, sizeof dc.user_name, text, 34);
            state.mark(DropField::user_name);
            break;
        case 4:
            put_name(dc.user_callsign, sizeof dc.user_callsign, text, 11);
            state.mark(DropField::user_callsign);
            break;
        case 6:
            // Keeps the first byte as it stands, with no change of case; an empty line gives 0.
            dc.user_sex = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
            state.mark(DropField::user_sex);
            break;
        case 8:
            put_text(dc.user_last_date, sizeof dc.user_last_date, text, 8);
            state.mark(DropField::user_last_date);
            break;
        case 9:
            dc.user_screen_width = clamp_u8(leading_number(text));
            state.mark(DropField::user_screen_width);
            break;
        case 10:
            dc.user_screen_length = clamp_u16(leading_number(text));
            state.mark(DropField::user_screen_length);
            break;
        case 11:
            dc.user_security = clamp_u16(leading_number(text));
            state.mark(DropField::user_security);
            break;
        case 12:
            // The two sysop flags live in `state`, not in the session record, so they carry no
            // `DropField` mark.
            state.chain_sysop_flag = leading_number(text);
            break;
        case 13:
            state.chain_cosysop_flag = leading_number(text);
            break;
        case 14:
            dc.user_ansi = clamp_u8(leading_number(text));
            state.mark(DropField::user_ansi);
            break;
        case 15:
            break; // the remote flag follows from the speed at exit
        case 16:
            // Whole minutes only: 2759 seconds give 45, and the odd 59 seconds are dropped.
            dc.user_time_left = clamp_i16(leading_number(text) / 60);
            state.mark(DropField::user_time_left);
            break;
        case 20:
            dc.bps = clamp_u32(leading_number(text));
            state.mark(DropField::bps);
            break;
        case 21:
            dc.port = clamp_i16(leading_number(text) - 1);
            state.mark(DropField::port);
            break;
        case 23:
            put_name(dc.user_password, sizeof dc.user_password, text, 14);
            state.mark(DropField::user_password);
            break;
        }
    }
    // Comes after the loop so that it is handed a record with every interpreted line already in
    // it.
    state.finish_reading(dc);
    return true;
}

// Needs a `state` filled by a complete `read_chain_txt`, since the line end, the kept lines and
// the sysop flags come from there.
std::string write_chain_txt(const DoorControl &dc, const DropFileState &state) {
    DropLineWriter out(state.line_end);
    for (int number = 1; number <= 30; ++number) {
        if (kept_line(number))
            out.saved(state.saved[number]);
        else
            out.field(number, dc, state, chain_line);
    }
    return out.text();
}
