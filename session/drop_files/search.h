// The search for a drop file and the names and paths it works with.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

struct DoorControl;

// Longest full name or directory of a drop file, without the terminator: the longest path the
// system takes. Buffers handed to find_drop_file must hold DROP_FILE_NAME_SIZE bytes.
constexpr size_t DROP_FILE_NAME_MAX = PATH_MAX - 1;
constexpr size_t DROP_FILE_NAME_SIZE = DROP_FILE_NAME_MAX + 1;

// Number of standard candidate names: the eleven classic ones and DOOR32.SYS.
constexpr int DROP_FILE_CANDIDATE_COUNT = 12;

// The index of each standard candidate, as the readers are chosen by it.
enum CandidateIndex {
    CANDIDATE_EXITINFO = 0,
    CANDIDATE_NODE_DORINFO = 1,
    CANDIDATE_DORINFO1 = 2,
    CANDIDATE_CHAIN_TXT = 3,
    CANDIDATE_SFDOORS = 4,
    CANDIDATE_DOOR_SYS = 5,
    CANDIDATE_CALLINFO = 6,
    CANDIDATE_SFMAIN = 7,
    CANDIDATE_SFSYSOP = 10,
    CANDIDATE_DOOR32_SYS = 11,
};

// Searches drop_file_path (when set; a path too long for the system is refused and nothing
// else is searched), the current directory and the RA, QUICK, PCB and BBS directories, in that
// order, for the candidate names (letter case ignored); within the first
// directory that holds one, the newest wins, and between files written within 10 DOS time units
// of each other the one tried first: for the standard list (DROP_FILE_CANDIDATE_COUNT names)
// the fullest, EXITINFO.BBS, DOOR.SYS of the 52-line form, DOOR32.SYS, CHAIN.TXT, the
// Searchlight files, DORINFO, CALLINFO.BBS and a short DOOR.SYS in that order; for any other
// list, list order. Returns the candidate's index or -1; fills full_name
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

// The search's own steps, for the reader. Whether the BBSDir or -D path must be refused (and
// nothing searched): it did not fit the record, the system calls it too long, or a drop file's
// name could not be joined to it.
bool refuse_drop_file_path(const DoorControl &dc);
// find_drop_file's search, for a drop-file path refuse_drop_file_path let through.
int search_drop_directories(const char *const *candidates, int count, char *full_name,
                            char *directory);
// The actual name in `directory` of the file `name` (letter case ignored) as a full path.
bool locate_in_directory(const char *directory, const char *name, char *path, size_t limit);
// The drop-file setting names the file itself: which candidate it is, or -1.
int named_file_index(const char *path, const char *const *candidates);
// The last file find_drop_file found: for a custom drop file, which the configuration reader
// finds and reads, the only record of its name.
const char *drop_file_found_path();
