// Writing a drop file back without ever losing the BBS's copy, and only into the file that was
// read. The read keeps the file's identity (device and inode) and the directory that holds it;
// the write-back goes ahead only while the name still names that same regular file, and never
// through a link the read did not go through: another file, a link, a FIFO or a device put in
// its place (by another local user, in a directory the BBS left writable) is left alone. The
// new contents go to a temporary file beside the old one (created O_EXCL | O_NOFOLLOW in the
// directory that holds the file read), are flushed to the disk, take the old file's mode and
// (where the process may) its owner, and are renamed over it: the BBS finds either the old file
// or the new one, whole. Where the directory takes no new file, the old file is overwritten in
// place, only once the whole new contents are ready, and it is never left shorter than it was
// when a write fails. The system calls that write go through a seam, so that tests can make
// them fail the way a full disk, a quota or a failing disk does.
#pragma once

#include <sys/types.h>

#include <string>

// The system calls of the write-back, on names in the directory of the file read. The base
// class makes the real calls; a test installs a subclass that fails some of them.
class DropFileCalls {
  public:
    virtual ~DropFileCalls() = default;
    virtual int openat(int directory, const char *name, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *bytes, size_t count);
    virtual int fsync(int fd);
    virtual int ftruncate(int fd, off_t length);
    virtual int close(int fd);
    virtual int renameat(int directory, const char *from, const char *to);
};

// The calls in use: the real ones unless a test installed others (nullptr restores them).
DropFileCalls &drop_file_calls();
void set_drop_file_calls(DropFileCalls *calls);

// What the read of a drop file kept of the file it read.
struct DropFileIdentity {
    std::string path;      // the name it was read by
    int directory_fd = -1; // the directory that holds the file (O_PATH); -1: nothing kept
    std::string name;      // the file's name in that directory
    int file_fd = -1;      // the file read, held open so that its inode number is not reused
    dev_t device = 0;      // the file read
    ino_t inode = 0;
    // The name was a symbolic link that the read went through (the BBS's own), and the link.
    bool through_link = false;
    dev_t link_device = 0;
    ino_t link_inode = 0;
};

// Keeps, for the regular file open on `fd` that was opened by `path`, its identity and where
// it lives (through a link: the link and the directory of the file it leads to). False, with
// nothing kept, when the name leads to another file by now or the file is no regular file.
bool keep_drop_file_identity(const char *path, int fd, DropFileIdentity &identity);
// Closes what the identity holds and empties it.
void release_drop_file_identity(DropFileIdentity &identity);

// The errors of a write-back refused because the name no longer names the file read: another
// file took its place (a link, a FIFO, a device, a new file), or it is gone.
constexpr int DROP_FILE_REPLACED = -1;
constexpr int DROP_FILE_REMOVED = -2;
// An error of the write-back in words: the system's text, or one of the two above.
const char *drop_file_error_text(int error);

// The file read, opened again for reading, while the name still names it: a descriptor, or -1
// with *error set.
int open_drop_file_as_read(const DropFileIdentity &identity, int *error);

// Replaces the file read with `bytes`, as the file comment says. Returns 0, or the errno of the
// step that failed, or DROP_FILE_REPLACED / DROP_FILE_REMOVED; on failure the file holds what
// it held before and no temporary file is left behind.
int replace_drop_file(const DropFileIdentity &identity, const std::string &bytes);
