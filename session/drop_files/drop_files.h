// Drop files: found, read into the session record, and written back at exit.
// The per-format readers and writers are pure functions over bytes (session/drop_files/formats.h);
// this interface holds the file I/O around them and the sysop's report, and takes in the search
// (search.h).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "session/drop_files/search.h"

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

// Finds and reads the drop file into door_control; sets drop_file_type. False (type DROP_NONE)
// when no file was found or the one found could not be read.
bool read_drop_file();
// Writes the drop file back as its type requires and releases what the read kept. The first form
// takes the hang-up from the supervision exit reason (sysop hang-up or inactivity); session_exit
// knows it exactly and may pass it.
void write_drop_file();
void write_drop_file(bool hang_up);

// The full name of the drop file that was read (empty when none), and its directory.
const char *drop_file_read_path();
const char *drop_file_read_directory();

// -DROPINFO: prints on standard output which drop file was read, its type and every value it
// set (for a custom drop file, which the configuration reader reads, every value it may set).
void print_drop_file_report();
