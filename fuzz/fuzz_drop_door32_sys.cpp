// Fuzz target: the DOOR32.SYS drop-file reader (see drop_file_target.h).
#include "fuzz/drop_file_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_drop_file(data, size, read_door32_sys, nullptr);
    return 0;
}
