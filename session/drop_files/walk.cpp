// The generic walks over the drop-file descriptions: the fields of the session record a drop
// file fills (in the order the sysop's report lists them), the walk that reads a text format's
// lines and the one that writes them back, and the same two for the fields of a binary record.
// Each format's file holds its description and the few rules that are its own.
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "session/drop_files/formats.h"

namespace {

// The accessors of one member of DoorControl.
template <auto Member> struct Access {
    using Type = std::remove_reference_t<decltype(std::declval<DoorControl &>().*Member)>;
    static int64_t get(const DoorControl &d) { return static_cast<int64_t>(d.*Member); }
    // Clamps to the member's own range, so a file's number can't wrap: for an unsigned byte, 300
    // is stored as 255 and -1 as 0.
    static void set(DoorControl &d, int64_t value) {
        using Limits = std::numeric_limits<Type>;
        const int64_t low = static_cast<int64_t>(Limits::min());
        const int64_t high = static_cast<int64_t>(Limits::max());
        d.*Member = static_cast<Type>(value < low ? low : value > high ? high : value);
    }
    // A bare cast with no clamp: 300 put into an unsigned byte would leave 44. Values read from a
    // drop file go through set instead.
    static void assign(DoorControl &d, int64_t value) { d.*Member = static_cast<Type>(value); }
    // Compiles just for array members, which decay to a pointer; it is instantiated by text_field
    // alone, so number members never meet it.
    static char *text(DoorControl &d) { return d.*Member; }
};

template <auto Member>
constexpr DropFieldInfo number_field(const char *name,
                                     DropFieldInfo::Shown shown = DropFieldInfo::Shown::number) {
    return {name,    shown, &Access<Member>::get, &Access<Member>::set, &Access<Member>::assign,
            nullptr, 0};
}

// The number accessors stay null, so callers must test is_text() before get, set or assign. The
// size is that of the whole array, terminator included.
template <auto Member> constexpr DropFieldInfo text_field(const char *name) {
    return {name,
            DropFieldInfo::Shown::text,
            nullptr,
            nullptr,
            nullptr,
            &Access<Member>::text,
            sizeof(typename Access<Member>::Type)};
}

using D = DoorControl;
using Shown = DropFieldInfo::Shown;

// In the order of DropField.
const DropFieldInfo FIELDS[DROP_FIELD_COUNT] = {
    number_field<&D::bps>("bps"),
    number_field<&D::connect_bps>("connect_bps"),
    number_field<&D::port>("port"),
    number_field<&D::port_irq>("port_irq"),
    number_field<&D::port_address>("port_address"),
    number_field<&D::port_handle>("port_handle"),
    number_field<&D::link_kind>("link_kind", Shown::link_kind),
    number_field<&D::link_telnet>("link_telnet"),
    number_field<&D::node>("node"),
    text_field<&D::system_name>("system_name"),
    text_field<&D::sysop_name>("sysop_name"),
    text_field<&D::user_name>("user_name"),
    text_field<&D::user_alias>("user_alias"),
    text_field<&D::user_location>("user_location"),
    text_field<&D::user_password>("user_password"),
    text_field<&D::user_data_phone>("user_data_phone"),
    text_field<&D::user_home_phone>("user_home_phone"),
    text_field<&D::user_callsign>("user_callsign"),
    text_field<&D::user_last_time>("user_last_time"),
    text_field<&D::user_last_date>("user_last_date"),
    number_field<&D::user_attribute>("user_attribute"),
    number_field<&D::user_attribute_2>("user_attribute_2"),
    number_field<&D::user_messages>("user_messages"),
    number_field<&D::user_security>("user_security"),
    number_field<&D::user_calls>("user_calls"),
    number_field<&D::user_uploads>("user_uploads"),
    number_field<&D::user_downloads>("user_downloads"),
    number_field<&D::user_upload_k>("user_upload_k"),
    number_field<&D::user_download_k>("user_download_k"),
    number_field<&D::user_today_k>("user_today_k"),
    number_field<&D::user_minutes_used>("user_minutes_used"),
    number_field<&D::user_screen_length>("user_screen_length"),
    number_field<&D::user_screen_width>("user_screen_width"),
    text_field<&D::event_time>("event_time"),
    text_field<&D::user_login_time>("user_login_time"),
    number_field<&D::user_time_left>("user_time_left"),
    number_field<&D::user_record_number>("user_record_number"),
    number_field<&D::user_wants_chat>("user_wants_chat"),
    number_field<&D::user_ansi>("user_ansi"),
    number_field<&D::user_avatar>("user_avatar"),
    number_field<&D::user_rip>("user_rip"),
    text_field<&D::user_comment>("user_comment"),
    text_field<&D::user_birthday>("user_birthday"),
    text_field<&D::user_expiry_date>("user_expiry_date"),
    number_field<&D::user_sex>("user_sex", Shown::character),
    number_field<&D::error_free_connection>("error_free_connection"),
    number_field<&D::sysop_next>("sysop_next"),
    text_field<&D::chat_reason>("chat_reason"),
    number_field<&D::page_pausing>("page_pausing"),
};

// The line a row stands for, `number`, from a record.
void write_form(const DropLine &row, const DoorControl &dc, const DropFileState &state,
                DropLineWriter &out) {
    // Comes first because a rule row may name no field, and the field_info lookup below needs a
    // real one.
    if (row.write == LineWrite::rule) {
        row.write_rule(dc, state, out);
        return;
    }
    // These numbers have no field in the record. read_line stores them under the line number and
    // they are fetched by row.first, so such a row has to stand for a single line.
    if (row.read == LineRead::kept_number || row.read == LineRead::kept_unsigned) {
        out.number(state.numbers[row.first]);
        return;
    }
    const DropFieldInfo &info = field_info(row.field);
    if (info.is_text())
        out.line(row.write == LineWrite::upper ? upper(info.text_of(dc)) : info.text_of(dc));
    else if (row.read == LineRead::flag)
        out.line(info.get(dc) != 0 ? row.flag->set_word : row.flag->clear_word);
    else
        out.number(info.get(dc) + row.shift);
}

// Whether write_form can give the row's line: a kept line goes back from `saved`, and the rows
// of formats that are never written back may name no field.
bool has_written_form(const DropLine &row) {
    switch (row.write) {
    case LineWrite::kept:
        return false;
    case LineWrite::rule:
        return row.write_rule != nullptr;
    default:
        return row.read == LineRead::kept_number || row.read == LineRead::kept_unsigned ||
               row.field != DropField::count;
    }
}

// The row a line number falls in, searching on from `at`; nullptr when no row names it.
const DropLine *row_of(const DropFormat &format, int number, size_t &at) {
    while (at < format.row_count && format.rows[at].last < number)
        ++at;
    // A gap between rows gives nullptr but leaves `at` on the following row, ready for a later
    // line.
    if (at < format.row_count && format.rows[at].first <= number) return &format.rows[at];
    return nullptr;
}

// The first switch deals with rows that fill no field by themselves and returns; the second fills
// the row's field and marks it. Only a rule can make the result false, which ends the whole read.
bool read_line(const DropLine &row, const TextLine &line, int number, DoorControl &dc,
               DropFileState &state) {
    std::string_view text = line.text;
    switch (row.read) {
    case LineRead::ignored:
        return true;
    case LineRead::kept:
        state.saved[number] =
            saved_line(line, state.line_end, row.length != 0 ? row.length : SAVED_LINE_MAX);
        return row.read_rule == nullptr || row.read_rule(line, number, dc, state);
    case LineRead::kept_number:
        state.numbers[number] = leading_number(text);
        return true;
    case LineRead::kept_unsigned:
        state.numbers[number] = clamp_u32(leading_number(text));
        return true;
    case LineRead::rule:
        // Returns before the mark at the end, so a rule has to mark the fields it fills, as
        // com_line_port does.
        return row.read_rule(line, number, dc, state);
    default:
        break;
    }
    const DropFieldInfo &info = field_info(row.field);
    switch (row.read) {
    case LineRead::number:
        // write_form adds the shift back: with a shift of 1, a 3 in the file is held as 2 and
        // written as 3 again.
        info.set(dc, leading_number(text) - row.shift);
        break;
    case LineRead::name:
        put_name(info.text(dc), info.size, text, row.length);
        break;
    case LineRead::text:
        put_text(info.text(dc), info.size, text, row.length);
        break;
    case LineRead::flag: {
        // Only the first character counts, and its case matters unless the letters list both, as
        // "Tt" does. The '\0' test is needed because strchr also finds the terminator of the
        // letters, so a zero byte would otherwise pass as a match.
        bool found =
            !text.empty() && strchr(row.flag->letters, text[0]) != nullptr && text[0] != '\0';
        // Any other character, or an empty line, gives the opposite value instead of an error.
        info.set(dc, found ? row.flag->found : !row.flag->found);
        break;
    }
    default:
        break;
    }
    state.mark(row.field);
    return true;
}

} // namespace

