// The wait in line for a lock. On a local file system the program's thread waits in the kernel's
// line itself, cut short by a timer. Elsewhere the lock waiter does it: a thread of its own that
// makes each blocking flock() on a duplicate of the program's descriptor (the same open file
// description, so the lock it is granted is the program's), started at the first wait and kept;
// eventfds carry the request to it and the answer back, so the program's thread waits for the
// answer in poll().
#include "terminal/lock_wait.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The waiter's stack: it only calls read(), flock(), close() and write().
constexpr size_t WAITER_STACK_BYTES = 64 * 1024;

// The waiter thread and what it shares with the program's thread. The program posts a request
// (own_fd and operation set, then `wake` written) and waits for `answered`; the waiter makes the
// request, closes own_fd and answers. A waiter the program left stays blocked in its request;
// once answered it ends and the last reference closes the eventfds.
struct Waiter {
    int wake = -1;                 // eventfd: a request is posted
    int answered = -1;             // eventfd: the request has been answered
    int own_fd = -1;               // a duplicate of the program's descriptor, closed by the waiter
    int operation = 0;             // LOCK_SH or LOCK_EX
    std::atomic<int> error{0};     // 0: granted; an errno: refused
    std::atomic<bool> left{false}; // the program left the line: end after this request
    ~Waiter() {
        if (wake >= 0) close(wake);
        if (answered >= 0) close(answered);
        if (own_fd >= 0) close(own_fd);
    }
};

// Started at the first wait that finds a lock held, and kept for the next ones.
std::shared_ptr<Waiter> waiter;
// The program's descriptor whose request is in line, -1 none.
int in_line_fd = -1;
int in_line_operation = 0;

bool read_event(int fd) {
    uint64_t count = 0;
    ssize_t got;
    do {
        got = read(fd, &count, sizeof count);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof count);
}

void post_event(int fd) {
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = write(fd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void *serve_requests(void *argument) {
    std::unique_ptr<std::shared_ptr<Waiter>> holder(
        static_cast<std::shared_ptr<Waiter> *>(argument));
    std::shared_ptr<Waiter> self = *holder;
    while (read_event(self->wake) && !self->left) {
        int result;
        do {
            result = flock(self->own_fd, self->operation);
        } while (result != 0 && errno == EINTR);
        self->error = result == 0 ? 0 : errno;
        // A program that left the line has closed its descriptor: closing this last one lets
        // the lock go again at once. Otherwise the program's descriptor keeps it.
        close(self->own_fd);
        self->own_fd = -1;
        if (self->left) break;
        post_event(self->answered);
    }
    return nullptr;
}

// A new waiter thread, or nullptr when none can be started.
std::shared_ptr<Waiter> start_waiter() {
    auto made = std::make_shared<Waiter>();
    made->wake = eventfd(0, EFD_CLOEXEC);
    made->answered = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made->wake < 0 || made->answered < 0) return nullptr;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, WAITER_STACK_BYTES);
    auto *argument = new std::shared_ptr<Waiter>(made);
    // Every signal stays with the program's thread: the waiter's request is never cut short,
    // and the program's own waits see the signals they expect.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, serve_requests, argument);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        delete argument;
        return nullptr;
    }
    return made;
}

// Puts a request for `fd` in line; false when it cannot be (no waiter, no descriptor).
bool post_request(int fd, int operation) {
    if (waiter == nullptr) waiter = start_waiter();
    if (waiter == nullptr) return false;
    waiter->own_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (waiter->own_fd < 0) return false;
    waiter->operation = operation;
    post_event(waiter->wake);
    in_line_fd = fd;
    in_line_operation = operation;
    return true;
}

void timer_tick(int) {} // only there to cut a blocking flock() short with EINTR

// SIGALRM serves the kernel-queue wait alone; the handler has no SA_RESTART, so the interrupted
// flock() returns instead of being restarted.
void install_timer_tick() {
    static bool installed = false;
    if (installed) return;
    struct sigaction tick {};
    tick.sa_handler = timer_tick;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    installed = true;
}

void set_timer(int first_ms, int then_ms) {
    itimerval value{};
    value.it_value.tv_sec = first_ms / 1000;
    value.it_value.tv_usec = (first_ms % 1000) * 1000;
    value.it_interval.tv_sec = then_ms / 1000;
    value.it_interval.tv_usec = (then_ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &value, nullptr);
}

// On a local file system the program's thread waits in the kernel's line itself and a timer
// cuts the wait short after timeout_ms (it repeats every 10 ms after that, in case its first
// tick came just before flock() started to block): the kernel withdraws a request cut short,
// and the lock is the program's the moment its holder lets go.
Clock::LockWait wait_in_kernel_line(int fd, int operation, int timeout_ms) {
    install_timer_tick();
    set_timer(timeout_ms, 10);
    int result = flock(fd, operation);
    int error = errno;
    set_timer(0, 0);
    if (result == 0) return Clock::LockWait::acquired;
    return error == EINTR ? Clock::LockWait::not_yet : Clock::LockWait::failed;
}

// File systems of this machine's own kernel, whose flock() requests a signal withdraws
// reliably. Any other (FUSE, NFS, SMB, a cluster file system, or one not known here) waits
// through the waiter thread.
bool local_kernel_file_system(int fd) {
    struct statfs info {};
    if (fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // F2FS
    case 0x794C7630: // overlayfs
    case 0x2FC12FC1: // ZFS
    case 0x4D44:     // FAT
    case 0x5346544E: // NTFS (ntfs3)
    case 0x2011BAB0: // exFAT
    case 0x858458F6: // ramfs
        return true;
    default:
        return false;
    }
}

int forced_line = -1;

} // namespace

Clock::LockWait wait_in_line_for_lock(int fd, int operation, int timeout_ms) {
    if (in_line_fd >= 0 && (in_line_fd != fd || in_line_operation != operation))
        leave_lock_line(in_line_fd);
    if (in_line_fd < 0) {
        const Clock::LockWait first = try_lock_once(fd, operation);
        if (first != Clock::LockWait::not_yet || timeout_ms <= 0) return first;
        const bool kernel_line = forced_line >= 0 ? forced_line == 0 : local_kernel_file_system(fd);
        if (kernel_line) return wait_in_kernel_line(fd, operation, timeout_ms);
        // Without a waiter the wait falls back to trying again after the slice.
        if (!post_request(fd, operation)) {
            poll(nullptr, 0, timeout_ms);
            return try_lock_once(fd, operation);
        }
    }
    pollfd answer{waiter->answered, POLLIN, 0};
    // A signal ends the slice early, as any wait of the program; the request stays in line.
    if (poll(&answer, 1, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return Clock::LockWait::not_yet;
    if (!read_event(waiter->answered)) return Clock::LockWait::not_yet;
    in_line_fd = -1;
    return waiter->error == 0 ? Clock::LockWait::acquired : Clock::LockWait::failed;
}

void leave_lock_line(int fd) {
    if (in_line_fd < 0 || in_line_fd != fd) return;
    // The waiter stays blocked in the request; it ends once answered, and the next wait starts
    // another.
    waiter->left = true;
    post_event(waiter->wake); // ends a waiter that had already answered
    waiter.reset();
    in_line_fd = -1;
}

void force_lock_line_for_tests(int line) {
    forced_line = line;
}

Clock::LockWait try_lock_once(int fd, int operation) {
    if (flock(fd, operation | LOCK_NB) == 0) return Clock::LockWait::acquired;
    return errno == EWOULDBLOCK || errno == EINTR ? Clock::LockWait::not_yet
                                                  : Clock::LockWait::failed;
}
