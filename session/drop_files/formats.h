// The drop-file formats, one reader (and writer, where the BBS expects the file back) each, as
// pure functions: bytes in, DoorControl fields and DropFileState out; DoorControl and state in,
// bytes out. Each format is a description: for a text format one row a line (the field, the
// kind of value, how it goes back), for a binary record one row a field (offset, encoding);
// one walk reads, writes back and reports them all (drop_file_walk.cpp), and the few lines no
// plain kind describes are small rules in the format's own file. No file is opened here
// (drop_files.cpp does that), so tests and fuzz targets feed buffers directly. Private to the
// drop-file module.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/door_control.h"
#include "session/drop_files/drop_files.h"
#include "session/text_line_reader.h"

// Fields a drop file can set, for the sysop's report of what was read.
enum class DropField : uint8_t {
    bps,
    connect_bps,
    port,
    port_irq,
    port_address,
    port_handle,
    link_kind,
    link_telnet,
    node,
    system_name,
    sysop_name,
    user_name,
    user_alias,
    user_location,
    user_password,
    user_data_phone,
    user_home_phone,
    user_callsign,
    user_last_time,
    user_last_date,
    user_attribute,
    user_attribute_2,
    user_messages,
    user_security,
    user_calls,
    user_uploads,
    user_downloads,
    user_upload_k,
    user_download_k,
    user_today_k,
    user_minutes_used,
    user_screen_length,
    user_screen_width,
    event_time,
    user_login_time,
    user_time_left,
    user_record_number,
    user_wants_chat,
    user_ansi,
    user_avatar,
    user_rip,
    user_comment,
    user_birthday,
    user_expiry_date,
    user_sex,
    error_free_connection,
    sysop_next,
    chat_reason,
    page_pausing,
    count
};
constexpr size_t DROP_FIELD_COUNT = static_cast<size_t>(DropField::count);

// Longest text line of a drop file that the door interprets; longer lines are cut.
constexpr size_t DROP_LINE_MAX = 254;
// A line kept to be written back holds at most this many characters and its line end.
constexpr size_t SAVED_LINE_MAX = 79;
// Highest line number of any text format (DOOR.SYS).
constexpr int DROP_LINES_MAX = 52;

// EXITINFO.BBS record sizes.
constexpr size_t EXITINFO_MIN = 452;
constexpr size_t EXITINFO_BASIC = 476;
constexpr size_t EXITINFO_EXTENSION = 1017;
constexpr size_t EXITINFO_EXTENDED_MIN = 1493; // basic record and extension
constexpr size_t EXITINFO_EXTENDED_BASIC = 902;
constexpr size_t EXITINFO_LARGE = 2363;
// Bytes written back for the extended basic record at the least.
constexpr size_t EXITINFO_EXTENDED_BASIC_WRITE = 644;

// What the read keeps until the write-back.
struct DropFileState {
    uint8_t type = DROP_NONE;
    // Line end of the file read ("\n" or "\r\n"), used for every line written back.
    std::string line_end = "\n";
    // Lines kept as read, by line number (1-based), each with its line end.
    std::array<std::string, DROP_LINES_MAX + 1> saved;
    // Numbers of lines that are stored as numbers and written back as numbers (CHAIN.TXT lines
    // 12 and 13, SFDOORS.DAT lines 22 and 23), by line number.
    std::array<int64_t, DROP_LINES_MAX + 1> numbers{};
    // How many lines of a text file the read took (a format's optional lines count).
    int lines_read = 0;
    // DOOR.SYS line 5: 'N', 'Y' or '#' (a number); the number of line 2, which style N uses.
    char door_sys_speed_style = '#';
    int64_t door_sys_line_2 = 0;
    // SFDOORS.DAT: whether its optional lines (33 on) were there.
    bool sfdoors_optional = false;
    // EXITINFO.BBS: the record as read (basic or large), the extension of type 2, and how many
    // bytes of the record the file held.
    std::vector<uint8_t> exitinfo;
    std::vector<uint8_t> exitinfo_extension;
    size_t exitinfo_bytes_read = 0;
    // The fields the read set, for the report.
    std::bitset<DROP_FIELD_COUNT> set_fields;
    // The lines whose written form, from the record as the read left it, is not the line as
    // read (leading zeros, a word in lower case, a line end of its own...), in line order. Such
    // a line goes back exactly as it came while the session leaves its written form (and, where
    // the row says so, its field) unchanged. A line not listed was read in its written form
    // already, or was too long to keep whole: it is written from the record.
    struct LineAsRead {
        int number;
        std::string text; // with its line end
        std::string form; // the written form, with the file's line end
    };
    std::vector<LineAsRead> lines_as_read;
    // Each field's value as the read left it (DropFieldInfo::value_of), by field.
    std::vector<std::string> values_as_read;
    bool read_finished = false;

