// Splits a byte buffer into text lines; see text_line_reader.h.
#include "session/text_line_reader.h"

TextLineReader::TextLineReader(const uint8_t *data, size_t size)
    : data_(reinterpret_cast<const char *>(data), data == nullptr ? 0 : size) {
    // DOS editors and BBS software end text files with ^Z; it is no part of the last line.
    while (!data_.empty() && data_.back() == '\x1a')
        data_.remove_suffix(1);
}

bool TextLineReader::next(TextLine &line) {
    if (position_ >= data_.size()) return false;
    size_t start = position_;
    size_t newline = data_.find('\n', start);
    size_t stop = newline == std::string_view::npos ? data_.size() : newline + 1;
    // The text ends before the LF and before a CR right in front of it (or a CR that ends the
    // data without a LF).
    size_t text_end = newline == std::string_view::npos ? stop : newline;
    if (text_end > start && data_[text_end - 1] == '\r') --text_end;
    line.text = data_.substr(start, text_end - start);
    line.end = data_.substr(text_end, stop - text_end);
    if (newline != std::string_view::npos && !style_known_) {
        style_known_ = true;
        crlf_ = line.end.size() == 2;
    }
    position_ = stop;
    return true;
}
