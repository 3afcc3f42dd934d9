// EXITINFO.BBS: a binary record in four sizes (basic 452-476 bytes, extended basic 477-1492,
// basic with extension 1493-2362, large 2363 or more). Each record form is a table of fields by
// offset; the record is held as read and written back whole at exit with the fields the session
// changed put back, so bytes this door does not know, and values it did not change, round-trip
// unchanged. Numbers are little-endian; texts are length-prefixed. What no table says stays in
// code below: the sizes, the caller's graphics from the attribute bytes, and the minutes
// charged at exit (Q).
#include "session/drop_files/formats.h"

#include <cstring>

namespace {

using F = DropField;
using E = Encoding;

// Basic record fields (types 1, 2 and 8), offsets from the start of the file.
const RecordField BASIC[] = {
    {0, E::u16, F::bps, 0, true}, // read only
    {241, E::counted, F::user_name, 35},
    {277, E::counted, F::user_location, 25},
    {303, E::counted, F::user_password, 15},
    {319, E::counted, F::user_data_phone, 12},
    {332, E::counted, F::user_home_phone, 12},
    {345, E::counted, F::user_last_time, 5},
    {351, E::counted, F::user_last_date, 8},
    {360, E::u8, F::user_attribute},
    {369, E::u16, F::user_messages},
    {373, E::u16, F::user_security},
    {375, E::u16, F::user_calls},
    {377, E::u16, F::user_uploads},
    {379, E::u16, F::user_downloads},
    {381, E::u16, F::user_upload_k},
    {383, E::u16, F::user_download_k},
    {385, E::u16, F::user_today_k},
    {387, E::u16, F::user_minutes_used},
    {389, E::u16, F::user_screen_length},
    {400, E::counted, F::event_time, 5},
    {420, E::counted, F::user_login_time, 5},
};
// The chat flag of the basic record: its place depends on the type.
const RecordField CHAT_FLAG_BASIC[] = {{475, E::u8, F::user_wants_chat}};          // types 1, 2
const RecordField CHAT_FLAG_EXTENDED_BASIC[] = {{453, E::u8, F::user_wants_chat}}; // type 8

// The extension of type 2, offsets from its start (it follows the 476-byte basic record).
const RecordField EXTENSION[] = {
    {453, E::counted, F::user_alias, 35},
    {489, E::counted, F::user_comment, 80},
    {604, E::counted, F::user_birthday, 8},
    {613, E::counted, F::user_expiry_date, 8},
    {622, E::u8, F::user_screen_width},
    {706, E::u8, F::error_free_connection},
    {707, E::u8, F::sysop_next},
};

// The large record of type 11.
const RecordField LARGE[] = {
    {0, E::u16, F::bps},
    {241, E::counted, F::user_name, 35},
    {277, E::counted, F::user_location, 25},
    {507, E::counted, F::user_alias, 35},
    {543, E::counted, F::user_comment, 80},
    {628, E::counted, F::user_data_phone, 15},
    {644, E::counted, F::user_home_phone, 15},
    {660, E::counted, F::user_last_time, 5},
    {666, E::counted, F::user_last_date, 8},
    {675, E::u8, F::user_attribute},
    {676, E::u8, F::user_attribute_2},
    {691, E::u16, F::user_security},
    {697, E::u32, F::user_calls},
    {701, E::u32, F::user_uploads},
    {705, E::u32, F::user_downloads},
    {709, E::u32, F::user_upload_k},
    {713, E::u32, F::user_download_k},
    {717, E::u32, F::user_today_k},
    {721, E::u16, F::user_minutes_used},
    {723, E::u16, F::user_screen_length},
    {1137, E::counted, F::user_birthday, 8},
    {1146, E::counted, F::user_expiry_date, 8},
    {1155, E::u8, F::user_screen_width},
    {1202, E::sex, F::user_sex},
    {1210, E::counted, F::user_password, 15},
    {1258, E::counted, F::event_time, 5},
    {1278, E::counted, F::user_login_time, 5},
    {1293, E::s16, F::user_time_left},
    {1299, E::u16, F::user_record_number},
    {1317, E::u8, F::user_wants_chat},
    {1971, E::u8, F::error_free_connection},
    {1972, E::u8, F::sysop_next},
    {2182, E::counted, F::chat_reason, 77},
    {2276, E::u8, F::user_rip},
};

template <size_t N>
void read_fields(const std::vector<uint8_t> &record, const RecordField (&fields)[N],
                 DoorControl &dc, DropFileState &state) {
    read_record(record, fields, N, dc, state);
}

template <size_t N>
void write_fields(std::vector<uint8_t> &record, const RecordField (&fields)[N],
                  const DoorControl &dc, const DropFileState &state) {
    write_record(record, fields, N, dc, state);
}

// The caller's graphics and paging follow from the attribute bytes.
void graphics_from_attributes(DoorControl &dc, DropFileState &state, bool large) {
    dc.user_ansi = dc.user_attribute & 8 ? 1 : 0;
    dc.user_avatar = large && (dc.user_attribute_2 & 2) ? 1 : 0;
    dc.page_pausing = dc.user_attribute & 4 ? 1 : 0;
    state.mark(F::user_ansi);
    state.mark(F::user_avatar);
    state.mark(F::page_pausing);
}

} // namespace

