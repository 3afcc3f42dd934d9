// Drop files: found, read into the session record, and written back at exit.
#pragma once

#include <cstddef>
#include <cstdint>

// Which drop file was read; decides the write-back.
enum DropFileType : uint8_t {
    DROP_DORINFO = 0,
    DROP_EXITINFO_BASIC = 1,
    DROP_EXITINFO_EXTENDED = 2,
    DROP_CHAIN_TXT = 3,
    DROP_SFDOORS = 4,
    DROP_CALLINFO = 5,
    DROP_DOOR_SYS_31 = 6,
    DROP_DOOR_SYS_SHORT = 7,
    DROP_EXITINFO_EXTENDED_BASIC = 8,
    DROP_CUSTOM = 9,
    DROP_DOOR_SYS_52 = 10,
    DROP_EXITINFO_LARGE = 11,
    DROP_DOOR32_SYS = 12,
    DROP_NONE = 100,
};

bool read_drop_file();
void write_drop_file();
int find_drop_file(const char *const *candidates, int count, char *full_name, char *directory);
bool make_path(char *destination, const char *directory, const char *name, size_t limit);
bool ends_with(const char *text, const char *tail);
bool file_readable(const char *path);
// -DROPINFO: a report of the drop file read and what it set.
void print_drop_file_report();
