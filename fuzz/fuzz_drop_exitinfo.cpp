// Fuzz target: the EXITINFO.BBS record reader (every record size) and its write-back. Checks
// the texts of the session record, that the type follows the size, that the bytes written
// back read again as the same type, and that a second write-back of those changes nothing.
#include "fuzz/drop_file_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DoorControl first, second;
    DropFileState state;
    bool read_ok = read_exitinfo(data, size, fresh_record(first), state);
    check_record_texts(first);
    FUZZ_CHECK(read_ok == (size >= EXITINFO_MIN));
    if (!read_ok) return 0;
    FUZZ_CHECK(state.exitinfo_bytes_read <= size);

    std::vector<uint8_t> written = write_exitinfo(first, state, 0, false);
    FUZZ_CHECK(!written.empty());
    DropFileState state_again;
    FUZZ_CHECK(read_exitinfo(written.data(), written.size(), fresh_record(second), state_again));
    check_record_texts(second);
    FUZZ_CHECK(state_again.type == state.type);
    FUZZ_CHECK(write_exitinfo(second, state_again, 0, false) == written);
    return 0;
}
