// SFDOORS.DAT: 32 lines and 7 optional ones. SFMAIN.DAT, SFFILE.DAT, SFMESS.DAT and
// SFSYSOP.DAT share the layout and are read and written back the same way, to the file that
// was read.
#include "session/drop_file_formats.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr int REQUIRED_LINES = 32;
constexpr int ALL_LINES = 39;

// These numbers and the cases of sfdoors_line split 1 to 39 between them with no overlap. To let
// the session change a kept line, take it out here and add a case to both switches; a number in
// neither place would be dropped on reading and have no written form.
bool kept_line(int number) {
    return number == 4 || number == 8 || number == 9 || (number >= 14 && number <= 16) ||
           (number >= 18 && number <= 20) || (number >= 25 && number <= 27) || number == 33 ||
           number == 36 || number == 39;
}

// Only the first character counts: "T", "true" and "TRUE" are true, while empty text or a leading
// blank gives false. The cast matters because toupper is undefined for a negative char.
bool starts_true(std::string_view text) {
    return !text.empty() && toupper(static_cast<unsigned char>(text[0])) == 'T';
}

const char *truth(uint8_t flag) {
    return flag ? "TRUE" : "FALSE";
}

// Line `number` of the write-back from the record (lines kept as read excepted).
void sfdoors_line(int number, const DoorControl &dc, const DropFileState &state,
                  DropLineWriter &out) {
    // DropLineWriter::field compares what this gives for the current record and for the one right
    // after the read, so the output must depend on the arguments alone.
    switch (number) {
    case 1:
        out.number(dc.user_record_number);
        break;
    case 2:
        out.line(dc.user_name);
        break;
    case 3:
        out.line(dc.user_password);
        break;
    case 5:
        out.number(dc.bps);
        break;
    case 6:
        // The record counts ports from 0 and the file from 1: port 0 is written as 1, and -1 (no
        // port) as 0.
        out.number(dc.port + 1);
        break;
    case 7:
        out.number(dc.user_time_left);
        break;
    case 10:
        out.line(truth(dc.user_ansi));
        break;
    case 11:
        out.number(dc.user_security);
        break;
    case 12:
        out.number(dc.user_uploads);
        break;
    case 13:
        out.number(dc.user_downloads);
        break;
    case 17:
        out.line(truth(dc.sysop_next));
        break;
    case 21:
        out.line(truth(dc.error_free_connection));
        break;
    case 22:
        out.number(state.sfdoors_line_22);
        break;
    case 23:
        out.number(state.sfdoors_line_23);
        break;
    case 24:
        out.number(dc.node);
        break;
    case 28:
        out.number(dc.user_today_k);
        break;
    case 29:
        out.number(dc.user_upload_k);
        break;
    case 30:
        out.number(dc.user_download_k);
        break;
    case 31:
        out.line(dc.user_home_phone);
        break;
    case 32:
        out.line(dc.user_location);
        break;
    case 34:
        out.line(truth(dc.user_rip));
        break;
    case 35:
        out.line(truth(dc.user_wants_chat));
        break;
    case 37:
        out.number(dc.port_irq);
        break;
    case 38:
        out.number(dc.port_address);
        break;
    }
}

} // namespace

