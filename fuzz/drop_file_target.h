// The body shared by the drop-file fuzz targets: one format's reader on any bytes, then, for a
// format the door writes back, the write-back read again. Checks that every text of the
// session record ends inside its field, that each line kept for the write-back is cut as it
// must be, that a file the door wrote reads back with every line in its place, and that the
// write-back settles: the second one reproduces itself byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "session/drop_file_formats.h"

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

inline size_t line_count(const std::string &text) {
    size_t count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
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

    // The door's own file read back keeps every line in its place. Its texts may still change
    // once: a field that kept a stray CR ("00\r" from "00\r\r\n") or a short-form port that
    // is more than one digit reads back cut, so the second write-back is the one that must
    // reproduce itself exactly.
    std::string written = write(first, state);
    std::string rewritten = write_back_of(written, read, write, second, state.type);
    FUZZ_CHECK(line_count(rewritten) == line_count(written));
    FUZZ_CHECK(write_back_of(rewritten, read, write, second, state.type) == rewritten);
}
