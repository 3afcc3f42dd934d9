// The start-up choice of the caller's character set (see charset.h).
#include "session/charset.h"

#include "session/caller_input.h"
#include "session/door_control.h"
#include "session/supervise.h"
#include "terminal/clock.h"
#include "terminal/link.h"

namespace {

const char PROBE[] = "\r\xC3\xA9\x1b[6n"; // U+00E9 in UTF-8, then "where is the cursor?"
const char ERASE[] = "\r\x1b[K";

// Sends the probe and waits for the report; keys the caller types meanwhile are queued as ever.
bool terminal_speaks_utf8(RemoteLink *link) {
    link_send_buffer(link, PROBE, sizeof PROBE - 1);
    Timer limit;
    limit.start(CHARSET_PROBE_LIMIT_MS);
    int row = 0, column = 0;
    bool answered = false;
    for (;;) {
        session_supervise();
        if (caller_input_take_cursor_report(&row, &column)) {
            answered = true;
            break;
        }
        if (!door_control.session_started || limit.expired()) break;
        wait_for_events(static_cast<int>(limit.remaining_ms()));
    }
    if (door_control.remote_link == link) link_send_buffer(link, ERASE, sizeof ERASE - 1);
    return answered && column == 2;
}

} // namespace

void choose_caller_charset() {
    DoorControl &d = door_control;
    RemoteLink *link = d.remote_link;
    d.caller_utf8 = 0;
    if (d.bps == 0 || link == nullptr) return;
    bool utf8 = d.charset_setting == CHARSET_UTF8;
    if (d.charset_setting == CHARSET_AUTO && d.user_ansi) utf8 = terminal_speaks_utf8(link);
    link->utf8 = utf8 ? 1 : 0;
    d.caller_utf8 = utf8 ? 1 : 0;
    // A caller with neither ANSI nor AVATAR has a plain terminal, which takes 7-bit text only:
    // the stored texts' CP437 letters and lines reach it as ASCII stand-ins (in UTF-8 or not,
    // ASCII reads the same).
    link->seven_bit = !d.user_ansi && !d.user_avatar ? 1 : 0;
}
