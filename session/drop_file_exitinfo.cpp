// EXITINFO.BBS: a binary record in four sizes (basic 452-476 bytes, extended basic 477-1492,
// basic with extension 1493-2362, large 2363 or more). The record is held as read and written
// back whole at exit with the session's fields put back, so bytes this door does not know
// round-trip unchanged. Numbers are little-endian; texts are length-prefixed.
#include "session/drop_file_formats.h"

#include <cstring>

namespace {

// A length-prefixed text field: its offset, its maximum length, and the session field.
struct CountedField {
    // Position of the length byte; the text follows it. A field thus takes `max` + 1 bytes: the
    // name at 241 with 35 characters ends at 276, and the location starts at 277.
    size_t offset;
    size_t max;
    // Lets one table drive both directions, as `member_text` turns this offset into a pointer. The
    // member has to be a char array.
    size_t member; // offset of the char array in DoorControl
    // Bounds the copy on reading, since the session's array and the record's field may differ in
    // length.
    size_t member_size;
    DropField field;
};

// One name yields the member's offset, its size and its mark, so a text can be listed only if
// `DoorControl` and `DropField` use the same name for it.
#define TEXT_FIELD(offset, max, name)                                                              \
    CountedField {                                                                                 \
        offset, max, offsetof(DoorControl, name), sizeof(DoorControl::name), DropField::name       \
    }

// Applies to the three smaller record types, whose common part has one layout. The entries must
// stay inside that part, because the readers index the record without a bounds check.
const CountedField BASIC_TEXTS[] = {
    TEXT_FIELD(241, 35, user_name),       TEXT_FIELD(277, 25, user_location),
    TEXT_FIELD(303, 15, user_password),   TEXT_FIELD(319, 12, user_data_phone),
    TEXT_FIELD(332, 12, user_home_phone), TEXT_FIELD(345, 5, user_last_time),
    TEXT_FIELD(351, 8, user_last_date),   TEXT_FIELD(400, 5, event_time),
    TEXT_FIELD(420, 5, user_login_time),
};

// Offsets within the extension of type 2.
const CountedField EXTENSION_TEXTS[] = {
    TEXT_FIELD(453, 35, user_alias),
    TEXT_FIELD(489, 80, user_comment),
    TEXT_FIELD(604, 8, user_birthday),
    TEXT_FIELD(613, 8, user_expiry_date),
};

// The name and location sit where the basic record has them; the other texts have places of their
// own, so the basic table cannot be applied to a large record.
const CountedField LARGE_TEXTS[] = {
    TEXT_FIELD(241, 35, user_name),       TEXT_FIELD(277, 25, user_location),
    TEXT_FIELD(507, 35, user_alias),      TEXT_FIELD(543, 80, user_comment),
    TEXT_FIELD(628, 15, user_data_phone), TEXT_FIELD(644, 15, user_home_phone),
    TEXT_FIELD(660, 5, user_last_time),   TEXT_FIELD(666, 8, user_last_date),
    TEXT_FIELD(1137, 8, user_birthday),   TEXT_FIELD(1146, 8, user_expiry_date),
    TEXT_FIELD(1210, 15, user_password),  TEXT_FIELD(1258, 5, event_time),
    TEXT_FIELD(1278, 5, user_login_time), TEXT_FIELD(2182, 77, chat_reason),
};

#undef TEXT_FIELD

char *member_text(DoorControl &dc, const CountedField &f) {
    return reinterpret_cast<char *>(&dc) + f.member;
}

// The record must reach past the last field of the table. `read_exitinfo` sees to that by sizing
// the vector for its type, whatever the length of the file.
void read_texts(const std::vector<uint8_t> &record, const CountedField *fields, size_t count,
                DoorControl &dc, DropFileState &state) {
    for (size_t i = 0; i < count; ++i) {
        const CountedField &f = fields[i];
        counted_to_text(&record[f.offset], f.max, member_text(dc, f), f.member_size);
        state.mark(f.field);
    }
}

// Puts a text back only when the session changed it: a text it did not change keeps its bytes
// exactly, even where the session's field is shorter than the record's or the read cleaned it.
void write_texts(std::vector<uint8_t> &record, const CountedField *fields, size_t count,
                 DoorControl &dc, const DoorControl &before) {
    for (size_t i = 0; i < count; ++i) {
        const CountedField &f = fields[i];
        const char *now = member_text(dc, f);
        // The cast only satisfies `member_text`, which takes a non-const record; `before` is not
        // modified. `strcmp` needs both arrays to end in NUL.
        if (strcmp(member_text(const_cast<DoorControl &>(before), f), now) != 0)
            text_to_counted(&record[f.offset], f.max, now);
    }
}

// Puts numbers back only where the session changed them: a value it did not change keeps the
// record's bytes, even where the session's field holds it in another width.
class NumberPutter {
  public:
    // Holds references to all three arguments, so it has to be used while they live; the callers
    // create it as a local for one write.
    NumberPutter(std::vector<uint8_t> &record, const DoorControl &now, const DoorControl &before)
        : r_(record), now_(now), before_(before) {}
    // The field type is a template parameter because the session may hold a number wider than the
    // record does. The clamp then limits a changed value: 300 for a one-byte place is stored as
    // 255 and does not wrap to 44.
    template <class T> void u8(size_t offset, T DoorControl::*field) {
        if (changed(field)) r_[offset] = clamp_u8(now_.*field);
    }
    template <class T> void u16(size_t offset, T DoorControl::*field) {
        if (changed(field)) put_u16(r_, offset, clamp_u16(now_.*field));
    }
    // Keeps the sign by storing the two's complement: -5 becomes 65531, and the cast in
    // `read_large_numbers` makes it -5 again. The unsigned clamp of `u16` cannot hold a negative
    // number.
    void s16(size_t offset, int16_t DoorControl::*field) {
        if (changed(field)) put_u16(r_, offset, static_cast<uint16_t>(now_.*field));
    }
    template <class T> void u32(size_t offset, T DoorControl::*field) {
        if (changed(field)) put_u32(r_, offset, clamp_u32(now_.*field));
    }
    template <class T> bool changed(T DoorControl::*field) const {
        return now_.*field != before_.*field;
    }

