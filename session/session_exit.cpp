// The session's end: the exit reasons, session_exit (the one way out of a session, run by the
// door, by supervision and by the at-exit list) and how the program then ends.
#include "session/session_exit.h"

#include <cstdlib>

#include "session/config_file.h"
#include "session/door_control.h"
#include "session/drop_files/drop_files.h"
#include "session/link_drain.h"
#include "session/start.h"
#include "session/supervise.h"
#include "session/supervision_state.h"
#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"

namespace {

SupervisionState &state = supervision_state;

void (*exit_routine)(int) = nullptr;

} // namespace

int supervision_exit_reason_code() {
    return state.exit_reason_code;
}
bool supervision_exit_from_at_exit() {
    return state.from_at_exit;
}
void exit_for_reason(int reason) {
    state.running = true;
    bool hang_up = reason == EXIT_REASON_SYSOP_HANG_UP || reason == EXIT_REASON_INACTIVITY;
    state.exit_reason_code = reason - 1;
    uint8_t code = door_control.custom_errorlevels[0] ? door_control.custom_errorlevels[reason]
                                                      : static_cast<uint8_t>(reason - 1);
    session_exit(code, hang_up);
}

void session_exit(uint8_t exit_code, bool hang_up) {
    DoorControl &d = door_control;
    if (state.ending) return;
    state.ending = true;
    if (!d.session_started) session_start();
    state.running = true;
    // A signal asked the door to end: the caller is gone, and nothing of the exit may wait on
    // the line (supervision inside the exit gives it up as well should a signal come later).
    if (end_signal_pending() && d.remote_link != nullptr) link_abandon(d.remote_link);

    // Withheld minutes go back to the caller once, whatever ends the session.
    d.user_time_left = static_cast<int16_t>(d.user_time_left + d.withheld_minutes);
    d.withheld_minutes = 0;
    // The BBS's own speed goes back into the drop file. The minutes used for an EXITINFO.BBS
    // are accounted by the drop-file writer, once.
    d.bps = start_up_record().drop_file_bps;

    if (d.before_exit_hook != nullptr) d.before_exit_hook();

    const char *notice = hang_up ? d.text_ending_call : d.text_exiting;
    if (notice != nullptr) console_message(notice);

    restore_start_up_directory();
    write_drop_file(hang_up);
    if (d.log_exit_hook != nullptr) d.log_exit_hook(exit_code);

    RemoteLink *link = d.remote_link;
    if (hang_up && link != nullptr) {
        wait_output_drain(10000);
        link_set_dtr(link, false);
        int64_t deadline = clock_seconds() + 5;
        while (link_carrier(link) && clock_seconds() <= deadline && !end_signal_pending()) {
            int fd = link_read_fd(link);
            clock_source().wait(100, &fd, fd >= 0 ? 1 : 0, nullptr, 0);
        }
        link_set_dtr(link, true);
    }

    console_remove_message();
    console_set_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
    console_set_attribute(7);
    if (d.clear_on_exit)
        console_clear();
    else
        console_set_cursor(1, 1);
    console_flush();
    close_local_console();

    if (link != nullptr) {
        link_close(link);
        link_destroy(link);
        d.remote_link = nullptr;
    }
    if (d.input_queue != nullptr) {
        input_queue_destroy(d.input_queue);
        d.input_queue = nullptr;
    }

    d.session_started = 0;
    state.ending = false;
    state.running = false;
    state.initialised = false;
    if (!d.no_program_exit && !state.from_at_exit) program_exit(exit_code);
}

void at_exit_handler() {
    if (!door_control.session_started) return;
    state.from_at_exit = true;
    uint8_t code = door_control.custom_errorlevels[0] ? door_control.custom_errorlevels[7] : 6;
    session_exit(code, false);
}

void set_program_exit(void (*routine)(int code)) {
    exit_routine = routine;
}

void program_exit(int code) {
    if (exit_routine != nullptr) exit_routine(code);
    std::exit(code);
}
