// The search for a drop file: over the candidate names (letter case ignored) in the BBSDir or
// -D directory, the current directory and the BBS's environment directories, the newest file of
// the first directory that holds one winning; and the names and paths it works with.
#include "session/drop_files/search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/drop_files/formats.h"
#include "terminal/clock.h"

namespace {

// The last file find_drop_file found: for a custom drop file, which the configuration reader
// finds and reads, the only record of its name.
std::string found_path;

// The drop-file path was refused as too long by the last search, and its length.
bool path_refused = false;
size_t refused_length = 0;

// Longest standard candidate name ("EXITINFO.BBS").
constexpr size_t LONGEST_CANDIDATE = 12;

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

// The order in which the standard candidates are tried, fullest first: several BBSes write a
// drop file of every kind they know at once, and of files written within the margin the first
// tried wins. EXITINFO.BBS comes first as a board that writes it means it; then DOOR.SYS of the
// 52-line form, which is written back, before DOOR32.SYS, which some BBSes fill for doors of
// their own (seconds for minutes, a comm type that does not fit); CHAIN.TXT and the
// Searchlight files; DORINFO and CALLINFO.BBS, which give neither alias nor write-back; and last
// a DOOR.SYS of the short form, which says little more than a name.
struct SearchStep {
    int index;
    enum class DoorSysForm : uint8_t { any, long_form, short_form } door_sys = DoorSysForm::any;
};
constexpr SearchStep STANDARD_ORDER[] = {
    {CANDIDATE_EXITINFO},
    {CANDIDATE_DOOR_SYS, SearchStep::DoorSysForm::long_form},
    {CANDIDATE_DOOR32_SYS},
    {CANDIDATE_CHAIN_TXT},
    {CANDIDATE_SFDOORS},
    {CANDIDATE_SFMAIN},
    {CANDIDATE_SFMAIN + 1},
    {CANDIDATE_SFMAIN + 2},
    {CANDIDATE_SFSYSOP},
    {CANDIDATE_NODE_DORINFO},
    {CANDIDATE_DORINFO1},
    {CANDIDATE_CALLINFO},
    {CANDIDATE_DOOR_SYS, SearchStep::DoorSysForm::short_form},
};
static_assert(sizeof STANDARD_ORDER / sizeof STANDARD_ORDER[0] == DROP_FILE_CANDIDATE_COUNT + 1,
              "every standard candidate once, DOOR.SYS once for each form");

// Whether the DOOR.SYS at `path` is of the 52-line form; only the start of the file is needed.
bool door_sys_file_long_form(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // Lines 1 to 31 of any DOOR.SYS the door reads fit here many times over.
    std::vector<uint8_t> bytes(16 * 1024);
    size_t have = 0;
    while (have < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    close(fd);
    return door_sys_long_form(bytes.data(), have);
}

// Searches one directory; returns the chosen candidate's index or -1. A list of the standard
// candidates is tried in STANDARD_ORDER, any other list in its own order.
int search_directory(const char *directory, const char *const *candidates, int count,
                     char *full_name) {
    std::vector<std::string> entries = directory_entries(directory);
    if (entries.empty()) return -1;
    std::vector<SearchStep> steps;
    if (count == DROP_FILE_CANDIDATE_COUNT)
        steps.assign(std::begin(STANDARD_ORDER), std::end(STANDARD_ORDER));
    else
        for (int i = 0; i < count; ++i)
            steps.push_back({i});
    int best = -1;
    uint32_t best_stamp = 0;
    // On the heap: the longest path on the stack would stay with the process as stack pages.
    std::unique_ptr<char[]> name_buffer(new char[DROP_FILE_NAME_SIZE]);
    char *path = name_buffer.get();
    // Each DOOR.SYS found is read once for its form, though both forms' steps ask.
    std::vector<std::pair<std::string, bool>> door_sys_forms;
    auto long_form = [&door_sys_forms](const char *file) {
        for (const auto &known : door_sys_forms)
            if (known.first == file) return known.second;
        door_sys_forms.emplace_back(file, door_sys_file_long_form(file));
        return door_sys_forms.back().second;
    };
    for (const SearchStep &step : steps) {
        const int i = step.index;
        if (candidates[i] == nullptr || candidates[i][0] == '\0') continue;
        // The node's own DORINFO name, once found, is not displaced by DORINFO1.DEF.
        if (i == CANDIDATE_DORINFO1 && best == CANDIDATE_NODE_DORINFO) continue;
        for (const std::string &name : case_variants(entries, candidates[i])) {
            if (!make_path(path, directory, name.c_str(), DROP_FILE_NAME_MAX)) continue;
            struct stat info;
            if (!readable_file(path, info)) continue;
            if (step.door_sys != SearchStep::DoorSysForm::any &&
                long_form(path) != (step.door_sys == SearchStep::DoorSysForm::long_form))
                continue;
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

} // namespace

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

const char *drop_file_found_path() {
    return found_path.c_str();
}
