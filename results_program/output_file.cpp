// Writing the output whole; see output_file.h.
#include "results_program/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "results_program/signals.h"

namespace {

bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A signal cuts short a write to a reader that does not read: a stop ends it there.
        if (stop_requested()) {
            errno = EINTR;
            return false;
        }
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

mode_t creation_mode() {
    // The umask is read once, before anything else could change it.
    static const mode_t mask = [] {
        mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

OutputFile::OutputFile(const std::string &path) : path_(path) {
    if (path.empty()) {
        to_stdout_ = true;
        return;
    }
    creation_mode();
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base_.empty() || base_ == "." || base_ == "..") {
        error = "not a file name";
        return;
    }
    directory_ = directory;
    directory_fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd_ < 0) error = "cannot open its directory: " + std::string(strerror(errno));
}

bool OutputFile::directory_current() {
    // The directory the name means now: a --watch outlives a web root made again or a
    // "current" link switched to another release, and writes where the name points.
    struct stat named {
    }, held{};
    if (directory_fd_ >= 0 && stat(directory_.c_str(), &named) == 0 &&
        fstat(directory_fd_, &held) == 0 && same_file(named, held))
        return true;
    const int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open its directory: " + std::string(strerror(errno));
        return false;
    }
    if (directory_fd_ >= 0) close(directory_fd_);
    directory_fd_ = fd;
    return true;
}

bool OutputFile::write_into_special(const struct stat &target, const std::string &bytes) {
    // A device, a FIFO or standard output named by a path (/dev/stdout): written into, never
    // replaced by a file. A FIFO with no reader is an error, not a wait.
    int fd = openat(directory_fd_, base_.c_str(),
                    O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISFIFO(target.st_mode) ? O_NONBLOCK : 0));
    if (fd < 0) {
        error =
            S_ISFIFO(target.st_mode) && errno == ENXIO ? "nobody reads the FIFO" : strerror(errno);
        return false;
    }
    if (S_ISFIFO(target.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = write_all(fd, bytes);
    if (!written) error = strerror(errno);
    close(fd);
    return written;
}

OutputFile::~OutputFile() {
    if (directory_fd_ >= 0) close(directory_fd_);
}

void OutputFile::protect(const std::string &directory, const std::string &name_a,
                         const std::string &name_b) {
    // Only the names are kept: a descriptor of the data directory held open would keep a
    // removed directory alive, and a watch of it would never hear that it went.
    protected_directory_ = directory;
    protected_names_[0] = name_a;
    protected_names_[1] = name_b;
}

bool OutputFile::replaces_protected(const struct stat *target) const {
    if (to_stdout_ || protected_directory_.empty()) return false;
    struct stat here {
    }, there{};
    const bool same_directory = fstat(directory_fd_, &here) == 0 &&
                                stat(protected_directory_.c_str(), &there) == 0 &&
                                same_file(here, there);
    for (const std::string &name : protected_names_) {
        if (same_directory && name == base_) return true;
        struct stat data {};
        const std::string path = protected_directory_ + "/" + name;
        if (target != nullptr && stat(path.c_str(), &data) == 0 && same_file(data, *target))
            return true;
    }
    return false;
}

bool OutputFile::write(const std::string &bytes) {
    error.clear();
    if (to_stdout_) {
        if (!write_all(STDOUT_FILENO, bytes)) {
            error = strerror(errno);
            return false;
        }
        return true;
    }
    if (!directory_current()) return false;
    // What the name leads to, and the name itself (a link, or the file).
    struct stat target {
    }, name{};
    const bool target_exists = fstatat(directory_fd_, base_.c_str(), &target, 0) == 0;
    const bool name_exists = fstatat(directory_fd_, base_.c_str(), &name, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces_protected(target_exists ? &target : nullptr)) {
        error = "it would replace a data file of the door";
        return false;
    }
    // A device or FIFO named directly, or through a link of this user's or root's (/dev/stdout):
    // written into. A link another user made is replaced like any other name.
    if (target_exists && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)) && name_exists &&
        (!S_ISLNK(name.st_mode) || name.st_uid == 0 || name.st_uid == geteuid()))
        return write_into_special(target, bytes);
    // The permission bits and group of the file replaced, or those of a new file.
    mode_t mode = creation_mode();
    const bool replacing = name_exists && S_ISREG(name.st_mode);
    if (replacing) mode = name.st_mode & 07777;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(getpid() + attempt * 31 + i * 7);
        static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        temporary = "." + base_ + ".";
        for (unsigned char r : random)
            temporary += DIGITS[r % 36];
        fd = openat(directory_fd_, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create a new file beside it: " + std::string(strerror(errno));
        return false;
    }
    // The group goes with the file where the system lets it (a web server reading the page by
    // its group); a group this user is not in is left as it is.
    if (replacing) (void)!fchown(fd, static_cast<uid_t>(-1), name.st_gid);
    bool whole = write_all(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 && whole) whole = false;
    if (whole && renameat(directory_fd_, temporary.c_str(), directory_fd_, base_.c_str()) == 0)
        return true;
    error = strerror(whole ? errno : saved);
    unlinkat(directory_fd_, temporary.c_str(), 0);
    return false;
}
