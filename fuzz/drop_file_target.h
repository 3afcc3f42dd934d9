// The body shared by the drop-file fuzz targets: one format's reader on any bytes, then, for a
// format the door writes back, the write-back read again. Checks that every text of the
// session record ends inside its field, that each line kept for the write-back is cut as it
// must be, and that a file the door wrote reads back into a file written the same way (the
// write-back is stable: a second pass changes nothing).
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

inline void fuzz_drop_file(const uint8_t *data, size_t size, DropReader read, DropWriter write) {
    static DoorControl first, second;
    DropFileState state;
    bool read_ok = read(data, size, fresh_record(first), state);
    check_record_texts(first);
    check_drop_state(state);
    if (!read_ok || write == nullptr) return;

    std::string written = write(first, state);
    DropFileState state_again;
    FUZZ_CHECK(read(reinterpret_cast<const uint8_t *>(written.data()), written.size(),
                    fresh_record(second), state_again));
    check_record_texts(second);
    check_drop_state(state_again);
    FUZZ_CHECK(state_again.type == state.type);
    FUZZ_CHECK(write(second, state_again) == written);
}