bool read_sfdoors(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    DropLineSource source(data, size);
    state.type = DROP_SFDOORS;
    TextLine line;
    for (int number = 1; number <= ALL_LINES; ++number) {
        if (!source.next(line)) {
            // A missing optional line leaves its value unchanged (and a kept one empty).
            if (number <= REQUIRED_LINES) return false;
            break;
        }
        // Set again for each line, so the writer uses the style reported after the last line read.
        state.line_end = source.line_end();
        // Must keep the raw line before parsing, since casing, cutting and clamping below lose the
        // original form.
        state.keep_as_read(number, line);
        if (number == 33) state.sfdoors_optional = true;
        std::string_view text = line.text;
        if (kept_line(number)) {
            // A kept line of 100 characters goes back as its first 79 plus the line end.
            state.saved[number] = saved_line(line, source.line_end());
            if (number == 15) {
                // Minutes after midnight of the login.
                int64_t minutes = leading_number(text);
                // A negative count becomes midnight, "00:00".
                if (minutes < 0) minutes = 0;
                char login[48];
                // For example, 75 minutes gives 75 / 60 = 1 and 75 % 60 = 15, stored as "01:15".
                // The file still gets the saved line back, so a later change to user_login_time
                // does not reach it.
                snprintf(login, sizeof login, "%02lld:%02lld", static_cast<long long>(minutes / 60),
                         static_cast<long long>(minutes % 60));
                copy_text(dc.user_login_time, login);
                state.mark(DropField::user_login_time);
            }
            continue;
        }
        switch (number) {
        case 1:
            dc.user_record_number = clamp_u16(leading_number(text));
            state.mark(DropField::user_record_number);
            break;
        case 2:
            // At most 35 characters, recased for display; if the session leaves the name alone,
            // the BBS still gets its own spelling from the line as read.
            put_name(dc.user_name, sizeof dc.user_name, text, 35);
            state.mark(DropField::user_name);
            break;
        case 3:
            put_name(dc.user_password, sizeof dc.user_password, text, 15);
            state.mark(DropField::user_password);
            break;
        case 5:
            dc.bps = clamp_u32(leading_number(text));
            state.mark(DropField::bps);
            break;
        case 6:
            // The reverse of the + 1 in sfdoors_line: "1" becomes port 0 and "0" becomes -1.
            dc.port = clamp_i16(leading_number(text) - 1);
            state.mark(DropField::port);
            break;
        case 7:
            dc.user_time_left = clamp_i16(leading_number(text));
            state.mark(DropField::user_time_left);
            break;
        case 10:
            dc.user_ansi = starts_true(text) ? 1 : 0;
            state.mark(DropField::user_ansi);
            break;
        case 11:
            dc.user_security = clamp_u16(leading_number(text));
            state.mark(DropField::user_security);
            break;
        case 12:
            dc.user_uploads = clamp_u32(leading_number(text));
            state.mark(DropField::user_uploads);
            break;
        case 13:
            dc.user_downloads = clamp_u32(leading_number(text));
            state.mark(DropField::user_downloads);
            break;
        case 17:
            dc.sysop_next = starts_true(text) ? 1 : 0;
            state.mark(DropField::sysop_next);
            break;
        case 21:
            dc.error_free_connection = starts_true(text) ? 1 : 0;
            state.mark(DropField::error_free_connection);
            break;
        case 22:
            // No DoorControl field or DropField exists for this value, so it is held in the state
            // and not marked for the report.
            state.sfdoors_line_22 = clamp_u32(leading_number(text));
            break;
        case 23:
            state.sfdoors_line_23 = clamp_u32(leading_number(text));
            break;
        case 24:
            dc.node = clamp_u16(leading_number(text));
            state.mark(DropField::node);
            break;
        case 28:
            dc.user_today_k = clamp_u32(leading_number(text));
            state.mark(DropField::user_today_k);
            break;
        case 29:
            dc.user_upload_k = clamp_u32(leading_number(text));
            state.mark(DropField::user_upload_k);
            break;
        case 30:
            dc.user_download_k = clamp_u32(leading_number(text));
            state.mark(DropField::user_download_k);
            break;
        case 31:
            put_name(dc.user_home_phone, sizeof dc.user_home_phone, text, 12);
            state.mark(DropField::user_home_phone);
            break;
        case 32:
            put_name(dc.user_location, sizeof dc.user_location, text, 25);
            state.mark(DropField::user_location);
            break;
        case 34:
            dc.user_rip = starts_true(text) ? 1 : 0;
            state.mark(DropField::user_rip);
            break;
        case 35:
            dc.user_wants_chat = starts_true(text) ? 1 : 0;
            state.mark(DropField::user_wants_chat);
            break;
        case 37:
            dc.port_irq = clamp_u8(leading_number(text));
            state.mark(DropField::port_irq);
            break;
        case 38:
            // Parsed as decimal, so "1016" is stored as 0x3F8 and printed as 1016 again.
            dc.port_address = clamp_u16(leading_number(text));
            state.mark(DropField::port_address);
            break;
        }
    }
    // Has to follow the last field: a snapshot taken earlier would make values set by the read
    // look like changes made by the session.
    state.finish_reading(dc);
    return true;
}

std::string write_sfdoors(const DoorControl &dc, const DropFileState &state) {
    DropLineWriter out(state.line_end);
    int last = state.sfdoors_optional ? ALL_LINES : REQUIRED_LINES;
    for (int number = 1; number <= last; ++number) {
        // A kept line is written even when its saved text is empty, because skipping it would
        // shift every later line to a wrong number.
        if (kept_line(number))
            out.saved(state.saved[number]);
        else
            out.field(number, dc, state, sfdoors_line);
    }
    return out.text();
}
