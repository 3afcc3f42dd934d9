// Fuzz target: the DOOR.SYS drop-file reader and its write-back (see drop_file_target.h).
#include "fuzz/drop_file_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_drop_file(data, size, read_door_sys, write_door_sys);
    return 0;
}
