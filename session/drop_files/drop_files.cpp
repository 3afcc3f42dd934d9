// Drop files: the search over the candidate names and directories (letter case ignored, the
// newest file winning), the file I/O around the pure format readers and writers of
// formats.h, the EXITINFO.BBS time accounting at exit, and the sysop's report.
// What the read keeps for the write-back (kept lines, the EXITINFO record) lives in one static
// DropFileState, filled by read_drop_file and released by write_drop_file.
#include "session/drop_files/drop_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/drop_files/formats.h"
#include "session/drop_files/replace.h"
#include "session/log.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/clock.h"

namespace {

DropFileState state;
// Strings rather than arrays of the longest path: a name takes the memory it needs, where four
// arrays of DROP_FILE_NAME_SIZE bytes would each take a page of every node for a short name.
std::string read_path;
std::string read_directory;
// The DORINFO1.DEF read beside an EXITINFO.BBS.
std::string companion_path;
// The last file find_drop_file found: for a custom drop file, which the configuration reader
// finds and reads, the only record of its name.
std::string found_path;

// The drop-file path was refused as too long by the last search, and its length.
bool path_refused = false;
size_t refused_length = 0;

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

// A drop file is small; anything beyond this is not read (the formats need far less).
constexpr size_t DROP_FILE_READ_LIMIT = 256 * 1024;
// An EXITINFO.BBS is written back whole, bytes past its record included, up to this size.
constexpr size_t EXITINFO_FILE_LIMIT = 1024 * 1024;

// Longest standard candidate name ("EXITINFO.BBS").
constexpr size_t LONGEST_CANDIDATE = 12;

// Whether the BBSDir or -D path must be refused: it did not fit the record, or the system
// calls it too long, or a drop file's name could not be joined to it within the system's
// limit. A path that names a readable file itself needs no join. A refused path is never cut
// and never stands aside for the other directories: their files may belong to another node.
bool refuse_drop_file_path(const DoorControl &dc) {
    path_refused = false;
    refused_length = dc.drop_file_path_overlong;
    if (refused_length == 0) refused_length = strlen(dc.drop_file_path);
    if (dc.drop_file_path_overlong != 0) return path_refused = true;
    if (dc.drop_file_path[0] == '\0' || file_readable(dc.drop_file_path)) return false;
    struct stat info;
    if (stat(dc.drop_file_path, &info) != 0 && errno == ENAMETOOLONG) return path_refused = true;
    if (refused_length + 1 + LONGEST_CANDIDATE > DROP_FILE_NAME_MAX) return path_refused = true;
    return false;
}

// Puts `state` back as it starts, in place: `state = DropFileState{}` would build the
// 13 KiB value on the stack first, and stack pages once written stay with the process for the
// whole session.
void reset_state() {
    state.~DropFileState();
    new (&state) DropFileState();
}

// file_readable, keeping what stat said of the file.
bool readable_file(const char *path, struct stat &info) {
    if (path == nullptr || *path == '\0') return false;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool same_name(const char *a, const char *b) {
    return strcasecmp(a, b) == 0;
}

// Reads up to `limit` bytes of a file. False when it cannot be opened or read.
bool read_file(const char *path, std::vector<uint8_t> &bytes, size_t limit) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    uint8_t chunk[1024]; // drop files are small: a few reads, and a shallow stack
    bool ok = true;
    while (bytes.size() < limit) {
        size_t want = std::min(sizeof chunk, limit - bytes.size());
        ssize_t got = read(fd, chunk, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// The entries of a directory ("" is the current one), or none when it cannot be read.
std::vector<std::string> directory_entries(const char *directory) {
    std::vector<std::string> names;
    DIR *dir = opendir(*directory == '\0' ? "." : directory);
    if (dir == nullptr) return names;
    while (dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// The entries whose name is `candidate` in any letter case: the exact spelling first, then the
// others in byte order, so that the choice does not depend on the directory's order.
std::vector<std::string> case_variants(const std::vector<std::string> &entries,
                                       const char *candidate) {
    std::vector<std::string> found;
    for (const std::string &name : entries)
        if (same_name(name.c_str(), candidate)) found.push_back(name);
    std::sort(found.begin(), found.end(), [candidate](const std::string &a, const std::string &b) {
        bool a_exact = a == candidate, b_exact = b == candidate;
        if (a_exact != b_exact) return a_exact;
        return a < b;
    });
    return found;
}

// Searches one directory; returns the chosen candidate's index or -1.
int search_directory(const char *directory, const char *const *candidates, int count,
                     char *full_name) {
    std::vector<std::string> entries = directory_entries(directory);
    if (entries.empty()) return -1;
    int best = -1;
    uint32_t best_stamp = 0;
    // On the heap: the longest path on the stack would stay with the process as stack pages.
    std::unique_ptr<char[]> name_buffer(new char[DROP_FILE_NAME_SIZE]);
    char *path = name_buffer.get();
    for (int i = 0; i < count; ++i) {
        if (candidates[i] == nullptr || candidates[i][0] == '\0') continue;
        // The node's own DORINFO name, once found, is not displaced by DORINFO1.DEF.
        if (i == CANDIDATE_DORINFO1 && best == CANDIDATE_NODE_DORINFO) continue;
        for (const std::string &name : case_variants(entries, candidates[i])) {
            if (!make_path(path, directory, name.c_str(), DROP_FILE_NAME_MAX)) continue;
            struct stat info;
            if (!readable_file(path, info)) continue;
            uint32_t stamp = dos_date_time(info.st_mtime);
            if (best < 0 || static_cast<uint64_t>(stamp) > static_cast<uint64_t>(best_stamp) + 10) {
                best = i;
                best_stamp = stamp;
                copy_text(full_name, DROP_FILE_NAME_SIZE, path);
            }
        }
    }
    return best;
}

// find_drop_file's search, for a drop-file path refuse_drop_file_path let through.
int search_drop_directories(const char *const *candidates, int count, char *full_name,
                            char *directory) {
    std::vector<std::string> directories;
    if (door_control.drop_file_path[0] != '\0')
        directories.emplace_back(door_control.drop_file_path);
    directories.emplace_back("");
    for (const char *variable : {"RA", "QUICK", "PCB", "BBS"}) {
        const char *value = getenv(variable);
        if (value != nullptr && *value != '\0') directories.emplace_back(value);
    }
    for (const std::string &dir : directories) {
        if (dir.size() > DROP_FILE_NAME_MAX) continue;
        int index = search_directory(dir.c_str(), candidates, count, full_name);
        if (index >= 0) {
            found_path = full_name;
            copy_text(directory, DROP_FILE_NAME_SIZE, dir.c_str());
            return index;
        }
    }
    return -1;
}

// The directory part of a path, without the final "/" (except for the root itself).
std::string directory_of(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) return std::string();
    if (slash == path) return "/";
    return std::string(path, static_cast<size_t>(slash - path));
}

// The actual name in `directory` of the file `name` (letter case ignored) as a full path.
bool locate_in_directory(const char *directory, const char *name, char *path, size_t limit) {
    std::vector<std::string> variants = case_variants(directory_entries(directory), name);
    for (const std::string &variant : variants)
        if (make_path(path, directory, variant.c_str(), limit) && file_readable(path)) return true;
    return false;
}

// The drop-file setting names the file itself: which candidate it is, or -1.
int named_file_index(const char *path, const char *const *candidates) {
    size_t length = strlen(path);
    const size_t dorinfo_length = strlen("DORINFO1.DEF");
    if (ends_with(path, ".DEF") && length >= dorinfo_length &&
        strncasecmp(path + length - dorinfo_length, "DORINFO", 7) == 0)
        return CANDIDATE_NODE_DORINFO;
    for (int i = 0; i < DROP_FILE_CANDIDATE_COUNT; ++i)
        if (ends_with(path, candidates[i])) return i;
    return -1;
}

// EXITINFO.BBS and the DORINFO1.DEF beside it.
bool read_exitinfo_pair(const char *path, const char *directory, DoorControl &dc) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, EXITINFO_LARGE)) return false;
    if (!read_exitinfo(bytes.data(), bytes.size(), dc, state)) return false;
    std::string where = *directory != '\0' ? std::string(directory) : directory_of(path);
    char dorinfo_path[DROP_FILE_NAME_SIZE];
    std::vector<uint8_t> dorinfo;
    if (!locate_in_directory(where.c_str(), "DORINFO1.DEF", dorinfo_path, DROP_FILE_NAME_MAX) ||
        !read_file(dorinfo_path, dorinfo, DROP_FILE_READ_LIMIT))
        return false;
    companion_path = dorinfo_path;
    uint8_t type = state.type;
    if (!read_dorinfo(dorinfo.data(), dorinfo.size(), dc, state)) return false;
    state.type = type;
    return true;
}

bool read_by_index(int index, const char *path, const char *directory, DoorControl &dc) {
    if (index == CANDIDATE_EXITINFO) return read_exitinfo_pair(path, directory, dc);
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, DROP_FILE_READ_LIMIT)) return false;
    const uint8_t *data = bytes.data();
    size_t size = bytes.size();
    switch (index) {
    case CANDIDATE_NODE_DORINFO:
    case CANDIDATE_DORINFO1:
        return read_dorinfo(data, size, dc, state);
    case CANDIDATE_CHAIN_TXT:
        return read_chain_txt(data, size, dc, state);
    case CANDIDATE_DOOR_SYS:
        return read_door_sys(data, size, dc, state);
    case CANDIDATE_CALLINFO:
        return read_callinfo(data, size, dc, state);
    case CANDIDATE_DOOR32_SYS:
        return read_door32_sys(data, size, dc, state);
    default:
        if (index == CANDIDATE_SFDOORS || (index >= CANDIDATE_SFMAIN && index <= CANDIDATE_SFSYSOP))
            return read_sfdoors(data, size, dc, state);
        return false;
    }
}

