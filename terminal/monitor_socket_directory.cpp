// The private directories of the monitor sockets; see monitor_socket_directory.h. Every name
// is looked at without following a link and through the descriptor of the directory that
// holds it, so that what is checked is what is used.
#include "terminal/monitor_socket_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool absolute(const char *path) {
    return path != nullptr && path[0] == '/';
}

void add_once(std::vector<std::string> &list, const std::string &path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// The names in the base that begin with `stem` + ".", sorted.
std::vector<std::string> suffixed_names(int base_fd, const std::string &stem) {
    std::vector<std::string> names;
    int fd = openat(base_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    std::string prefix = stem + ".";
    while (dirent *entry = readdir(dir)) {
        // Only the names mkdtemp() makes: the stem, a full stop and six letters or digits.
        // Any other name is nobody's socket directory, and is never shown or logged.
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const char *suffix = entry->d_name + prefix.size();
        bool made_by_mkdtemp = strlen(suffix) == 6;
        for (const char *c = suffix; made_by_mkdtemp && *c != '\0'; ++c)
            made_by_mkdtemp =
                (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        if (made_by_mkdtemp) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at one name of the base: found, refused or absent.
void look_at(int base_fd, const std::string &base, const std::string &name, uid_t user,
             std::vector<MonitorSocketDirectory> &found,
             std::vector<RefusedSocketDirectory> &refused) {
    // Opened without following a link and without opening what the name is for reading (a
    // FIFO or a device stays as it is); the check is made on that descriptor itself, so what is
    // used is what was checked.
    int fd = openat(base_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return;
    }
    std::string path = base == "/" ? "/" + name : base + "/" + name;
    std::string fault = monitor_socket_directory_fault(info, user);
    if (!fault.empty()) {
        close(fd);
        refused.push_back({path, info.st_uid, fault});
        return;
    }
    found.push_back({path, fd, info.st_uid, info.st_dev, info.st_ino});
}

} // namespace

std::vector<std::string> monitor_socket_bases(uid_t user) {
    std::vector<std::string> bases;
    if (user == geteuid()) {
        const char *runtime = getenv("XDG_RUNTIME_DIR");
        if (absolute(runtime)) add_once(bases, runtime);
    }
    add_once(bases, "/run/user/" + std::to_string(user));
    const char *temporary = getenv("TMPDIR");
    if (absolute(temporary)) add_once(bases, temporary);
    add_once(bases, "/tmp");
    return bases;
}

int open_monitor_socket_base(const std::string &base, uid_t user) {
    int fd = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    bool usable = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                  (info.st_uid == user || info.st_uid == 0) &&
                  ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
    if (!usable) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string monitor_socket_directory_name(uid_t user, dev_t device, ino_t inode) {
    return "jxvmon-" + std::to_string(user) + "-" +
           std::to_string(static_cast<unsigned long long>(device)) + "-" +
           std::to_string(static_cast<unsigned long long>(inode));
}

std::string monitor_socket_directory_fault(const struct stat &info, uid_t user) {
    if (S_ISLNK(info.st_mode)) return "is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "is not a directory";
    if (info.st_uid != user) return "belongs to " + describe_user(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by other users";
    return std::string();
}

void find_monitor_socket_directories(int base_fd, const std::string &base, uid_t user, dev_t device,
                                     ino_t inode, std::vector<MonitorSocketDirectory> &found,
                                     std::vector<RefusedSocketDirectory> &refused) {
    std::string stem = monitor_socket_directory_name(user, device, inode);
    look_at(base_fd, base, stem, user, found, refused);
    for (const std::string &name : suffixed_names(base_fd, stem))
        look_at(base_fd, base, name, user, found, refused);
}

MonitorSocketDirectory make_monitor_socket_directory(dev_t device, ino_t inode, std::string &reason,
                                                     std::vector<RefusedSocketDirectory> &refused) {
    uid_t user = geteuid();
    std::string base;
    int base_fd = -1;
    for (const std::string &candidate : monitor_socket_bases(user)) {
        base_fd = open_monitor_socket_base(candidate, user);
        // The door makes its directory there: a base it may not write (another user's runtime
        // directory kept in the environment by su) is passed over for the next one.
        if (base_fd >= 0 && faccessat(base_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            close(base_fd);
            base_fd = -1;
        }
        if (base_fd >= 0) {
            base = candidate;
            break;
        }
    }
    if (base_fd < 0) {
        reason = "no runtime or temporary directory where only this user can create files";
        return MonitorSocketDirectory{};
    }
    std::string stem = monitor_socket_directory_name(user, device, inode);
    std::vector<MonitorSocketDirectory> found;
    // The plain name, made when missing; tried again when it went between the making and the
    // look (the last node of this user in the data directory ended and removed it).
    for (int attempt = 0; attempt < 3 && found.empty() && refused.empty(); ++attempt) {
        if (mkdirat(base_fd, stem.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = "cannot create " + base + "/" + stem + " (" + strerror(errno) + ")";
            close(base_fd);
            return MonitorSocketDirectory{};
        }
        find_monitor_socket_directories(base_fd, base, user, device, inode, found, refused);
    }
    if (found.empty() && !refused.empty()) {
        // Another user holds the plain name: a directory of our own beside it.
        std::string pattern = (base == "/" ? "" : base) + "/" + stem + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            reason = "cannot create " + pattern + " (" + strerror(errno) + ")";
            close(base_fd);
            return MonitorSocketDirectory{};
        }
        std::vector<RefusedSocketDirectory> again;
        find_monitor_socket_directories(base_fd, base, user, device, inode, found, again);
    }
    close(base_fd);
    if (found.empty()) {
        reason = refused.empty() ? "no private directory for the socket in " + base
                                 : refused.front().path + " " + refused.front().why;
        return MonitorSocketDirectory{};
    }
    for (size_t i = 1; i < found.size(); ++i)
        close(found[i].fd);
    return found.front();
}

bool monitor_socket_directory_in_place(const MonitorSocketDirectory &directory) {
    struct stat info {};
    return lstat(directory.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == directory.device && info.st_ino == directory.inode;
}

void remove_monitor_socket_directory(const MonitorSocketDirectory &directory) {
    // Only the user (and root) may move the name in a base that may hold it, so the name
    // checked is the name removed; a directory that still holds a socket stays.
    if (monitor_socket_directory_in_place(directory)) rmdir(directory.path.c_str());
}

std::string describe_user(uid_t uid) {
    struct passwd entry {};
    struct passwd *result = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->pw_name != nullptr && result->pw_name[0] != '\0')
        return "user " + std::string(result->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

bool in_socket_directory(int directory_fd, const std::function<void()> &action) {
    int back = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (back < 0) return false;
    if (fchdir(directory_fd) != 0) {
        int error = errno;
        close(back);
        errno = error;
        return false;
    }
    action();
    int error = errno;
    bool returned = fchdir(back) == 0;
    if (returned) errno = error;
    close(back);
    return returned;
}

long socket_peer_user(int fd) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return -1;
    return static_cast<long>(credentials.uid);
}
