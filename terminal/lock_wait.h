// Waiting in line for a flock() lock. On a file system of the machine's own kernel (ext4, XFS,
// tmpfs ...) the program's thread waits in the kernel's line itself and a timer cuts each slice
// of the wait short: the kernel withdraws a request cut short, and the lock is the program's the
// moment its holder lets go. Elsewhere (FUSE, NFS, SMB, cluster file systems) a request cut short
// by a signal is not reliably withdrawn (it may still be granted later on that descriptor), so
// there a lock request is never cut short: the blocking flock() runs in a waiting thread of its
// own while the program's thread waits for its answer in slices and supervises between them; a
// program that gives up leaves the line, and the waiter, still blocked, ends when it is granted
// the lock, which then goes at once (only the waiter's descriptor still held it).
#pragma once

#include "terminal/clock.h"

// Waits at most timeout_ms for the lock (LOCK_SH or LOCK_EX) on `fd`, first trying once without
// waiting. not_yet: the time passed or a signal came first, and the request stays in line: the
// next call for the same descriptor goes on waiting for it. failed: the lock cannot be taken.
Clock::LockWait wait_in_line_for_lock(int fd, int operation, int timeout_ms);
// One try without blocking: acquired, not_yet (held elsewhere, or a signal) or failed.
Clock::LockWait try_lock_once(int fd, int operation);
// Leaves the line for `fd` before the descriptor is closed; nothing when it is not in line.
void leave_lock_line(int fd);

// Tests: 0 waits in the kernel's line, 1 through the waiter thread, whatever the file system;
// -1 (the default) chooses by the file system.
void force_lock_line_for_tests(int line);
