// The body shared by the drop-file fuzz targets: one format's reader on any bytes, then, for a
// format the door writes back, the write-back read again. Checks that every text of the
// session record ends inside its field, that each line kept for the write-back is cut as it
// must be, and that a file the door wrote reads back as the same format and (when no line had
// to be cut) writes back the same lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "session/drop_files/formats.h"

using DropReader = bool (*)(const uint8_t *, size_t, DoorControl &, DropFileState &);
using DropWriter = std::string (*)(const DoorControl &, const DropFileState &);

inline void check_drop_state(const DropFileState &state) {
    for (const std::string &kept : state.saved)
        FUZZ_CHECK(kept.size() <= SAVED_LINE_MAX + 2);
    FUZZ_CHECK(state.line_end == "\n" || state.line_end == "\r\n");
}

inline DoorControl &fresh_record(DoorControl &record) {
    door_control_reset();
    record = door_control;
    return record;
}

// The lines of a text, each without the carriage returns at its end, and without the DOS
// end-of-file marks (Ctrl-Z) at the end of the text, which the line reader drops.
inline std::vector<std::string> lines_without_cr(std::string text) {
    while (!text.empty() && text.back() == '\x1a')
        text.pop_back();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Whether any line of the bytes (line end left out) is longer than `limit` characters.
inline bool has_line_longer_than(const uint8_t *data, size_t size, size_t limit) {
    size_t length = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            length = 0;
        } else if (data[i] != '\r' && ++length > limit) {
            return true;
        }
    }
    return false;
}

// Reads a file the door wrote, checks the reading, and writes it back again.
inline std::string write_back_of(const std::string &written, DropReader read, DropWriter write,
                                 DoorControl &record, uint8_t type) {
    DropFileState state;
    FUZZ_CHECK(read(reinterpret_cast<const uint8_t *>(written.data()), written.size(),
                    fresh_record(record), state));
    check_record_texts(record);
    check_drop_state(state);
    FUZZ_CHECK(state.type == type);
    return write(record, state);
}

inline void fuzz_drop_file(const uint8_t *data, size_t size, DropReader read, DropWriter write) {
    static DoorControl first, second;
    DropFileState state;
    bool read_ok = read(data, size, fresh_record(first), state);
    check_record_texts(first);
    check_drop_state(state);
    if (!read_ok || write == nullptr) return;

    // The door's own file, read back and written again, gives the same lines. Carriage
    // returns at a line's end are left out of the comparison: a field that kept stray ones
    // ("01/93\r\r" from "01/93\r\r\r\n") loses one to the line end at each reading; so does
    // a kept last line without line end that ends in Ctrl-Z.
    std::string written = write(first, state);
    std::string rewritten = write_back_of(written, read, write, second, state.type);
    // A line longer than a kept line may hold is cut at the write-back, and what the door read
    // past the cut (DOOR.SYS line 2's rate after 80 blanks) is then gone at the next reading.
    if (!has_line_longer_than(data, size, SAVED_LINE_MAX))
        FUZZ_CHECK(lines_without_cr(rewritten) == lines_without_cr(written));
}
