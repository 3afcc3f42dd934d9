// Replacing a drop file whole, and only the file that was read; see replace.h. Every name is
// used relative to the directory descriptor kept from the read and looked at without following
// a link, so that what is checked is what is written. Every open, write, flush, truncation,
// close and rename goes through drop_file_calls(), retried on EINTR; the calls that only read
// or describe a file (stat, read, fchmod, fchown, unlink of our own temporary file) are made
// directly.
#include "session/drop_files/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

// Creates a new, empty temporary file beside the file read, in its directory; returns its
// descriptor and name, or -1 with errno set.
int create_temporary(const DropFileIdentity &identity, std::string &name) {
    std::string stem = "." + identity.name + "." + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        name = stem + std::to_string(attempt);
        int fd =
            drop_file_calls().openat(identity.directory_fd, name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool same_file(const struct stat &info, dev_t device, ino_t inode) {
    return info.st_dev == device && info.st_ino == inode;
}

// Whether the name still names the file read, the way it did at the read; fills `now` with
// the file as it is. 0, DROP_FILE_REPLACED, DROP_FILE_REMOVED or an errno.
int check_still_named(const DropFileIdentity &identity, struct stat &now) {
    if (identity.directory_fd < 0) return DROP_FILE_REPLACED;
    struct stat name {};
    if (lstat(identity.path.c_str(), &name) != 0)
        return errno == ENOENT || errno == ENOTDIR ? DROP_FILE_REMOVED : errno;
    if (identity.through_link) {
        // The BBS's own link, unchanged, and still leading to the file read.
        struct stat led {};
        if (!S_ISLNK(name.st_mode) || !same_file(name, identity.link_device, identity.link_inode) ||
            stat(identity.path.c_str(), &led) != 0 || !S_ISREG(led.st_mode) ||
            !same_file(led, identity.device, identity.inode))
            return DROP_FILE_REPLACED;
    } else if (!S_ISREG(name.st_mode) || !same_file(name, identity.device, identity.inode)) {
        return DROP_FILE_REPLACED;
    }
    // And the entry that will be replaced, in the directory the file was read from.
    if (fstatat(identity.directory_fd, identity.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DROP_FILE_REMOVED : errno;
    if (!S_ISREG(now.st_mode) || !same_file(now, identity.device, identity.inode))
        return DROP_FILE_REPLACED;
    return 0;
}

// Opens the file read by its name in its directory, never through a link, never blocking on
// something that is no regular file, and only when it is still the file read.
int open_as_read(const DropFileIdentity &identity, int flags, int &error) {
    int fd = drop_file_calls().openat(identity.directory_fd, identity.name.c_str(),
                                      flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        error = errno == ELOOP ? DROP_FILE_REPLACED : errno;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !same_file(info, identity.device, identity.inode)) {
        drop_file_calls().close(fd);
        error = DROP_FILE_REPLACED;
        return -1;
    }
    return fd;
}

// The temporary file gets the bytes, the old file's owner (where the process may give it) and
// mode, and reaches the disk.
int fill_temporary(int fd, const std::string &bytes, const struct stat &old) {
    if (int error = write_all(fd, bytes.data(), bytes.size())) return error;
    // Owner before mode: a change of owner may clear set-id bits the mode then restores.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return errno;
    if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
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
int write_in_place(const DropFileIdentity &identity, const std::string &bytes) {
    int error = 0;
    int fd = open_as_read(identity, O_RDWR, error);
    if (fd < 0) return error;
    std::string before;
    error = read_whole(fd, before);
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
void sync_directory(int directory) {
    int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

int DropFileCalls::openat(int directory, const char *name, int flags, mode_t mode) {
    return ::openat(directory, name, flags, mode);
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
int DropFileCalls::renameat(int directory, const char *from, const char *to) {
    return ::renameat(directory, from, directory, to);
}

DropFileCalls &drop_file_calls() {
    return installed_calls != nullptr ? *installed_calls : real_calls;
}

void set_drop_file_calls(DropFileCalls *calls) {
    installed_calls = calls;
}

bool keep_drop_file_identity(const char *path, int fd, DropFileIdentity &identity) {
    release_drop_file_identity(identity);
    struct stat file {
    }, name{};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || lstat(path, &name) != 0) return false;
    identity.path = path;
    identity.device = file.st_dev;
    identity.inode = file.st_ino;
    std::string target = path;
    if (S_ISLNK(name.st_mode)) {
        // Read through the BBS's link: the file written back is the one it led to.
        char *real = realpath(path, nullptr);
        if (real == nullptr) return false;
        target = real;
        free(real);
        identity.through_link = true;
        identity.link_device = name.st_dev;
        identity.link_inode = name.st_ino;
    } else if (!same_file(name, file.st_dev, file.st_ino)) {
        return false;
    }
    int directory = open(directory_part(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    struct stat entry {};
    identity.name = name_part(target);
    if (fstatat(directory, identity.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(entry.st_mode) || !same_file(entry, file.st_dev, file.st_ino)) {
        close(directory);
        return false;
    }
    // Held until the write-back: while it is open, no new file can get its inode number, so
    // a file put under the name later never passes for the file read.
    identity.file_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (identity.file_fd < 0) {
        close(directory);
        return false;
    }
    identity.directory_fd = directory;
    return true;
}

void release_drop_file_identity(DropFileIdentity &identity) {
    if (identity.directory_fd >= 0) close(identity.directory_fd);
    if (identity.file_fd >= 0) close(identity.file_fd);
    identity = DropFileIdentity{};
}

const char *drop_file_error_text(int error) {
    if (error == DROP_FILE_REPLACED) return "the drop file was replaced";
    if (error == DROP_FILE_REMOVED) return "the drop file was removed";
    return strerror(error);
}

int open_drop_file_as_read(const DropFileIdentity &identity, int *error) {
    struct stat now {};
    *error = check_still_named(identity, now);
    if (*error != 0) return -1;
    return open_as_read(identity, O_RDONLY, *error);
}

int replace_drop_file(const DropFileIdentity &identity, const std::string &bytes) {
    struct stat old {};
    if (int error = check_still_named(identity, old)) return error;

    const int directory = identity.directory_fd;
    std::string temporary;
    int fd = create_temporary(identity, temporary);
    if (fd < 0) {
        int error = errno;
        return directory_refuses(error) ? write_in_place(identity, bytes) : error;
    }
    int error = fill_temporary(fd, bytes, old);
    int closed = close_checked(fd);
    if (error == 0) error = closed;
    if (error == 0) {
        // The last look before the rename: the name must still be the file read.
        struct stat now {};
        error = check_still_named(identity, now);
    }
    if (error != 0) {
        unlinkat(directory, temporary.c_str(), 0);
        return error;
    }
    if (drop_file_calls().renameat(directory, temporary.c_str(), identity.name.c_str()) != 0) {
        error = errno;
        unlinkat(directory, temporary.c_str(), 0);
        // A directory that let the file be made but not renamed over (sticky, another owner).
        return directory_refuses(error) ? write_in_place(identity, bytes) : error;
    }
    sync_directory(directory);
    return 0;
}
