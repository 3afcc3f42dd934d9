// Opening, locking, reading and writing a shared record file. The locking rule and what a crash
// leaves behind are described in record_file.h.
#include "door/record_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <csetjmp>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/door_control.h"
#include "session/supervise.h"
#include "terminal/clock.h"

namespace {

constexpr int RETRY_LIMIT_SECONDS = 20;
// A node waiting for a lock is in the kernel's queue; the wait is cut into slices of this
// length so that supervision runs between them and the 20-second limit is checked.
constexpr int LOCK_WAIT_SLICE_MS = 250;

// Scans read this many bytes at a time (46 KiB: 64 records of the user file, 42 of the question
// file). One buffer for every scan, so memory does not grow with the file.
constexpr size_t SCAN_BLOCK_BYTES = 46 * 1024;
uint8_t scan_block[SCAN_BLOCK_BYTES];

// Gives the pages of the scan buffer back to the system once a pass is over: the buffer holds
// nothing from one pass to the next, and a node would otherwise keep 46 KiB of it for the whole
// session after the start-up scan of a user file of 64 callers or more. Only whole pages
// inside the buffer are given back, whatever the page size.
void release_scan_block() {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(scan_block);
    const uintptr_t start = (first + static_cast<uintptr_t>(page) - 1) & ~(uintptr_t(page) - 1);
    const uintptr_t end = (first + SCAN_BLOCK_BYTES) & ~(uintptr_t(page) - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

DataFileRead data_file_read = pread;
DataFileWrite data_file_write = pwrite;
DataFileGatherStep gather_step = nullptr;

// The one mapping the door keeps between passes: the first `length` bytes of the file with
// this identity, mapped read-only from a descriptor of its own that was closed at once. It
// holds no lock and no descriptor; it is made again when a pass finds another file under the
// name, or one grown beyond it.
struct Mapping {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    dev_t device = 0;
    ino_t inode = 0;
};
Mapping mapping;

void forget_mapping() {
    if (mapping.bytes != nullptr) munmap(const_cast<uint8_t *>(mapping.bytes), mapping.length);
    mapping = Mapping{};
}

// Makes `mapping` cover the first `length` bytes of the file that `locked` describes, opened
// again by `name`; false when the name now names another file or the file cannot be mapped.
bool map_locked_file(const char *name, const struct stat &locked, size_t length) {
    if (mapping.bytes != nullptr && mapping.device == locked.st_dev &&
        mapping.inode == locked.st_ino && mapping.length >= length)
        return true;
    forget_mapping();
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    void *bytes = MAP_FAILED;
    if (fstat(fd, &info) == 0 && info.st_dev == locked.st_dev && info.st_ino == locked.st_ino)
        bytes = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd); // the mapping keeps the file; the lock stays with the locked descriptor alone
    if (bytes == MAP_FAILED) return false;
    mapping.bytes = static_cast<const uint8_t *>(bytes);
    mapping.length = length;
    mapping.device = locked.st_dev;
    mapping.inode = locked.st_ino;
    return true;
}

// A bus error while a pass copies from the mapping means the file was shortened under it (by a
// program that ignores the lock): the handler jumps back into the pass, which ends there.
sigjmp_buf mapping_fault;
volatile sig_atomic_t copying_from_mapping = 0;
struct sigaction bus_error_before {};

void on_bus_error(int, siginfo_t *info, void *) {
    const uint8_t *at = static_cast<const uint8_t *>(info->si_addr);
    if (copying_from_mapping && at >= mapping.bytes && at < mapping.bytes + mapping.length) {
        copying_from_mapping = 0;
        siglongjmp(mapping_fault, 1);
    }
    // Not a read of the mapping: the fault repeats under the handling it had before.
    sigaction(SIGBUS, &bus_error_before, nullptr);
}

// Copies the parts of records 0 .. count - 1 from the mapping into `out`; returns the number of
// records copied whole before a bus error, if any. Nothing in the guarded loop owns anything, so
// leaving it by the jump skips nothing that needs undoing.
int copy_from_mapping(int record_size, int count, const RecordPart *parts, int part_count,
                      uint8_t *out) {
    struct sigaction guard {};
    guard.sa_sigaction = on_bus_error;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGBUS, &guard, &bus_error_before) != 0) return -1;
    volatile int copied = 0;
    if (sigsetjmp(mapping_fault, 1) == 0) {
        uint8_t *to = out;
        for (int number = 0; number < count; ++number) {
            if (gather_step != nullptr) gather_step(number);
            const uint8_t *record = mapping.bytes + static_cast<size_t>(number) * record_size;
            copying_from_mapping = 1;
            // The copy stays between the two flag stores, as the handler sees them.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            for (int i = 0; i < part_count; ++i) {
                memcpy(to, record + parts[i].offset, static_cast<size_t>(parts[i].length));
                to += parts[i].length;
            }
            std::atomic_signal_fence(std::memory_order_seq_cst);
            copying_from_mapping = 0;
            copied = number + 1;
        }
    }
    sigaction(SIGBUS, &bus_error_before, nullptr);
    return copied;
}

