// The lock waiter: one blocking flock() in a thread of its own, on a duplicate of the program's
// descriptor (the same open file description, so the lock it is granted is the program's), and
// an eventfd that tells the program's thread when the request has been answered.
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
#include <unistd.h>

namespace {

// The waiter's stack: it only calls flock() and write().
constexpr size_t WAITER_STACK_BYTES = 64 * 1024;

struct Request {
    int fd = -1;                // the program's descriptor: tells one wait from another
    int operation = 0;          // LOCK_SH or LOCK_EX
    int own_fd = -1;            // the waiter's duplicate, closed by the waiter once it is answered
    int answered = -1;          // eventfd, readable once the waiter has its answer
    std::atomic<int> error{-1}; // 0: granted; an errno: refused
    ~Request() {
        if (answered >= 0) close(answered);
    }
};

// The one request in line (the program has one thread of control, so at most one wait at once).
std::shared_ptr<Request> in_line;

void *wait_for_answer(void *argument) {
    std::unique_ptr<std::shared_ptr<Request>> holder(
        static_cast<std::shared_ptr<Request> *>(argument));
    std::shared_ptr<Request> request = *holder;
    int result;
    do {
        result = flock(request->own_fd, request->operation);
    } while (result != 0 && errno == EINTR);
    request->error = result == 0 ? 0 : errno;
    // A program that left the line has closed its descriptor: closing this last one lets the
    // lock go again at once. Otherwise the program's descriptor keeps it.
    close(request->own_fd);
    request->own_fd = -1;
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = write(request->answered, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
    return nullptr;
}

// Puts a request in line for `fd`; false when no waiter could be started.
bool start_waiter(int fd, int operation) {
    auto request = std::make_shared<Request>();
    request->fd = fd;
    request->operation = operation;
    request->answered = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    request->own_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (request->answered < 0 || request->own_fd < 0) {
        if (request->own_fd >= 0) close(request->own_fd);
        return false;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, WAITER_STACK_BYTES);
    auto *argument = new std::shared_ptr<Request>(request);
    // Every signal stays with the program's thread: the waiter's flock() is never cut short,
    // and the program's own waits see the signals they expect.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, wait_for_answer, argument);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        delete argument;
        close(request->own_fd);
        return false;
    }
    in_line = std::move(request);
    return true;
}

// One try without blocking: acquired, not_yet (held elsewhere, or a signal) or failed.
Clock::LockWait try_lock(int fd, int operation) {
    if (flock(fd, operation | LOCK_NB) == 0) return Clock::LockWait::acquired;
    return errno == EWOULDBLOCK || errno == EINTR ? Clock::LockWait::not_yet
                                                  : Clock::LockWait::failed;
}

} // namespace

Clock::LockWait wait_in_line_for_lock(int fd, int operation, int timeout_ms) {
    if (in_line != nullptr && (in_line->fd != fd || in_line->operation != operation))
        leave_lock_line(in_line->fd);
    if (in_line == nullptr) {
        const Clock::LockWait first = try_lock(fd, operation);
        if (first != Clock::LockWait::not_yet || timeout_ms <= 0) return first;
        // Without a waiter the wait falls back to trying again after the slice.
        if (!start_waiter(fd, operation)) {
            poll(nullptr, 0, timeout_ms);
            return try_lock(fd, operation);
        }
    }
    pollfd answer{in_line->answered, POLLIN, 0};
    // A signal ends the slice early, as any wait of the program; the request stays in line.
    if (poll(&answer, 1, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return Clock::LockWait::not_yet;
    uint64_t count = 0;
    if (read(in_line->answered, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
        return Clock::LockWait::not_yet;
    const int error = in_line->error;
    in_line.reset();
    return error == 0 ? Clock::LockWait::acquired : Clock::LockWait::failed;
}

void leave_lock_line(int fd) {
    if (in_line != nullptr && in_line->fd == fd) in_line.reset();
}
