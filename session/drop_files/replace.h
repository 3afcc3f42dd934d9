// Writing a drop file back without ever losing the BBS's copy. The new contents go to a
// temporary file beside the old one, are flushed to the disk, take the old file's mode and
// (where the process may) its owner, and are renamed over it: the BBS finds either the old file
// or the new one, whole. Where the directory takes no new file, the old file is overwritten in
// place, only once the whole new contents are ready, and it is never left shorter than it was
// when a write fails. The system calls that write go through a seam, so that tests can make
// them fail the way a full disk, a quota or a failing disk does.
#pragma once

#include <sys/types.h>

#include <string>

// The system calls of the write-back. The base class makes the real calls; a test installs a
// subclass that fails some of them.
class DropFileCalls {
  public:
    virtual ~DropFileCalls() = default;
    virtual int open(const char *path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *bytes, size_t count);
    virtual int fsync(int fd);
    virtual int ftruncate(int fd, off_t length);
    virtual int close(int fd);
    virtual int rename(const char *from, const char *to);
};

// The calls in use: the real ones unless a test installed others (nullptr restores them).
DropFileCalls &drop_file_calls();
void set_drop_file_calls(DropFileCalls *calls);

// Replaces the file at `path` (through a symbolic link, its target) with `bytes`, as the file
// comment says. Returns 0, or the errno of the step that failed; on failure the file holds
// what it held before and no temporary file is left behind.
int replace_drop_file(const char *path, const std::string &bytes);