  private:
    std::vector<uint8_t> &r_;
    const DoorControl &now_;
    const DoorControl &before_;
};

// The basic record's numbers (types 1, 2 and 8).
void read_basic_numbers(const std::vector<uint8_t> &r, DoorControl &dc, DropFileState &state) {
    // `write_basic_numbers` has no counterpart for this offset, so the speed bytes of the smaller
    // records go back as read.
    dc.bps = get_u16(r, 0);
    dc.user_attribute = r[360];
    dc.user_messages = get_u16(r, 369);
    dc.user_security = get_u16(r, 373);
    dc.user_calls = get_u16(r, 375);
    dc.user_uploads = get_u16(r, 377);
    dc.user_downloads = get_u16(r, 379);
    dc.user_upload_k = get_u16(r, 381);
    dc.user_download_k = get_u16(r, 383);
    dc.user_today_k = get_u16(r, 385);
    dc.user_minutes_used = get_u16(r, 387);
    dc.user_screen_length = get_u16(r, 389);
    // The extended basic form has this byte elsewhere, so `state.type` must be set before this
    // function runs. In the other two forms it is the last of the 476 bytes, and a 452-byte file
    // gives the 0 it was filled up with.
    dc.user_wants_chat = state.type == DROP_EXITINFO_EXTENDED_BASIC ? r[453] : r[475];
    for (DropField f :
         {DropField::bps, DropField::user_attribute, DropField::user_messages,
          DropField::user_security, DropField::user_calls, DropField::user_uploads,
          DropField::user_downloads, DropField::user_upload_k, DropField::user_download_k,
          DropField::user_today_k, DropField::user_minutes_used, DropField::user_screen_length,
          DropField::user_wants_chat})
        state.mark(f);
}

// Offsets must match those in `read_basic_numbers`. A mismatch would show only once the session
// changes the value, as unchanged numbers are not stored.
void write_basic_numbers(std::vector<uint8_t> &r, const DoorControl &dc, const DoorControl &before,
                         uint8_t type) {
    NumberPutter put(r, dc, before);
    put.u8(360, &DoorControl::user_attribute);
    put.u16(369, &DoorControl::user_messages);
    put.u16(373, &DoorControl::user_security);
    put.u16(375, &DoorControl::user_calls);
    put.u16(377, &DoorControl::user_uploads);
    put.u16(379, &DoorControl::user_downloads);
    put.u16(381, &DoorControl::user_upload_k);
    put.u16(383, &DoorControl::user_download_k);
    put.u16(385, &DoorControl::user_today_k);
    put.u16(387, &DoorControl::user_minutes_used);
    put.u16(389, &DoorControl::user_screen_length);
    put.u8(type == DROP_EXITINFO_EXTENDED_BASIC ? 453 : 475, &DoorControl::user_wants_chat);
}

void read_large_numbers(const std::vector<uint8_t> &r, DoorControl &dc, DropFileState &state) {
    dc.bps = get_u16(r, 0);
    dc.user_attribute = r[675];
    dc.user_attribute_2 = r[676];
    dc.user_security = get_u16(r, 691);
    dc.user_calls = get_u32(r, 697);
    dc.user_uploads = get_u32(r, 701);
    dc.user_downloads = get_u32(r, 705);
    dc.user_upload_k = get_u32(r, 709);
    dc.user_download_k = get_u32(r, 713);
    dc.user_today_k = get_u32(r, 717);
    dc.user_minutes_used = get_u16(r, 721);
    dc.user_screen_length = get_u16(r, 723);
    dc.user_screen_width = r[1155];
    // Only 1 means male; each other value, 0 included, reads as 'F'.
    dc.user_sex = r[1202] == 1 ? 'M' : 'F';
    // The cast brings back negative times: 65531 in the record is -5 minutes.
    dc.user_time_left = static_cast<int16_t>(get_u16(r, 1293));
    dc.user_record_number = get_u16(r, 1299);
    dc.user_wants_chat = r[1317];
    dc.error_free_connection = r[1971];
    dc.sysop_next = r[1972];
    dc.user_rip = r[2276];
    for (DropField f : {DropField::bps,
                        DropField::user_attribute,
                        DropField::user_attribute_2,
                        DropField::user_security,
                        DropField::user_calls,
                        DropField::user_uploads,
                        DropField::user_downloads,
                        DropField::user_upload_k,
                        DropField::user_download_k,
                        DropField::user_today_k,
                        DropField::user_minutes_used,
                        DropField::user_screen_length,
                        DropField::user_screen_width,
                        DropField::user_sex,
                        DropField::user_time_left,
                        DropField::user_record_number,
                        DropField::user_wants_chat,
                        DropField::error_free_connection,
                        DropField::sysop_next,
                        DropField::user_rip})
        state.mark(f);
}

void write_large_numbers(std::vector<uint8_t> &r, const DoorControl &dc,
                         const DoorControl &before) {
    NumberPutter put(r, dc, before);
    // The record has 16 bits for the speed, so a changed speed such as 115200 is stored as 65535.
    put.u16(0, &DoorControl::bps);
    put.u8(675, &DoorControl::user_attribute);
    put.u8(676, &DoorControl::user_attribute_2);
    put.u16(691, &DoorControl::user_security);
    put.u32(697, &DoorControl::user_calls);
    put.u32(701, &DoorControl::user_uploads);
    put.u32(705, &DoorControl::user_downloads);
    put.u32(709, &DoorControl::user_upload_k);
    put.u32(713, &DoorControl::user_download_k);
    put.u32(717, &DoorControl::user_today_k);
    put.u16(721, &DoorControl::user_minutes_used);
    put.u16(723, &DoorControl::user_screen_length);
    put.u8(1155, &DoorControl::user_screen_width);
    // Writes only on a change. A byte of 0 was read as 'F', and without the test it would turn
    // into 2 although nobody touched it.
    if (put.changed(&DoorControl::user_sex)) r[1202] = dc.user_sex == 'M' ? 1 : 2;
    put.s16(1293, &DoorControl::user_time_left);
    put.u16(1299, &DoorControl::user_record_number);
    put.u8(1317, &DoorControl::user_wants_chat);
    put.u8(1971, &DoorControl::error_free_connection);
    put.u8(1972, &DoorControl::sysop_next);
    put.u8(2276, &DoorControl::user_rip);
}

// Offsets count from the start of the extension, which follows the 476 basic bytes: 622 here is
// byte 1098 of the file.
void read_extension(const std::vector<uint8_t> &x, DoorControl &dc, DropFileState &state) {
    read_texts(x, EXTENSION_TEXTS, sizeof EXTENSION_TEXTS / sizeof EXTENSION_TEXTS[0], dc, state);
    dc.user_screen_width = x[622];
    dc.error_free_connection = x[706];
    dc.sysop_next = x[707];
    state.mark(DropField::user_screen_width);
    state.mark(DropField::error_free_connection);
    state.mark(DropField::sysop_next);
}

// Works on the extension alone; `write_exitinfo` joins it to the basic part afterwards.
void write_extension(std::vector<uint8_t> &x, DoorControl &dc, const DoorControl &before) {
    write_texts(x, EXTENSION_TEXTS, sizeof EXTENSION_TEXTS / sizeof EXTENSION_TEXTS[0], dc, before);
    NumberPutter put(x, dc, before);
    put.u8(622, &DoorControl::user_screen_width);
    put.u8(706, &DoorControl::error_free_connection);
    put.u8(707, &DoorControl::sysop_next);
}

} // namespace