// A write-back that failed leaves the BBS's file as it was; the log says why, in fixed words
// and the system's reason, when the log is open (its hooks are set only then).
void log_write_back_failure(int error) {
    if (door_control.log_event_hook == nullptr) return;
    char line[160];
    snprintf(line, sizeof line, "Unable to write drop file back: %s", strerror(error));
    write_log(line);
}

// Replaces a text drop file with the bytes given.
void rewrite_text_file(const char *path, const std::string &text) {
    if (int error = replace_drop_file(path, text)) log_write_back_failure(error);
}

// EXITINFO.BBS: the record goes over the start of the file as it is now, and bytes beyond the
// record stay; the whole file is then replaced. A file that cannot be read is left alone.
void write_exitinfo_file(DoorControl &dc, bool hang_up, int q) {
    std::vector<uint8_t> now;
    errno = 0;
    if (!read_file(read_path.c_str(), now, EXITINFO_FILE_LIMIT + 1)) {
        log_write_back_failure(errno != 0 ? errno : EIO);
        return;
    }
    if (now.size() > EXITINFO_FILE_LIMIT) {
        log_write_back_failure(EFBIG); // never written back shorter than it is
        return;
    }
    std::vector<uint8_t> record = write_exitinfo(dc, state, q, hang_up);
    if (now.size() < record.size()) now.resize(record.size());
    std::copy(record.begin(), record.end(), now.begin());
    rewrite_text_file(read_path.c_str(), std::string(now.begin(), now.end()));
}