    void mark(DropField field) { set_fields.set(static_cast<size_t>(field)); }
    bool was_set(DropField field) const { return set_fields.test(static_cast<size_t>(field)); }
    // Keeps line `number` as read, until finish_reading sees whether it is in written form.
    void keep_as_read(int number, const TextLine &line);
    // Keeps the field values as a successful read left them.
    void finish_reading(const DoorControl &dc);
    // Whether the session left `field` as the read gave it.
    bool unchanged(DropField field, const DoorControl &dc) const;
    // Line `number` as read, when it is listed; nullptr otherwise.
    const LineAsRead *line_as_read(int number) const;
};

// ---- Shared field rules (drop_file_common.cpp) ----

// The leading decimal number of a text (blanks and tabs skipped, optional sign); 0 when there is
// none. Saturates far beyond any field instead of overflowing.
int64_t leading_number(std::string_view text);
uint16_t clamp_u16(int64_t value);
int16_t clamp_i16(int64_t value);
uint32_t clamp_u32(int64_t value);
uint8_t clamp_u8(int64_t value);
// The port a drop file gives as one character: '1' is the first port (0), '0' none (-1). A
// character that is no digit counts as the first port: a port written back as "%d" of port + 1
// must be one digit again, or the file changes form (DOOR.SYS "COM1:").
int16_t port_from_digit(char c);
// The first n characters of text, stopping at a NUL (fields are C texts), its control bytes
// left out: a text from a drop file is shown to callers, stored in the data files and logged.
std::string first_characters(std::string_view text, size_t n);
// The text in upper case, byte by byte.
std::string upper(std::string_view text);
// Stores the first n characters of text into a field, cut to the field.
void put_text(char *field, size_t size, std::string_view text, size_t n);
// The same after the kit's name casing.
void put_name(char *field, size_t size, std::string_view text, size_t n);
// A line kept to be written back, with its line end. A line longer than SAVED_LINE_MAX keeps
// its first cut_to characters (SAVED_LINE_MAX, or fewer where a format says so) and its line
// end, or style_end (the file's) when it had none.
std::string saved_line(const TextLine &line, std::string_view style_end,
                       size_t cut_to = SAVED_LINE_MAX);
// Length-prefixed strings of EXITINFO.BBS: a field of 1 + max bytes.
void counted_to_text(const uint8_t *field, size_t max, char *text, size_t text_size);
void text_to_counted(uint8_t *field, size_t max, const char *text);
uint16_t get_u16(const std::vector<uint8_t> &buffer, size_t offset);
uint32_t get_u32(const std::vector<uint8_t> &buffer, size_t offset);
void put_u16(std::vector<uint8_t> &buffer, size_t offset, uint16_t value);
void put_u32(std::vector<uint8_t> &buffer, size_t offset, uint32_t value);

struct DropLine;

// Builds a text drop file for the write-back in the line-end style of the file read.
class DropLineWriter {
  public:
    explicit DropLineWriter(std::string line_end) : line_end_(std::move(line_end)) {}
    // A line of text; the line end is added.
    void line(std::string_view text);
    void number(int64_t value);
    // A kept line exactly as read (a missing one as an empty line).
    void saved(const std::string &kept);
    const std::string &text() const { return out_; }
    const std::string &line_end() const { return line_end_; }

  private:
    void finish_previous();
    std::string line_end_;
    std::string out_;
    bool open_line_ = false; // the last kept line had no line end of its own
};

// ---- The fields of the session record a drop file fills ----

// One field of DoorControl as the drop files see it: its name in the report, and how it is read
// and set (a number, cut or clamped to the field's width, or a text of the field's size).
struct DropFieldInfo {
    enum class Shown : uint8_t { number, text, character, link_kind };
    const char *name;
    Shown shown;
    int64_t (*get)(const DoorControl &);    // numbers
    void (*set)(DoorControl &, int64_t);    // clamped to the field's range
    void (*assign)(DoorControl &, int64_t); // kept in the field's width, as a C cast does
    char *(*text)(DoorControl &);           // texts
    size_t size;                            // a text field's bytes, terminator included
    bool is_text() const { return text != nullptr; }
    const char *text_of(const DoorControl &d) const { return text(const_cast<DoorControl &>(d)); }
    // The field's value in a record, in a form that compares equal exactly when the values do.
    std::string value_of(const DoorControl &d) const;
};
const DropFieldInfo &field_info(DropField field);

