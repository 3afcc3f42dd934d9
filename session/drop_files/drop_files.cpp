// Drop files: the file I/O around the pure format readers and writers of formats.h (the file
// chosen by the search of search.cpp), the EXITINFO.BBS time accounting at exit, and the sysop's
// report.
// What the read keeps for the write-back (kept lines, the EXITINFO record) lives in one static
// DropFileState, filled by read_drop_file and released by write_drop_file; beside it the
// identity of the file read (replace.h), so that the write-back goes to that file or nowhere.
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
#include "session/drop_files/search.h"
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
// The file read, for the write-back (the EXITINFO.BBS of a pair, not its DORINFO1.DEF).
DropFileIdentity read_identity;
// A drop file is small; anything beyond this is not read (the formats need far less).
constexpr size_t DROP_FILE_READ_LIMIT = 256 * 1024;
// An EXITINFO.BBS is written back whole, bytes past its record included, up to this size.
constexpr size_t EXITINFO_FILE_LIMIT = 1024 * 1024;

// Puts `state` back as it starts, in place: `state = DropFileState{}` would build the
// 13 KiB value on the stack first, and stack pages once written stay with the process for the
// whole session.
void reset_state() {
    state.~DropFileState();
    new (&state) DropFileState();
}

// Reads up to `limit` bytes of an open file.
bool read_descriptor(int fd, std::vector<uint8_t> &bytes, size_t limit) {
    bytes.clear();
    uint8_t chunk[1024]; // drop files are small: a few reads, and a shallow stack
    while (bytes.size() < limit) {
        size_t want = std::min(sizeof chunk, limit - bytes.size());
        ssize_t got = read(fd, chunk, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return true;
}

// Reads up to `limit` bytes of a regular file (never blocking on a FIFO or a device that took
// its name since the search looked at it). False when it cannot be opened or read. With
// `identity`, the file read is kept there for the write-back.
bool read_file(const char *path, std::vector<uint8_t> &bytes, size_t limit,
               DropFileIdentity *identity = nullptr) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && read_descriptor(fd, bytes, limit);
    int error = ok ? 0 : errno != 0 ? errno : EINVAL;
    if (ok && identity != nullptr) keep_drop_file_identity(path, fd, *identity);
    close(fd);
    errno = error;
    return ok;
}

// The directory part of a path, without the final "/" (except for the root itself).
std::string directory_of(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) return std::string();
    if (slash == path) return "/";
    return std::string(path, static_cast<size_t>(slash - path));
}

// EXITINFO.BBS and the DORINFO1.DEF beside it.
bool read_exitinfo_pair(const char *path, const char *directory, DoorControl &dc) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, EXITINFO_LARGE, &read_identity)) return false;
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
    if (!read_file(path, bytes, DROP_FILE_READ_LIMIT, &read_identity)) return false;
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
    snprintf(line, sizeof line, "Unable to write drop file back: %s", drop_file_error_text(error));
    write_log(line);
}

// Replaces the drop file read with the bytes given.
void rewrite_text_file(const std::string &text) {
    if (int error = replace_drop_file(read_identity, text)) log_write_back_failure(error);
}

// EXITINFO.BBS: the record goes over the start of the file as it is now, and bytes beyond the
// record stay; the whole file is then replaced. A file that cannot be read (or is no longer the
// file read) is left alone.
void write_exitinfo_file(DoorControl &dc, bool hang_up, int q) {
    std::vector<uint8_t> now;
    int error = 0;
    int fd = open_drop_file_as_read(read_identity, &error);
    if (fd < 0) {
        log_write_back_failure(error);
        return;
    }
    errno = 0;
    bool read = read_descriptor(fd, now, EXITINFO_FILE_LIMIT + 1);
    error = errno != 0 ? errno : EIO;
    close(fd);
    if (!read) {
        log_write_back_failure(error);
        return;
    }
    if (now.size() > EXITINFO_FILE_LIMIT) {
        log_write_back_failure(EFBIG); // never written back shorter than it is
        return;
    }
    std::vector<uint8_t> record = write_exitinfo(dc, state, q, hang_up);
    if (now.size() < record.size()) now.resize(record.size());
    std::copy(record.begin(), record.end(), now.begin());
    rewrite_text_file(std::string(now.begin(), now.end()));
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

const char *drop_file_read_path() {
    return read_path.c_str();
}
const char *drop_file_read_directory() {
    return read_directory.c_str();
}

bool read_drop_file() {
    DoorControl &dc = door_control;
    reset_state();
    release_drop_file_identity(read_identity);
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
                                            start.start_time, clock_seconds()));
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
        rewrite_text_file(write_chain_txt(dc, state));
        break;
    case DROP_SFDOORS:
        rewrite_text_file(write_sfdoors(dc, state));
        break;
    case DROP_DOOR_SYS_31:
    case DROP_DOOR_SYS_SHORT:
    case DROP_DOOR_SYS_52:
        rewrite_text_file(write_door_sys(dc, state));
        break;
    default:
        break;
    }
    // Released: the kept lines and values go with the session.
    reset_state();
    release_drop_file_identity(read_identity);
    dc.exitinfo_writeback = 0;
}

void print_drop_file_report() {
    const DoorControl &dc = door_control;
    // A custom drop file is read by the configuration reader, which does not say which fields
    // its layout set: the report lists them all.
    bool custom = dc.drop_file_type == DROP_CUSTOM;
    const char *path = custom ? drop_file_found_path() : read_path.c_str();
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
