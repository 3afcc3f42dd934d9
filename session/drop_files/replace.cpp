// Replacing a drop file whole; see drop_file_replace.h. Every write, flush, truncation, close
// and rename goes through drop_file_calls(), retried on EINTR; the calls that only read or
// describe a file (stat, read, fchmod, fchown, unlink of our own temporary file) are made
// directly.
#include "session/drop_files/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

DropFileCalls real_calls;
DropFileCalls *installed_calls = nullptr;

// A temporary name that exists already is taken by another writer (or left by a killed one):
// the next is tried, up to this many.
constexpr int TEMPORARY_NAME_TRIES = 100;

// Writes all bytes at the current position; short writes continue, EINTR is retried. A write
// that takes nothing counts as a failing disk.
int write_all(int fd, const char *bytes, size_t count) {
    while (count > 0) {
        ssize_t done = drop_file_calls().write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return EIO;
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return 0;
}

int fsync_retrying(int fd) {
    while (drop_file_calls().fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int ftruncate_retrying(int fd, off_t length) {
    while (drop_file_calls().ftruncate(fd, length) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// A close that reports a failure (a quota on a network file system shows up here) fails the
// write; the descriptor is gone either way.
int close_checked(int fd) {
    return drop_file_calls().close(fd) != 0 && errno != EINTR ? errno : 0;
}

// The file the bytes of `path` live in: a symbolic link is followed, so that the link stays a
// link and its target gets the new contents.
std::string target_of(const char *path) {
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char *real = realpath(path, nullptr);
    if (real == nullptr) return path;
    std::string target(real);
    free(real);
    return target;
}

std::string directory_part(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_part(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Errors that say the directory takes no new file (or no rename) from this process.
bool directory_refuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Creates a new, empty temporary file beside `target`; returns its descriptor and name, or -1
// with errno set.
int create_temporary(const std::string &target, std::string &name) {
    std::string stem =
        directory_part(target) + "/." + name_part(target) + "." + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        name = stem + std::to_string(attempt);
        int fd = drop_file_calls().open(name.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    errno = EEXIST;
    return -1;
}

// The mode a file created with 0666 would get under the process's umask.
mode_t created_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary file gets the bytes, the old file's owner (where the process may give it) and
// mode, and reaches the disk.
int fill_temporary(int fd, const std::string &bytes, const struct stat *old) {
    if (int error = write_all(fd, bytes.data(), bytes.size())) return error;
    if (old != nullptr) {
        // Owner before mode: a change of owner may clear set-id bits the mode then restores.
        if (fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) return errno;
        if (fchmod(fd, old->st_mode & 07777) != 0) return errno;
    } else if (fchmod(fd, created_mode()) != 0) {
        return errno;
    }
    return fsync_retrying(fd);
}

// Reads the whole file from its start.
int read_whole(int fd, std::string &bytes) {
    bytes.clear();
    char chunk[8192];
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
}

int write_from_start(int fd, const std::string &bytes) {
    if (lseek(fd, 0, SEEK_SET) != 0) return errno;
    return write_all(fd, bytes.data(), bytes.size());
}

// The directory takes no new file: the old file is overwritten. It is cut to the new length
// only after every new byte is written, and on any failure its old bytes are written back and
// its old length restored, as far as the disk allows.
int write_in_place(const std::string &target, const std::string &bytes) {
    int fd = drop_file_calls().open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return errno;
    std::string before;
    int error = read_whole(fd, before);
    if (error != 0) {
        drop_file_calls().close(fd);
        return error;
    }
    error = write_from_start(fd, bytes);
    if (error == 0 && bytes.size() < before.size())
        error = ftruncate_retrying(fd, static_cast<off_t>(bytes.size()));
    if (error == 0) error = fsync_retrying(fd);
    if (error != 0) {
        if (write_from_start(fd, before) == 0)
            ftruncate_retrying(fd, static_cast<off_t>(before.size()));
        fsync_retrying(fd);
    }
    int closed = close_checked(fd);
    return error != 0 ? error : closed;
}

// The rename itself reaches the disk with the directory; a failure here leaves the new file in
// place and is not reported.
void sync_directory(const std::string &directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

int DropFileCalls::open(const char *path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t DropFileCalls::write(int fd, const void *bytes, size_t count) {
    return ::write(fd, bytes, count);
}
int DropFileCalls::fsync(int fd) {
    return ::fsync(fd);
}
int DropFileCalls::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int DropFileCalls::close(int fd) {
    return ::close(fd);
}
int DropFileCalls::rename(const char *from, const char *to) {
    return ::rename(from, to);
}

DropFileCalls &drop_file_calls() {
    return installed_calls != nullptr ? *installed_calls : real_calls;
}

void set_drop_file_calls(DropFileCalls *calls) {
    installed_calls = calls;
}

int replace_drop_file(const char *path, const std::string &bytes) {
    if (path == nullptr || *path == '\0') return ENOENT;
    std::string target = target_of(path);
    struct stat old;
    bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;

    std::string temporary;
    int fd = create_temporary(target, temporary);
    if (fd < 0) {
        int error = errno;
        return exists && directory_refuses(error) ? write_in_place(target, bytes) : error;
    }
    int error = fill_temporary(fd, bytes, exists ? &old : nullptr);
    int closed = close_checked(fd);
    if (error == 0) error = closed;
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    if (drop_file_calls().rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        // A directory that let the file be made but not renamed over (sticky, another owner).
        return exists && directory_refuses(error) ? write_in_place(target, bytes) : error;
    }
    sync_directory(directory_part(target));
    return 0;
}
