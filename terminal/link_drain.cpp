// wait_output_drain: lets the caller's output go out before the session hangs up or hands the
// line to a shell. Kept apart from link.cpp because it runs session supervision, which the
// link itself only reaches through its idle callback.
#include "terminal/link.h"

#include <algorithm>

#include "session/clock.h"
#include "session/door_control.h"
#include "session/supervise.h"

namespace {
// While bytes wait in the ring the wait ends as soon as the descriptor has room; once only the
// kernel's queue is left there is nothing to wait on, so the link is looked at this often.
constexpr int64_t QUEUE_CHECK_MS = 50;
constexpr int64_t ROOM_WAIT_MS = 250;
} // namespace

void wait_output_drain(uint32_t time_limit_ms) {
    if (door_control.bps == 0 || door_control.remote_link == nullptr) return;
    RemoteLink *link = door_control.remote_link;
    Timer limit;
    limit.start(time_limit_ms);
    while (link_outbound_count(link) > 0 && !limit.expired()) {
        const int fd = link_write_fd(link);
        const int64_t slice = fd >= 0 ? ROOM_WAIT_MS : QUEUE_CHECK_MS;
        clock_source().wait(static_cast<int>(std::min(limit.remaining_ms(), slice)), nullptr, 0,
                            &fd, fd >= 0 ? 1 : 0);
        session_supervise();
    }
}