const char *const TYPE_NAMES[] = {
    "DORINFO",
    "EXITINFO.BBS basic record",
    "EXITINFO.BBS with extension",
    "CHAIN.TXT",
    "SFDOORS.DAT",
    "CALLINFO.BBS",
    "DOOR.SYS (31 lines or more)",
    "DOOR.SYS (5-line form)",
    "EXITINFO.BBS extended basic record",
    "custom drop file",
    "DOOR.SYS (52 lines)",
    "EXITINFO.BBS large record",
    "DOOR32.SYS",
};

// A text as the report shows it, with control bytes, bytes above 0x7E (CP437 letters, and the
// 8-bit controls some terminals obey) and, when quoted, quotes and backslashes as \xNN, so that
// nothing from a file or a file name reaches the sysop's terminal raw.
std::string shown(const char *text, bool quote) {
    std::string out = quote ? "\"" : "";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p < 0x20 || *p >= 0x7F || (quote && (*p == '"' || *p == '\\'))) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", *p);
            out += code;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return quote ? out + "\"" : out;
}

std::string quoted(const char *text) {
    return shown(text, true);
}

// A field's value as the report shows it: numbers in decimal, texts quoted, the caller's sex as
// its letter, the link in words.
std::string shown_value(const DropFieldInfo &info, const DoorControl &d) {
    switch (info.shown) {
    case DropFieldInfo::Shown::text:
        return quoted(info.text_of(d));
    case DropFieldInfo::Shown::character: {
        char letter[2] = {static_cast<char>(info.get(d)), 0};
        return quoted(letter);
    }
    case DropFieldInfo::Shown::link_kind:
        return info.get(d) == LINK_KIND_HANDLE  ? "descriptor"
               : info.get(d) == LINK_KIND_STDIO ? "standard I/O"
                                                : "automatic";
    case DropFieldInfo::Shown::number:
        break;
    }
    return std::to_string(info.get(d));
}

} // namespace

