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
    directory_fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd_ < 0) error = "cannot open its directory: " + std::string(strerror(errno));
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

bool OutputFile::replaces_protected() const {
    if (to_stdout_ || protected_directory_.empty()) return false;
    struct stat target {
    }, here{}, there{};
    const bool target_exists = fstatat(directory_fd_, base_.c_str(), &target, 0) == 0;
    const bool same_directory = fstat(directory_fd_, &here) == 0 &&
                                stat(protected_directory_.c_str(), &there) == 0 &&
                                same_file(here, there);
    for (const std::string &name : protected_names_) {
        if (same_directory && name == base_) return true;
        struct stat data {};
        const std::string path = protected_directory_ + "/" + name;
        if (target_exists && stat(path.c_str(), &data) == 0 && same_file(data, target)) return true;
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
    if (directory_fd_ < 0) return false;
    if (replaces_protected()) {
        error = "it would replace a data file of the door";
        return false;
    }
    // The permission bits of the file replaced, or those of a new file.
    mode_t mode = creation_mode();
    struct stat old {};
    if (fstatat(directory_fd_, base_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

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
    bool whole = write_all(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 && whole) whole = false;
    if (whole && renameat(directory_fd_, temporary.c_str(), directory_fd_, base_.c_str()) == 0)
        return true;
    error = strerror(whole ? errno : saved);
    unlinkat(directory_fd_, temporary.c_str(), 0);
    return false;
}
