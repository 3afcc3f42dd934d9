// The drop-file formats, one reader (and writer, where the BBS expects the file back) each, as
// pure functions: bytes in, DoorControl fields and DropFileState out; DoorControl and state in,
// bytes out. No file is opened here (drop_files.cpp does that), so tests and fuzz targets feed
// buffers directly. Private to the drop-file module.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/door_control.h"
#include "session/drop_files.h"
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
    // DOOR.SYS line 5: 'N', 'Y' or '#' (a number).
    char door_sys_speed_style = '#';
    // CHAIN.TXT lines 12 and 13.
    int64_t chain_sysop_flag = 0;
    int64_t chain_cosysop_flag = 0;
    // SFDOORS.DAT lines 22 and 23, and whether its optional lines (33 on) were there.
    int64_t sfdoors_line_22 = 0;
    int64_t sfdoors_line_23 = 0;
    bool sfdoors_optional = false;
    // EXITINFO.BBS: the record as read (basic or large), the extension of type 2, and how many
    // bytes of the record the file held.
    std::vector<uint8_t> exitinfo;
    std::vector<uint8_t> exitinfo_extension;
    size_t exitinfo_bytes_read = 0;
    // The fields the read set, for the report.
    std::bitset<DROP_FIELD_COUNT> set_fields;
    // Every line as read, text and line end, by line number (empty for a line too long to be
    // kept whole), and the session record as the read left it. A line whose written form the
    // session did not change (the record gives the same line now as right after the read)
    // goes back exactly as it came.
    std::array<std::string, DROP_LINES_MAX + 1> lines_as_read;
    DoorControl record_as_read{};
    bool read_finished = false;

    void mark(DropField field) { set_fields.set(static_cast<size_t>(field)); }
    bool was_set(DropField field) const { return set_fields.test(static_cast<size_t>(field)); }
    // Keeps line `number` as read.
    void keep_as_read(int number, const TextLine &line);
    // Keeps the record as a successful read left it.
    void finish_reading(const DoorControl &dc) {
        record_as_read = dc;
        read_finished = true;
    }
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

// Lines of a text drop file read in order, counting line numbers.
class DropLineSource {
  public:
    DropLineSource(const uint8_t *data, size_t size) : reader_(data, size) {}
    // The next line; false when the file has no more.
    bool next(TextLine &line) {
        if (!reader_.next(line)) return false;
        ++number_;
        return true;
    }
    int number() const { return number_; }
    const char *line_end() const { return reader_.line_end(); }

  private:
    TextLineReader reader_;
    int number_ = 0;
};

class DropLineWriter;
// Writes line `number` of a format from a session record.
using DropLineForm = void (*)(int number, const DoorControl &dc, const DropFileState &state,
                              DropLineWriter &out);

// Builds a text drop file for the write-back in the line-end style of the file read.
class DropLineWriter {
  public:
    explicit DropLineWriter(std::string line_end) : line_end_(std::move(line_end)) {}
    // A line of text; the line end is added.
    void line(std::string_view text);
    void number(int64_t value);
    // A kept line exactly as read (a missing one as an empty line).
    void saved(const std::string &kept);
    // Line `number` in its form from the record, or exactly as read when the record gives the
    // same line as the record right after the read gave (the session did not change it).
    void field(int number, const DoorControl &dc, const DropFileState &state, DropLineForm form);
    const std::string &text() const { return out_; }

  private:
    void finish_previous();
    std::string line_end_;
    std::string out_;
    bool open_line_ = false; // the last kept line had no line end of its own
};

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
bool read_door_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
std::string write_door_sys(const DoorControl &dc, const DropFileState &state);
// CALLINFO.BBS: 31 lines; no write-back.
bool read_callinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
// DOOR32.SYS: 11 lines; no write-back.
bool read_door32_sys(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state);
