// A reader of text lines over a byte buffer, as drop files are written: lines end in LF or
// CR LF, any number of ^Z (0x1A) bytes at the very end are no part of a line, and the line-end
// style of the first line end is remembered so that a file written back can keep it. A physical
// line is always one line, however long; cutting it is the caller's business. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TextLine {
    std::string_view text; // the characters, without the line end
    std::string_view end;  // "\n", "\r\n", or empty for a last line without one
};

class TextLineReader {
  public:
    TextLineReader(const uint8_t *data, size_t size);
    // The next line; false when the data is used up.
    bool next(TextLine &line);
    // "\r\n" when the first line end read so far was CR LF, else "\n".
    const char *line_end() const { return crlf_ ? "\r\n" : "\n"; }
    bool crlf() const { return crlf_; }

  private:
    std::string_view data_;
    size_t position_ = 0;
    bool style_known_ = false;
    bool crlf_ = false;
};