void dorinfo_name(unsigned node, char *name) {
    if (node >= 1 && node <= 9)
        snprintf(name, 13, "DORINFO%u.DEF", node);
    else if (node >= 10 && node <= 35)
        snprintf(name, 13, "DORINFO%c.DEF", static_cast<char>('A' + node - 10));
    else
        snprintf(name, 13, "DORINFO1.DEF");
}

void drop_file_candidates(unsigned node, char *dorinfo,
                          const char *names[DROP_FILE_CANDIDATE_COUNT]) {
    dorinfo_name(node, dorinfo);
    const char *list[DROP_FILE_CANDIDATE_COUNT] = {
        "EXITINFO.BBS", dorinfo,      "DORINFO1.DEF", "CHAIN.TXT",  "SFDOORS.DAT", "DOOR.SYS",
        "CALLINFO.BBS", "SFMAIN.DAT", "SFFILE.DAT",   "SFMESS.DAT", "SFSYSOP.DAT", "DOOR32.SYS",
    };
    for (int i = 0; i < DROP_FILE_CANDIDATE_COUNT; ++i)
        names[i] = list[i];
}

uint32_t dos_date_time(int64_t seconds) {
    struct tm local = clock_local_time(seconds);
    int year = local.tm_year + 1900;
    if (year < 1980) return (1u << 5 | 1u) << 16; // 1980-01-01 00:00:00
    if (year > 2107) year = 2107;
    uint32_t date =
        static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                          std::min(local.tm_sec, 59) / 2);
    return date << 16 | time;
}

bool make_path(char *destination, const char *directory, const char *name, size_t limit) {
    size_t dir_length = strlen(directory);
    bool separator = dir_length > 0 && directory[dir_length - 1] != '/';
    size_t total = dir_length + (separator ? 1 : 0) + strlen(name);
    if (total > limit) return false;
    std::string path(directory);
    if (separator) path += '/';
    path += name;
    memcpy(destination, path.c_str(), path.size() + 1);
    return true;
}

bool ends_with(const char *text, const char *tail) {
    size_t text_length = strlen(text), tail_length = strlen(tail);
    return tail_length <= text_length && strcasecmp(text + text_length - tail_length, tail) == 0;
}

bool file_readable(const char *path) {
    struct stat info;
    return readable_file(path, info);
}

int find_drop_file(const char *const *candidates, int count, char *full_name, char *directory) {
    if (refuse_drop_file_path(door_control)) return -1;
    return search_drop_directories(candidates, count, full_name, directory);
}

bool drop_file_path_refused() {
    return path_refused;
}
size_t drop_file_path_length() {
    return refused_length;
}

const char *drop_file_read_path() {
    return read_path.c_str();
}
const char *drop_file_read_directory() {
    return read_directory.c_str();
}

