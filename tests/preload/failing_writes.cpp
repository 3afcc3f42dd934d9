// Loaded into the real door with LD_PRELOAD by the process tests: every write() to a file in
// the directory named by JX_FAILING_WRITES_DIR fails with ENOSPC, as on a full disk; all other
// writes (the caller's link, the log) go through.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteCall = ssize_t (*)(int, const void *, size_t);

// Whether the descriptor is a file in the failing directory.
bool in_failing_directory(int fd) {
    const char *directory = getenv("JX_FAILING_WRITES_DIR");
    if (directory == nullptr || *directory == '\0') return false;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    size_t prefix = strlen(directory);
    return strncmp(path, directory, prefix) == 0 && path[prefix] == '/';
}

} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t count) {
    static WriteCall real_write = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    if (in_failing_directory(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real_write(fd, bytes, count);
}