bool read_exitinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    state.type = DROP_NONE;
    state.exitinfo.clear();
    state.exitinfo_extension.clear();
    if (data == nullptr || size < EXITINFO_MIN) return false;

    uint8_t type;
    size_t record_size, read_size;
    if (size >= EXITINFO_LARGE) {
        type = DROP_EXITINFO_LARGE;
        record_size = read_size = EXITINFO_LARGE;
    } else if (size >= EXITINFO_EXTENDED_MIN) {
        type = DROP_EXITINFO_EXTENDED;
        record_size = read_size = EXITINFO_BASIC;
    } else if (size > EXITINFO_BASIC) {
        type = DROP_EXITINFO_EXTENDED_BASIC;
        record_size = EXITINFO_EXTENDED_BASIC;
        read_size = size < EXITINFO_EXTENDED_BASIC ? size : EXITINFO_EXTENDED_BASIC;
    } else {
        type = DROP_EXITINFO_BASIC;
        record_size = EXITINFO_BASIC;
        read_size = size;
    }
    // Bytes past the end of a short record read as 0 and are written back as 0.
    state.exitinfo.assign(record_size, 0);
    memcpy(state.exitinfo.data(), data, read_size);
    state.exitinfo_bytes_read = read_size;
    state.type = type;

    const std::vector<uint8_t> &r = state.exitinfo;
    if (type == DROP_EXITINFO_LARGE) {
        read_fields(r, LARGE, dc, state);
    } else {
        read_fields(r, BASIC, dc, state);
        if (type == DROP_EXITINFO_EXTENDED_BASIC)
            read_fields(r, CHAT_FLAG_EXTENDED_BASIC, dc, state);
        else
            read_fields(r, CHAT_FLAG_BASIC, dc, state);
        if (type == DROP_EXITINFO_EXTENDED) {
            state.exitinfo_extension.assign(data + EXITINFO_BASIC,
                                            data + EXITINFO_BASIC + EXITINFO_EXTENSION);
            read_fields(state.exitinfo_extension, EXTENSION, dc, state);
        }
    }
    graphics_from_attributes(dc, state, type == DROP_EXITINFO_LARGE);
    state.finish_reading(dc);
    return true;
}

int exitinfo_minutes_q(int drop_file_time_left, int time_left_now, int64_t start_time,
                       int64_t now) {
    int64_t elapsed = now > start_time ? (now - start_time) / 60 : 0;
    return static_cast<int>(drop_file_time_left - time_left_now - elapsed);
}

std::vector<uint8_t> write_exitinfo(DoorControl &dc, DropFileState &state, int q, bool hang_up) {
    dc.user_minutes_used = clamp_u16(static_cast<int64_t>(dc.user_minutes_used) + q);
    std::vector<uint8_t> &r = state.exitinfo;
    std::vector<uint8_t> out;
    switch (state.type) {
    case DROP_EXITINFO_LARGE:
        write_fields(r, LARGE, dc, state);
        out = r;
        break;
    case DROP_EXITINFO_BASIC:
    case DROP_EXITINFO_EXTENDED:
    case DROP_EXITINFO_EXTENDED_BASIC: {
        write_fields(r, BASIC, dc, state);
        if (state.type == DROP_EXITINFO_EXTENDED_BASIC)
            write_fields(r, CHAT_FLAG_EXTENDED_BASIC, dc, state);
        else
            write_fields(r, CHAT_FLAG_BASIC, dc, state);
        // The time limit of this call goes down by the minutes charged.
        put_u16(r, 435,
                static_cast<uint16_t>(
                    clamp_i16(static_cast<int16_t>(get_u16(r, 435)) - static_cast<int64_t>(q))));
        if (state.type == DROP_EXITINFO_BASIC) {
            out.assign(r.begin(), r.begin() + EXITINFO_BASIC);
        } else if (state.type == DROP_EXITINFO_EXTENDED) {
            write_fields(state.exitinfo_extension, EXTENSION, dc, state);
            out = r;
            out.insert(out.end(), state.exitinfo_extension.begin(), state.exitinfo_extension.end());
        } else {
            // Flags the door reports and never reads: always this session's.
            r[700] = hang_up ? 1 : 0;
            r[702] = dc.user_rip ? 1 : 0;
            // At least the first 644 bytes; a file that held the hang-up and RIP flags gets
            // them, with the rest of what was read unchanged.
            size_t count = state.exitinfo_bytes_read;
            if (count < EXITINFO_EXTENDED_BASIC_WRITE) count = EXITINFO_EXTENDED_BASIC_WRITE;
            out.assign(r.begin(), r.begin() + count);
        }
        break;
    }
    default:
        break;
    }
    return out;
}
