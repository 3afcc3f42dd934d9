// Waiting in line for a flock() lock without ever cutting a lock request short. A request cut
// short by a signal is not reliably withdrawn on a network file system (it may still be granted
// later on that descriptor), so the blocking flock() runs in a waiting thread of its own while
// the program's thread waits for it in slices and supervises between them; a program that gives
// up leaves the line, and the waiter, still blocked, ends when the kernel grants it the lock,
// which then goes at once (only the waiter's descriptor still held it).
#pragma once

#include "terminal/clock.h"

// Waits at most timeout_ms for the lock (LOCK_SH or LOCK_EX) on `fd`, first trying once without
// waiting. not_yet: the time passed or a signal came first, and the request stays in line: the
// next call for the same descriptor goes on waiting for it. failed: the lock cannot be taken.
Clock::LockWait wait_in_line_for_lock(int fd, int operation, int timeout_ms);
// Leaves the line for `fd` before the descriptor is closed; nothing when it is not in line.
void leave_lock_line(int fd);