// ---- Text formats: one description a format, one walk ----

// How a line is read.
enum class LineRead : uint8_t {
    ignored,       // read, not used
    kept,          // kept as read and written back as read
    number,        // leading number, less `shift`, clamped to the field
    name,          // first `length` characters, capitalise_name
    text,          // first `length` characters
    flag,          // first character among `flag->letters`: the field is `flag->found`
    kept_number,   // leading number kept in the state, written back as a number
    kept_unsigned, // the same, in 32 unsigned bits
    rule,          // the row's rule
};
// How a line is written back.
enum class LineWrite : uint8_t {
    field, // from the field: a number plus `shift`, the text, or the flag's word
    upper, // the text field in upper case
    kept,  // the kept line
    rule,  // the row's rule
};

// A flag line: which first characters count, the value they give (the others give the other
// one), and the words written back for set and clear.
struct FlagLetters {
    const char *letters;
    uint8_t found;
    const char *set_word;
    const char *clear_word;
};

using LineReadRule = bool (*)(const TextLine &line, int number, DoorControl &dc,
                              DropFileState &state);
using LineWriteRule = void (*)(const DoorControl &dc, const DropFileState &state,
                               DropLineWriter &out);

// One row of a format's description: lines `first` to `last`, what is read and how it goes back.
struct DropLine {
    uint8_t first = 0, last = 0;
    LineRead read = LineRead::ignored;
    LineWrite write = LineWrite::field;
    DropField field = DropField::count; // count: none
    uint8_t length = 0;                 // characters of a name or text; a kept line's cut
    int8_t shift = 0;                   // a number is stored less this, written back plus it
    bool skip_comma_lines = false;      // lines holding a comma are passed over first
    bool field_decides = false;         // see as_read_while
    const FlagLetters *flag = nullptr;
    LineReadRule read_rule = nullptr;   // for read == rule, or after a kept line
    LineWriteRule write_rule = nullptr; // for write == rule

    // Modifiers, for rows that read like the format's own tables.
    constexpr DropLine upper() const {
        DropLine row = *this;
        row.write = LineWrite::upper;
        return row;
    }
    constexpr DropLine cut_at(uint8_t characters) const {
        DropLine row = *this;
        row.length = characters;
        return row;
    }
    constexpr DropLine skipping_comma_lines() const {
        DropLine row = *this;
        row.skip_comma_lines = true;
        return row;
    }
    constexpr DropLine then(LineReadRule rule) const {
        DropLine row = *this;
        row.read_rule = rule;
        return row;
    }
    constexpr DropLine written(LineWriteRule rule) const {
        DropLine row = *this;
        row.write = LineWrite::rule;
        row.write_rule = rule;
        return row;
    }
    // The line goes back as read only while this field is unchanged, even where its written
    // form would be the same (a form that saturates).
    constexpr DropLine as_read_while(DropField unchanged) const {
        DropLine row = *this;
        row.field = unchanged;
        row.field_decides = true;
        return row;
    }
};

// The rows of a description, named as the formats' tables name them.
namespace drop_rows {

constexpr DropLine kept(uint8_t first, uint8_t last = 0) {
    DropLine row;
    row.first = first;
    row.last = last != 0 ? last : first;
    row.read = LineRead::kept;
    row.write = LineWrite::kept;
    return row;
}
constexpr DropLine ignored(uint8_t first, uint8_t last = 0) {
    DropLine row;
    row.first = first;
    row.last = last != 0 ? last : first;
    return row;
}
// A line read into a field in one of the plain kinds.
constexpr DropLine field_line(uint8_t line, LineRead kind, DropField field, uint8_t length = 0) {
    DropLine row = ignored(line);
    row.read = kind;
    row.field = field;
    row.length = length;
    return row;
}
constexpr DropLine number(uint8_t line, DropField field, int8_t shift = 0) {
    DropLine row = field_line(line, LineRead::number, field);
    row.shift = shift;
    return row;
}
constexpr DropLine name(uint8_t line, DropField field, uint8_t length) {
    return field_line(line, LineRead::name, field, length);
}
constexpr DropLine text(uint8_t line, DropField field, uint8_t length) {
    return field_line(line, LineRead::text, field, length);
}
constexpr DropLine flag(uint8_t line, DropField field, const FlagLetters &letters) {
    DropLine row = field_line(line, LineRead::flag, field);
    row.flag = &letters;
    return row;
}
constexpr DropLine kept_number(uint8_t line, LineRead kind = LineRead::kept_number) {
    DropLine row = ignored(line);
    row.read = kind;
    return row;
}
// A line read by a rule of the format's own; `field` is the field it stands for, written
// back from it unless the row says otherwise.
constexpr DropLine rule(uint8_t line, LineReadRule read_rule, DropField field = DropField::count) {
    DropLine row = ignored(line);
    row.read = LineRead::rule;
    row.read_rule = read_rule;
    row.field = field;
    return row;
}

} // namespace drop_rows