// Descriptors kept open, unlocked, between the accesses to a data file, one a name: with many
// nodes on one file, opening and closing it for every access costs the kernel more than the
// access itself. Before one is used again, the name must still name the same regular file.
struct KeptDescriptor {
    std::string name;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
KeptDescriptor kept_descriptors[2];

// The kept descriptor of `name` when the name still names its file (taken out of the table),
// with what stat() says of the name in `named`; -1 otherwise (a descriptor kept for a file that
// is gone or replaced is closed).
int take_kept_descriptor(const char *name, struct stat &named) {
    for (KeptDescriptor &kept : kept_descriptors) {
        if (kept.fd < 0 || kept.name != name) continue;
        const int fd = kept.fd;
        kept.fd = -1;
        if (stat(name, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == kept.device &&
            named.st_ino == kept.inode)
            return fd;
        ::close(fd);
        return -1;
    }
    return -1;
}

// Keeps `fd`, open on the file with this identity, for the next access by `name`.
void keep_descriptor(const char *name, int fd, dev_t device, ino_t inode) {
    KeptDescriptor *slot = nullptr;
    for (KeptDescriptor &kept : kept_descriptors)
        if (kept.name == name || (slot == nullptr && kept.fd < 0)) slot = &kept;
    if (slot == nullptr) {
        ::close(fd);
        return;
    }
    if (slot->fd >= 0) ::close(slot->fd); // one kept a name
    slot->name = name;
    slot->fd = fd;
    slot->device = device;
    slot->inode = inode;
}

// Whether `name` still names the file whose identity `open_file` holds.
bool still_named(const char *name, const struct stat &open_file) {
    struct stat named {};
    if (stat(name, &named) != 0) return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

} // namespace

DataFile &DataFile::operator=(DataFile &&other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        name_ = other.name_;
        keep_open_ = other.keep_open_;
        device_ = other.device_;
        inode_ = other.inode_;
        other.fd_ = -1;
    }
    return *this;
}

void DataFile::close() {
    if (fd_ < 0) return;
    // Unlocked and kept for the next access by the same name; otherwise closing the only
    // descriptor of the description drops the lock.
    if (keep_open_ && name_ != nullptr && flock(fd_, LOCK_UN) == 0)
        keep_descriptor(name_, fd_, device_, inode_);
    else
        ::close(fd_);
    fd_ = -1;
}

long DataFile::read_at(int64_t offset, void *bytes, long count) {
    long done = 0;
    while (done < count) {
        ssize_t got =
            data_file_read(fd_, static_cast<char *>(bytes) + done,
                           static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

long DataFile::write_at(int64_t offset, const void *bytes, long count) {
    const int64_t before = size();
    long done = 0;
    while (done < count) {
        ssize_t put =
            data_file_write(fd_, static_cast<const char *>(bytes) + done,
                            static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += put;
    }
    // A record that did not go down whole (a full disk, a quota) must not leave the file
    // longer than it was: an append cut short is taken back, so no part of it stays at the end.
    if (done < count && before >= 0 && size() > before) {
        const int saved = errno;
        const bool taken_back = ftruncate(fd_, static_cast<off_t>(before)) == 0;
        (void)taken_back; // when not, the readers still pass over a torn tail
        errno = saved;
    }
    return done;
}

int64_t DataFile::size() {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

int DataFile::whole_records(int record_size) {
    int64_t bytes = size();
    if (bytes <= 0) return 0;
    int64_t count = bytes / record_size;
    return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

int DataFile::scan_records(int record_size, int limit,
                           const std::function<bool(const uint8_t *bytes, int number)> &visit) {
    const int per_block = static_cast<int>(SCAN_BLOCK_BYTES / static_cast<size_t>(record_size));
    int number = 0;
    bool stopped = false;
    while (number < limit && !stopped) {
        int wanted = std::min(per_block, limit - number);
        long bytes = static_cast<long>(wanted) * record_size;
        long got = read_at(int64_t{number} * record_size, scan_block, bytes);
        int whole = static_cast<int>(got / record_size);
        int i = 0;
        for (; i < whole && !stopped; ++i)
            stopped = !visit(scan_block + static_cast<size_t>(i) * record_size, number + i);
        number += i;            // the records visited, the one that stopped the pass included
        if (got < bytes) break; // the end of the file, or a torn tail
    }
    release_scan_block();
    return number;
}

int DataFile::gather_records(int record_size, int limit, const RecordPart *parts, int part_count,
                             uint8_t *out) {
    struct stat locked {};
    if (fstat(fd_, &locked) != 0) return 0;
    if (gather_step != nullptr) gather_step(-1);
    const int64_t whole = std::min<int64_t>(locked.st_size / record_size, limit);
    if (whole <= 0) return 0;
    // Only up to the size seen under the lock: a pass never touches the mapping beyond the end
    // of the file as the lock found it.
    const size_t length = static_cast<size_t>(whole) * static_cast<size_t>(record_size);
    int copied = -1;
    // A test's read call stands for every read, so a pass reads through it.
    if (data_file_read == pread && name_ != nullptr && map_locked_file(name_, locked, length))
        copied = copy_from_mapping(record_size, static_cast<int>(whole), parts, part_count, out);
    if (copied < 0) {
        uint8_t *to = out;
        return scan_records(record_size, limit, [&](const uint8_t *bytes, int) {
            for (int i = 0; i < part_count; ++i) {
                memcpy(to, bytes + parts[i].offset, static_cast<size_t>(parts[i].length));
                to += parts[i].length;
            }
            return true;
        });
    }
    // Beyond the end of the file a mapping's last page reads as zeros rather than faulting: a
    // record that a program ignoring the lock cut through during the pass is dropped here.
    struct stat after {};
    if (fstat(fd_, &after) != 0) return 0;
    return static_cast<int>(std::min<int64_t>(copied, after.st_size / record_size));
}

bool DataFile::read_record_at(int number, void *bytes, int size) {
    return read_at(int64_t{number} * size, bytes, size) == static_cast<long>(size);
}

bool DataFile::write_record_at(int number, const void *bytes, int size) {
    return write_at(int64_t{number} * size, bytes, size) == static_cast<long>(size);
}

void set_data_file_read(DataFileRead read) {
    data_file_read = read != nullptr ? read : pread;
}

void set_data_file_write(DataFileWrite write) {
    data_file_write = write != nullptr ? write : pwrite;
}

void set_data_file_gather_step(DataFileGatherStep step) {
    gather_step = step;
}

std::optional<DataFile> open_with_retry(const char *file_name, OpenMode mode, LockKind lock) {
    const int operation = lock == LockKind::shared ? LOCK_SH : LOCK_EX;
    // Without blocking (O_NONBLOCK changes nothing for a regular file), and only a regular
    // file: a FIFO or a device in a data file's place is a file that cannot be opened.
    int flags =
        (mode == OpenMode::read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (mode == OpenMode::append) flags |= O_CREAT;
    const int64_t start = clock_seconds(); // real time: a step of the system time moves no wait
    for (;;) {
        // The identity of the file open on fd: from the name's stat() that found the kept
        // descriptor still naming its file, or from the fresh descriptor itself.
        struct stat info {};
        int fd = mode == OpenMode::read_only ? -1 : take_kept_descriptor(file_name, info);
        if (fd < 0) {
            // Created without write permission for others whatever the umask (any local user
            // could rewrite the votes); the group's follows the umask, so nodes that run as
            // different users of one group still share the file.
            fd = open(file_name, flags, 0664);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return std::nullopt; // missing, no permission, too many files: no waiting helps
            }
            if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
                ::close(fd);
                return std::nullopt;
            }
        }
        bool waited = false;
        for (;;) {
            // The first turn only tries; later turns wait in line for a slice of time.
            Clock::LockWait got =
                clock_source().wait_for_lock(fd, operation, waited ? LOCK_WAIT_SLICE_MS : 0);
            if (got == Clock::LockWait::acquired) break;
            if (got == Clock::LockWait::failed || clock_seconds() - start >= RETRY_LIMIT_SECONDS) {
                clock_source().leave_lock_line(fd);
                ::close(fd);
                return std::nullopt;
            }
            // Another node holds the file: the session goes on between the slices of the wait.
            // As while a door hook runs, a shell key is ignored and a chat is held until the
            // wait is over: where the request stays in line (a network file system), the lock
            // may be granted meanwhile, and no node may be kept out while the sysop chats.
            if (door_control.session_started) {
                const uint8_t hook_running = door_control.callback_running;
                door_control.callback_running = 1;
                session_supervise();
                door_control.callback_running = hook_running;
            }
            waited = true;
        }
        if (!waited || still_named(file_name, info)) {
            DataFile file(fd, file_name);
            // A read-only descriptor is never handed to a later open that may write.
            if (mode != OpenMode::read_only) file.keep_open_after_close(info.st_dev, info.st_ino);
            return file;
        }
        // The name was given to another file while this node waited (a reset removed it, or a
        // program replaced it): the lock is on a file nobody else uses now. Open the name again.
        ::close(fd);
    }
}