bool read_exitinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    // Clears what an earlier read left. If this read fails, the type stays `DROP_NONE` and
    // `write_exitinfo` returns an empty result.
    state.type = DROP_NONE;
    state.exitinfo.clear();
    state.exitinfo_extension.clear();
    if (data == nullptr || size < EXITINFO_MIN) return false;

    uint8_t type;
    size_t record_size, read_size;
    // Tested from the largest size down, so each branch needs only its lower limit. A file of 500
    // bytes fails the first two tests and is extended basic, one of 460 bytes ends up as basic.
    if (size >= EXITINFO_LARGE) {
        type = DROP_EXITINFO_LARGE;
        record_size = read_size = EXITINFO_LARGE;
    } else if (size >= EXITINFO_EXTENDED_MIN) {
        type = DROP_EXITINFO_EXTENDED;
        record_size = read_size = EXITINFO_BASIC;
    } else if (size > EXITINFO_BASIC) {
        type = DROP_EXITINFO_EXTENDED_BASIC;
        record_size = EXITINFO_EXTENDED_BASIC;
        // `record_size` is what the code may index, `read_size` what the file supplies. A 500-byte
        // file still gets the full record, so offsets such as 702 exist when it is written back.
        read_size = size < EXITINFO_EXTENDED_BASIC ? size : EXITINFO_EXTENDED_BASIC;
    } else {
        type = DROP_EXITINFO_BASIC;
        record_size = EXITINFO_BASIC;
        read_size = size;
    }
    // Bytes past the end of a short record read as 0 and are written back as 0.
    state.exitinfo.assign(record_size, 0);
    memcpy(state.exitinfo.data(), data, read_size);
    // Remembered because the vector's size no longer tells how long the file was, and the extended
    // basic write-back depends on that length.
    state.exitinfo_bytes_read = read_size;
    // Must come before `read_basic_numbers`, which picks an offset by type.
    state.type = type;

    const std::vector<uint8_t> &r = state.exitinfo;
    if (type == DROP_EXITINFO_LARGE) {
        read_texts(r, LARGE_TEXTS, sizeof LARGE_TEXTS / sizeof LARGE_TEXTS[0], dc, state);
        read_large_numbers(r, dc, state);
        // Bits of attribute bytes that were read just above, so these lines have to follow the
        // number readers. An attribute of 12 is 8 + 4 and sets both ANSI here and page pausing
        // below.
        dc.user_ansi = dc.user_attribute & 8 ? 1 : 0;
        dc.user_avatar = dc.user_attribute_2 & 2 ? 1 : 0;
    } else {
        read_texts(r, BASIC_TEXTS, sizeof BASIC_TEXTS / sizeof BASIC_TEXTS[0], dc, state);
        read_basic_numbers(r, dc, state);
        if (type == DROP_EXITINFO_EXTENDED) {
            state.exitinfo_extension.assign(data + EXITINFO_BASIC,
                                            data + EXITINFO_BASIC + EXITINFO_EXTENSION);
            // The size test for this type ensures the file holds the whole extension, so unlike
            // the basic part it needs no filling up.
            read_extension(state.exitinfo_extension, dc, state);
        }
        dc.user_ansi = dc.user_attribute & 8 ? 1 : 0;
        dc.user_avatar = 0;
    }
    dc.page_pausing = dc.user_attribute & 4 ? 1 : 0;
    state.mark(DropField::user_ansi);
    state.mark(DropField::user_avatar);
    state.mark(DropField::page_pausing);
    // Comes last so that the derived flags are part of the record it is handed.
    state.finish_reading(dc);
    return true;
}