// A line rule that takes the port from the fourth character, the 1 in "COM1". A shorter line hands
// '\0' to port_from_digit; the read is never refused here.
bool com_line_port(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.port = port_from_digit(line.text.size() >= 4 ? line.text[3] : '\0');
    state.mark(DropField::port);
    return true;
}

// The enum value is the index, so FIELDS must keep the order of DropField. DropField::count stands
// for "no field" and must not be passed.
const DropFieldInfo &field_info(DropField field) {
    return FIELDS[static_cast<size_t>(field)];
}

// Gives any field as one string that can be compared for equality. A number becomes the raw bytes
// of its int64_t, not digits, so the result is unfit for display and may contain zero bytes.
std::string DropFieldInfo::value_of(const DoorControl &d) const {
    if (is_text()) return text_of(d);
    const int64_t value = get(d);
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

bool read_format(const DropFormat &format, TextLineReader &source, DoorControl &dc,
                 DropFileState &state, const TextLine *first) {
    state.lines_as_read.clear();
    std::vector<TextLine> lines;
    TextLine line;
    if (first != nullptr) lines.push_back(*first);
    // A format whose lines depend on each other is used only once its required lines are all
    // there.
    if (format.whole_before_use) {
        // Collects the required lines before the record is touched, so a file that is too short
        // leaves it unchanged. Optional lines are still taken from the source one by one below.
        while (static_cast<int>(lines.size()) < format.required && source.next(line))
            lines.push_back(line);
        if (static_cast<int>(lines.size()) < format.required) return false;
    }
    size_t at = 0;
    for (int number = 1; number <= format.last; ++number) {
        if (static_cast<size_t>(number) <= lines.size()) {
            line = lines[static_cast<size_t>(number - 1)];
        } else if (!source.next(line)) {
            // Lines after the required ones may be missing: the file ends there.
            if (number <= format.required) return false;
            break;
        }
        // Set before read_line, which passes it to saved_line; write_format later ends its lines
        // the same way.
        state.line_end = source.line_end();
        const DropLine *row = row_of(format, number, at);
        if (row != nullptr && row->skip_comma_lines) {
            // Skipped lines use up no line number: the first line without a comma takes this row's
            // place.
            while (line.text.find(',') != std::string_view::npos)
                if (!source.next(line)) return false;
        }
        // Counts lines that no row names too. read_sfdoors compares it with 32 to learn whether
        // the optional lines were there.
        state.lines_read = number;
        state.keep_as_read(number, line);
        if (row != nullptr && !read_line(*row, line, number, dc, state)) return false;
    }
    // Only the lines not in written form are kept: the others are written from the record.
    std::vector<DropFileState::LineAsRead> &lines_as_read = state.lines_as_read;
    // This pass waits until the last line is read, because written forms come from the record,
    // which later lines may still change. Entries that stay are moved to the front in place.
    size_t kept = 0;
    at = 0;
    for (size_t i = 0; i < lines_as_read.size(); ++i) {
        const DropLine *row = row_of(format, lines_as_read[i].number, at);
        if (row == nullptr || !has_written_form(*row)) continue;
        DropLineWriter form(state.line_end);
        write_form(*row, dc, state, form);
        // Nothing is lost by dropping a line that would be written the same anyway. A flag line
        // "T" is kept, since its written form is TRUE.
        if (form.text() == lines_as_read[i].text) continue;
        // write_format compares against this form to see whether the record would still give the
        // same line.
        lines_as_read[i].form = form.text();
        // The test avoids moving an entry onto itself, which could leave its strings empty.
        if (kept != i) lines_as_read[kept] = std::move(lines_as_read[i]);
        ++kept;
    }
    lines_as_read.resize(kept);
    lines_as_read.shrink_to_fit();
    state.finish_reading(dc);
    return true;
}

// The type is set before reading, so it stays in the state even when the read fails.
bool read_format(const DropFormat &format, const uint8_t *data, size_t size, DoorControl &dc,
                 DropFileState &state) {
    TextLineReader source(data, size);
    state.type = format.type;
    return read_format(format, source, dc, state);
}

// `last` is the caller's choice of length, such as 32 or 39 for SFDOORS. Kept lines and lines
// without a row come from `saved`; the rest go back in their original spelling while their value
// stands, and are otherwise written from the record.
std::string write_format(const DropFormat &format, int last, const DoorControl &dc,
                         const DropFileState &state) {
    DropLineWriter out(state.line_end);
    size_t at = 0;
    for (int number = 1; number <= last; ++number) {
        const DropLine *row = row_of(format, number, at);
        if (row == nullptr || row->write == LineWrite::kept) {
            out.saved(state.saved[number]);
            continue;
        }
        const DropFileState::LineAsRead *as_read = state.line_as_read(number);
        // The original text is reused only after a finished read and while the line's form is the
        // same as then. A "T" read for user_ansi goes back as "T" while the flag is on, but
        // becomes FALSE once it is off. With field_decides, the row's field must be unchanged as
        // well.
        if (state.read_finished && as_read != nullptr &&
            (!row->field_decides || state.unchanged(row->field, dc))) {
            // A separate writer, because `out` already holds the lines before this one.
            DropLineWriter now(out.line_end());
            write_form(*row, dc, state, now);
            if (now.text() == as_read->form) {
                out.saved(as_read->text);
                continue;
            }
        }
        write_form(*row, dc, state, out);
    }
    return out.text();
}

// The record must be long enough for every field described, since the direct accesses here do not
// check the offset.
void read_record(const std::vector<uint8_t> &record, const RecordField *fields, size_t count,
                 DoorControl &dc, DropFileState &state) {
    for (size_t i = 0; i < count; ++i) {
        const RecordField &f = fields[i];
        const DropFieldInfo &info = field_info(f.field);
        switch (f.encoding) {
        case Encoding::u8:
            info.set(dc, record[f.offset]);
            break;
        case Encoding::u16:
            info.set(dc, get_u16(record, f.offset));
            break;
        case Encoding::s16:
            // The cast restores the sign: 0xFFFF becomes -1, not 65535.
            info.set(dc, static_cast<int16_t>(get_u16(record, f.offset)));
            break;
        case Encoding::u32:
            info.set(dc, get_u32(record, f.offset));
            break;
        case Encoding::counted:
            counted_to_text(&record[f.offset], f.max, info.text(dc), info.size);
            break;
        case Encoding::sex:
            // Any byte other than 1 reads as 'F'.
            info.set(dc, record[f.offset] == 1 ? 'M' : 'F');
            break;
        }
        state.mark(f.field);
    }
}

// Updates the record in place and skips read-only and unchanged fields, so bytes that reading had
// to simplify survive. A sex byte of 0 reads as 'F' and stays 0 unless the field changes; written
// out it would be 2.
void write_record(std::vector<uint8_t> &record, const RecordField *fields, size_t count,
                  const DoorControl &dc, const DropFileState &state) {
    for (size_t i = 0; i < count; ++i) {
        const RecordField &f = fields[i];
        const DropFieldInfo &info = field_info(f.field);
        if (f.read_only || state.unchanged(f.field, dc)) continue;
        switch (f.encoding) {
        case Encoding::u8:
            // The member may be wider than its place in the record, so the value is limited to
            // what fits there.
            record[f.offset] = clamp_u8(info.get(dc));
            break;
        case Encoding::u16:
            put_u16(record, f.offset, clamp_u16(info.get(dc)));
            break;
        case Encoding::s16:
            // Keeps the low 16 bits: -1 is stored as 0xFFFF, which read_record turns back into -1.
            put_u16(record, f.offset, static_cast<uint16_t>(info.get(dc)));
            break;
        case Encoding::u32:
            put_u32(record, f.offset, clamp_u32(info.get(dc)));
            break;
        case Encoding::counted:
            text_to_counted(&record[f.offset], f.max, info.text_of(dc));
            break;
        case Encoding::sex:
            record[f.offset] = info.get(dc) == 'M' ? 1 : 2;
            break;
        }
    }
}
