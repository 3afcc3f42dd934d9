// Drop files: found, read into the session record, and written back at exit.
// The per-format readers and writers are pure functions over bytes (session/drop_files/formats.h);
// this interface holds the search, the file I/O around them and the sysop's report.
#pragma once

#include <climits>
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

// Longest full name or directory of a drop file, without the terminator: the longest path the
// system takes. Buffers handed to find_drop_file must hold DROP_FILE_NAME_SIZE bytes.
constexpr size_t DROP_FILE_NAME_MAX = PATH_MAX - 1;
constexpr size_t DROP_FILE_NAME_SIZE = DROP_FILE_NAME_MAX + 1;

// Number of standard candidate names: the eleven classic ones and DOOR32.SYS.
constexpr int DROP_FILE_CANDIDATE_COUNT = 12;

// Finds and reads the drop file into door_control; sets drop_file_type. False (type DROP_NONE)
// when no file was found or the one found could not be read.
bool read_drop_file();
// Writes the drop file back as its type requires and releases what the read kept. The first form
// takes the hang-up from the supervision exit reason (sysop hang-up or inactivity); session_exit
// knows it exactly and may pass it.
void write_drop_file();
void write_drop_file(bool hang_up);

// Searches drop_file_path (when set; a path too long for the system is refused and nothing
// else is searched), the current directory and the RA, QUICK, PCB and BBS directories, in that
// order, for the candidate names (letter case ignored); within the first
// directory that holds one, the newest wins, with list order deciding between files written
// within 10 DOS time units of each other. Returns the candidate's index or -1; fills full_name
// and directory (each DROP_FILE_NAME_SIZE bytes; the directory is empty for the current one).
int find_drop_file(const char *const *candidates, int count, char *full_name, char *directory);
// Joins directory and name with "/" (none when the directory is empty or ends in "/") into
// destination, at most `limit` characters plus the terminator. Refuses (false, destination
// unchanged) when the result would not fit.
bool make_path(char *destination, const char *directory, const char *name, size_t limit);
// Whether text ends with tail, letter case ignored.
bool ends_with(const char *text, const char *tail);
// Whether path names an existing regular file that opens for reading (directories never do).
bool file_readable(const char *path);

// The node's DORINFO name: DORINFO1.DEF to DORINFO9.DEF for nodes 1-9, DORINFOA.DEF to
// DORINFOZ.DEF for nodes 10-35, DORINFO1.DEF otherwise. `name` holds 13 bytes.
void dorinfo_name(unsigned node, char *name);
// The standard candidate list for a node, in search order; `dorinfo` receives the node's
// DORINFO name (13 bytes) and must outlive the list.
void drop_file_candidates(unsigned node, char *dorinfo,
                          const char *names[DROP_FILE_CANDIDATE_COUNT]);
// A file's modification time (seconds since 1970) as a DOS date (high 16 bits) and time (low 16
// bits, 2-second units) in local time; dates outside 1980-2107 are clamped.
uint32_t dos_date_time(int64_t seconds);

// Whether the last search refused the BBSDir or -D path as too long for the system (longer
// than a path may be, a name in it longer than a name may be, or no room left to join a drop
// file's name to it); the search then looks nowhere else. And that path's length.
bool drop_file_path_refused();
size_t drop_file_path_length();

// The full name of the drop file that was read (empty when none), and its directory.
const char *drop_file_read_path();
const char *drop_file_read_directory();

// -DROPINFO: prints on standard output which drop file was read, its type and every value it
// set (for a custom drop file, which the configuration reader reads, every value it may set).
void print_drop_file_report();