// Gives the loss of time that the clock does not explain. With 60 minutes in the file, 40 left now
// and 900 seconds passed, the result is 60 - 40 - 15 = 5. With 55 left it is -10, meaning time was
// added.
int exitinfo_minutes_q(int drop_file_time_left, int time_left_now, int64_t start_time,
                       int64_t now) {
    // Counts whole minutes, so 119 seconds are 1. A clock set back to before the start counts as
    // no time passed.
    int64_t elapsed = now > start_time ? (now - start_time) / 60 : 0;
    return static_cast<int>(drop_file_time_left - time_left_now - elapsed);
}

// Changes `dc` and the held record as well as returning the bytes, so a second call would charge
// `q` again. The smaller types also take `q` off the number at offset 435: 90 with a `q` of 5
// becomes 85, and a negative `q` raises it.
std::vector<uint8_t> write_exitinfo(DoorControl &dc, DropFileState &state, int q, bool hang_up) {
    // Comes before the comparison with the record as read, so a `q` other than 0 shows up as a
    // change and reaches the file. The sum is formed in 64 bits and then clamped: 100 and 5 give
    // 105.
    dc.user_minutes_used = clamp_u16(static_cast<int64_t>(dc.user_minutes_used) + q);
    std::vector<uint8_t> &r = state.exitinfo;
    const DoorControl &before = state.record_as_read;
    std::vector<uint8_t> out;
    switch (state.type) {
    case DROP_EXITINFO_LARGE:
        write_texts(r, LARGE_TEXTS, sizeof LARGE_TEXTS / sizeof LARGE_TEXTS[0], dc, before);
        write_large_numbers(r, dc, before);
        out = r;
        break;
    case DROP_EXITINFO_BASIC:
    case DROP_EXITINFO_EXTENDED:
    case DROP_EXITINFO_EXTENDED_BASIC: {
        write_texts(r, BASIC_TEXTS, sizeof BASIC_TEXTS / sizeof BASIC_TEXTS[0], dc, before);
        write_basic_numbers(r, dc, before, state.type);
        // The time limit of this call goes down by the minutes charged.
        put_u16(r, 435,
                static_cast<uint16_t>(
                    clamp_i16(static_cast<int16_t>(get_u16(r, 435)) - static_cast<int64_t>(q))));
        if (state.type == DROP_EXITINFO_BASIC) {
            // The full basic size is written even for a shorter file: 460 bytes read become 476,
            // ending in zeros.
            out.assign(r.begin(), r.begin() + EXITINFO_BASIC);
        } else if (state.type == DROP_EXITINFO_EXTENDED) {
            // Has to run before the two parts are joined, as `out` receives a copy.
            write_extension(state.exitinfo_extension, dc, before);
            out = r;
            out.insert(out.end(), state.exitinfo_extension.begin(), state.exitinfo_extension.end());
        } else {
            // Flags the door reports and never reads: always this session's.
            r[700] = hang_up ? 1 : 0;
            // Set in the record in any case, but returned only if the count below reaches past
            // offset 702.
            r[702] = dc.user_rip ? 1 : 0;
            // At least the first 644 bytes; a file that held the hang-up and RIP flags gets
            // them, with the rest of what was read unchanged.
            size_t count = state.exitinfo_bytes_read;
            // A 500-byte file grows to 644 bytes, which leaves both flags out; one of 703 bytes
            // keeps its length and includes them.
            if (count < EXITINFO_EXTENDED_BASIC_WRITE) count = EXITINFO_EXTENDED_BASIC_WRITE;
            out.assign(r.begin(), r.begin() + count);
        }
        break;
    }
    // Reached with `DROP_NONE` after a failed read, or with the type of a text drop file; `out`
    // stays empty, so the caller gets no bytes to write.
    default:
        break;
    }
    return out;
}