bool read_drop_file() {
    DoorControl &dc = door_control;
    reset_state();
    read_path.clear();
    read_directory.clear();
    companion_path.clear();
    dc.drop_file_type = DROP_NONE;

    char dorinfo[13];
    const char *candidates[DROP_FILE_CANDIDATE_COUNT];
    drop_file_candidates(dc.node, dorinfo, candidates);

    // The two names on the heap, not on the stack: two arrays of the longest path would push
    // every call below this one 8 KiB deeper, and stack pages once written stay with the
    // process for the whole session.
    std::unique_ptr<char[]> names(new char[2 * DROP_FILE_NAME_SIZE]);
    char *path = names.get();
    char *directory = path + DROP_FILE_NAME_SIZE;
    path[0] = directory[0] = '\0';
    int index = -1;
    if (refuse_drop_file_path(dc)) return false;
    if (file_readable(dc.drop_file_path)) {
        index = named_file_index(dc.drop_file_path, candidates);
        if (index >= 0) copy_text(path, DROP_FILE_NAME_SIZE, dc.drop_file_path);
    }
    if (index < 0)
        index = search_drop_directories(candidates, DROP_FILE_CANDIDATE_COUNT, path, directory);
    if (index < 0) return false;

    read_path = path;
    read_directory = directory;
    if (!read_by_index(index, path, directory, dc)) {
        state.type = DROP_NONE;
        dc.drop_file_type = DROP_NONE;
        dc.exitinfo_writeback = 0;
        return false;
    }
    dc.drop_file_type = state.type;
    dc.exitinfo_writeback = state.exitinfo.empty() ? 0 : 1;
    return true;
}

void write_drop_file() {
    int reason = supervision_exit_reason_code() + 1;
    write_drop_file(reason == EXIT_REASON_SYSOP_HANG_UP || reason == EXIT_REASON_INACTIVITY);
}

void write_drop_file(bool hang_up) {
    const StartUpRecord &start = start_up_record();
    write_drop_file_back(hang_up,
                         exitinfo_minutes_q(start.drop_file_time_left, door_control.user_time_left,
                                            start.start_time, clock_now()));
}

void write_drop_file_back(bool hang_up, int exitinfo_q) {
    DoorControl &dc = door_control;
    if (dc.exitinfo_writeback && !state.exitinfo.empty())
        write_exitinfo_file(dc, hang_up, exitinfo_q);
    // Only a file this module read is written back, under the name it was read by.
    uint8_t type = state.type == dc.drop_file_type && !read_path.empty()
                       ? state.type
                       : static_cast<uint8_t>(DROP_NONE);
    switch (type) {
    case DROP_CHAIN_TXT:
        rewrite_text_file(read_path.c_str(), write_chain_txt(dc, state));
        break;
    case DROP_SFDOORS:
        rewrite_text_file(read_path.c_str(), write_sfdoors(dc, state));
        break;
    case DROP_DOOR_SYS_31:
    case DROP_DOOR_SYS_SHORT:
    case DROP_DOOR_SYS_52:
        rewrite_text_file(read_path.c_str(), write_door_sys(dc, state));
        break;
    default:
        break;
    }
    // Released: the kept lines and values go with the session.
    reset_state();
    dc.exitinfo_writeback = 0;
}

void print_drop_file_report() {
    const DoorControl &dc = door_control;
    // A custom drop file is read by the configuration reader, which does not say which fields
    // its layout set: the report lists them all.
    bool custom = dc.drop_file_type == DROP_CUSTOM;
    const char *path = custom ? found_path.c_str() : read_path.c_str();
    if (dc.drop_file_type == DROP_NONE || path[0] == '\0') {
        printf("No drop file was read.\n");
        return;
    }
    const char *type_name = dc.drop_file_type < sizeof TYPE_NAMES / sizeof TYPE_NAMES[0]
                                ? TYPE_NAMES[dc.drop_file_type]
                                : "unknown";
    printf("Drop file: %s\n", shown(path, false).c_str());
    if (!custom && state.exitinfo.size() > 0 && !companion_path.empty())
        printf("With: %s\n", shown(companion_path.c_str(), false).c_str());
    printf("Type: %u (%s)\n", dc.drop_file_type, type_name);
    if (!custom) printf("Line ends: %s\n", state.line_end == "\r\n" ? "CR LF" : "LF");
    for (size_t i = 0; i < DROP_FIELD_COUNT; ++i) {
        DropField field = static_cast<DropField>(i);
        if (!custom && !state.was_set(field)) continue;
        const DropFieldInfo &info = field_info(field);
        printf("  %-22s %s\n", info.name, shown_value(info, dc).c_str());
    }
}