// The rule of a "COMn" line: the port is its fourth character ("COM0" gives -1, no port).
bool com_line_port(const TextLine &line, int number, DoorControl &dc, DropFileState &state);

// A text format: its rows in line order, the lines that must be there, and whether every one
// of them must be there before any is used.
struct DropFormat {
    uint8_t type; // the DropFileType a successful read gives
    const DropLine *rows;
    size_t row_count;
    int required;
    int last;
    bool whole_before_use = false;
};
template <size_t N>
constexpr DropFormat drop_format(uint8_t type, const DropLine (&rows)[N], int required,
                                 bool whole_before_use = false) {
    return DropFormat{type, rows, N, required, rows[N - 1].last, whole_before_use};
}

// Reads a format's lines from `source` (the first already read when `first` is given) into
// the record; false when a required line is missing. Values already stored stay.
bool read_format(const DropFormat &format, TextLineReader &source, DoorControl &dc,
                 DropFileState &state, const TextLine *first = nullptr);
// The same over a whole file's bytes; the state takes the format's type.
bool read_format(const DropFormat &format, const uint8_t *data, size_t size, DoorControl &dc,
                 DropFileState &state);
// Writes lines 1 to `last` of a format back. A line the session did not change (the record
// gives the same line as right after the read, and, where the row says so, its field is the
// same) goes back exactly as it came.
std::string write_format(const DropFormat &format, int last, const DoorControl &dc,
                         const DropFileState &state);

// ---- Binary records: one description a record, one walk ----

enum class Encoding : uint8_t {
    u8,
    u16,
    s16,
    u32,
    counted, // length byte and `max` characters
    sex,     // 1 for 'M', anything else 'F'; written 1 or 2
};
struct RecordField {
    uint16_t offset;
    Encoding encoding;
    DropField field;
    uint8_t max = 0;        // counted: the most characters
    bool read_only = false; // never written back
};
// Reads the fields of a record into the session record.
void read_record(const std::vector<uint8_t> &record, const RecordField *fields, size_t count,
                 DoorControl &dc, DropFileState &state);
// Puts back the fields the session changed since the read; the others keep their bytes.
void write_record(std::vector<uint8_t> &record, const RecordField *fields, size_t count,
                  const DoorControl &dc, const DropFileState &state);

// The write-back of write_drop_file with the EXITINFO.BBS minutes given instead of taken from
// the start-up record and the clock (tests use it to fix them).
void write_drop_file_back(bool hang_up, int exitinfo_q);

// ---- The formats ----

// DORINFOx.DEF: 12 lines; no write-back.
bool read_dorinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
// EXITINFO.BBS: the record only (the DORINFO1.DEF beside it is read by the caller). Sets the type
// from the size; false for a file too small.
bool read_exitinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
// Minutes to charge to the BBS record at exit: the time the drop file gave, less the time left,
// less the whole minutes the session ran.
int exitinfo_minutes_q(int drop_file_time_left, int time_left_now, int64_t start_time, int64_t now);
// Adds q to user_minutes_used, puts the fields back into the held record and returns the bytes
// to write from the start of the file (for type 2 the basic record followed by the extension).
std::vector<uint8_t> write_exitinfo(DoorControl &dc, DropFileState &state, int q, bool hang_up);
// CHAIN.TXT: 30 lines.
bool read_chain_txt(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
std::string write_chain_txt(const DoorControl &dc, const DropFileState &state);
// SFDOORS.DAT (and SFMAIN.DAT, SFFILE.DAT, SFMESS.DAT, SFSYSOP.DAT): 32 lines and 7 optional.
bool read_sfdoors(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
std::string write_sfdoors(const DoorControl &dc, const DropFileState &state);
// DOOR.SYS: the 52-line form (types 6 and 10) or the 5-line form (type 7).
// Whether a DOOR.SYS is of the 52-line form: its first line is "COMn:", or begins "COM" in a
// file of at least the 31 lines the form requires ("COM1", as WWIV writes it).
bool door_sys_long_form(const uint8_t *data, size_t size);
bool read_door_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
std::string write_door_sys(const DoorControl &dc, const DropFileState &state);
// CALLINFO.BBS: 31 lines; no write-back.
bool read_callinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
// DOOR32.SYS: 11 lines; no write-back.
bool read_door32_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
