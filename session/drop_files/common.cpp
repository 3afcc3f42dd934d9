// Field rules shared by the drop-file formats: numbers, cut texts, name casing, kept lines,
// length-prefixed strings, little-endian numbers, and the line writer of the write-back.
#include <cctype>
#include <cstring>

#include "session/drop_files/formats.h"
#include "terminal/colour.h"
#include "terminal/printable_text.h"

int64_t leading_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t limit = 1000000000000LL; // far beyond every field, far below overflow
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < limit) value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

uint16_t clamp_u16(int64_t value) {
    return static_cast<uint16_t>(value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : value);
}
int16_t clamp_i16(int64_t value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}
uint32_t clamp_u32(int64_t value) {
    return static_cast<uint32_t>(value < 0 ? 0 : value > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : value);
}
uint8_t clamp_u8(int64_t value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 0xFF ? 0xFF : value);
}

int16_t port_from_digit(char c) {
    return c >= '0' && c <= '9' ? static_cast<int16_t>(c - '1') : 0;
}

std::string first_characters(std::string_view text, size_t n) {
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    return without_control_bytes(text).substr(0, n);
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return result;
}

void put_text(char *field, size_t size, std::string_view text, size_t n) {
    copy_text(field, size, first_characters(text, n).c_str());
}

void put_name(char *field, size_t size, std::string_view text, size_t n) {
    std::string name = first_characters(text, n);
    capitalise_name(name.data());
    copy_text(field, size, name.c_str());
}

std::string saved_line(const TextLine &line, std::string_view style_end, size_t cut_to) {
    if (line.text.size() <= SAVED_LINE_MAX) return std::string(line.text) + std::string(line.end);
    // A longer line keeps its first cut_to characters and ends where the cut is: with its own
    // line end, or, for a last line without one, the file's. A cut that left Ctrl-Z at the end
    // of the file would otherwise lose the line at the next reading.
    std::string kept(line.text.substr(0, cut_to));
    kept += line.end.empty() ? style_end : line.end;
    return kept;
}

void counted_to_text(const uint8_t *field, size_t max, char *text, size_t text_size) {
    size_t length = field[0];
    if (length > max) length = 0; // a length beyond the field: the text is not trusted
    std::string value(reinterpret_cast<const char *>(field + 1), length);
    copy_text(text, text_size, first_characters(value, length).c_str());
}

void text_to_counted(uint8_t *field, size_t max, const char *text) {
    size_t length = strlen(text);
    if (length > max) length = max;
    field[0] = static_cast<uint8_t>(length);
    memcpy(field + 1, text, length);
}

uint16_t get_u16(const std::vector<uint8_t> &buffer, size_t offset) {
    return static_cast<uint16_t>(buffer[offset] | buffer[offset + 1] << 8);
}
uint32_t get_u32(const std::vector<uint8_t> &buffer, size_t offset) {
    return static_cast<uint32_t>(buffer[offset]) | static_cast<uint32_t>(buffer[offset + 1]) << 8 |
           static_cast<uint32_t>(buffer[offset + 2]) << 16 |
           static_cast<uint32_t>(buffer[offset + 3]) << 24;
}
void put_u16(std::vector<uint8_t> &buffer, size_t offset, uint16_t value) {
    buffer[offset] = static_cast<uint8_t>(value);
    buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void put_u32(std::vector<uint8_t> &buffer, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void DropLineWriter::finish_previous() {
    // A kept line that ended the data with a lone CR has begun its line end already.
    if (open_line_) out_ += out_.back() == '\r' ? "\n" : line_end_;
    open_line_ = false;
}

void DropLineWriter::line(std::string_view text) {
    finish_previous();
    out_ += text;
    out_ += line_end_;
}

void DropLineWriter::number(int64_t value) {
    line(std::to_string(value));
}

void DropLineWriter::saved(const std::string &kept) {
    finish_previous();
    if (kept.empty()) {
        out_ += line_end_;
        return;
    }
    out_ += kept;
    // A last line read without a line end stays so, unless more lines follow it.
    open_line_ = kept.back() != '\n';
}

void DropFileState::keep_as_read(int number, const TextLine &line) {
    if (number < 1 || number > DROP_LINES_MAX) return;
    // A line too long to keep is written back from the record.
    if (line.text.size() > DROP_LINE_MAX || (line.text.empty() && line.end.empty())) return;
    lines_as_read.push_back({number, std::string(line.text) + std::string(line.end), {}});
}

void DropFileState::finish_reading(const DoorControl &dc) {
    values_as_read.resize(DROP_FIELD_COUNT);
    for (size_t i = 0; i < DROP_FIELD_COUNT; ++i)
        values_as_read[i] = field_info(static_cast<DropField>(i)).value_of(dc);
    read_finished = true;
}

bool DropFileState::unchanged(DropField field, const DoorControl &dc) const {
    const size_t i = static_cast<size_t>(field);
    return i < values_as_read.size() && field_info(field).value_of(dc) == values_as_read[i];
}

const DropFileState::LineAsRead *DropFileState::line_as_read(int number) const {
    for (const LineAsRead &line : lines_as_read)
        if (line.number == number) return &line;
    return nullptr;
}
