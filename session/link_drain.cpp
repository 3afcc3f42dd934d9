// wait_output_drain: lets the caller's output go out before the session hangs up or hands the
// line to a shell. Kept apart from link.cpp because it runs session supervision, which the
// link itself only reaches through its idle callback.
#include "session/link_drain.h"

#include <algorithm>

#include "session/door_control.h"
#include "session/supervise.h"
#include "terminal/clock.h"
#include "terminal/link.h"

namespace {
// While bytes wait in the ring the wait ends as soon as the descriptor has room; once only the
// kernel's queue is left there is nothing to wait on, so the link is looked at this often.
constexpr int64_t QUEUE_CHECK_MS = 50;
constexpr int64_t ROOM_WAIT_MS = 250;
// A drain ends early once the caller has taken nothing for this long: the rest would not go
// out within the limit either, and a hang-up or a shell must not wait on a peer that reads
// nothing.
constexpr int64_t NO_PROGRESS_MS = 2000;
} // namespace

void wait_output_drain(uint32_t time_limit_ms) {
    if (door_control.bps == 0 || door_control.remote_link == nullptr) return;
    RemoteLink *link = door_control.remote_link;
    Timer limit;
    limit.start(time_limit_ms);
    Timer progress;
    progress.start(NO_PROGRESS_MS);
    size_t left = link_outbound_count(link);
    while (left > 0 && !limit.expired() && !progress.expired()) {
        // A signal asked the door to end: supervision ends the session at once (or, with the
        // exit under way, gives the link up), and the drain waits no more either way.
        if (end_signal_pending()) {
            session_supervise();
            return;
        }
        const int fd = link_write_fd(link);
        const int64_t slice = fd >= 0 ? ROOM_WAIT_MS : QUEUE_CHECK_MS;
        clock_source().wait(static_cast<int>(std::min(limit.remaining_ms(), slice)), nullptr, 0,
                            &fd, fd >= 0 ? 1 : 0);
        session_supervise();
        // Supervision may have ended the session, and with it the link.
        if (door_control.remote_link != link) return;
        const size_t now_left = link_outbound_count(link);
        if (now_left < left) progress.start(NO_PROGRESS_MS);
        left = now_left;
    }
}
