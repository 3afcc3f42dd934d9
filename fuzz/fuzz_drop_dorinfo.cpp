// Fuzz target: the DORINFOx.DEF drop-file reader (see drop_file_target.h).
#include "fuzz/drop_file_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_drop_file(data, size, read_dorinfo, nullptr);
    return 0;
}
