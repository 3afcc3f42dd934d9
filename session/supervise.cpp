// Supervision of the running session and its exit. A supervision run is short and never
// blocks: it takes the caller's bytes and the sysop's keys, handles the sysop keys, refreshes
// the status line and enforces the time limit and the inactivity timeout. Every waiting loop of
// the program calls it. session_exit is the one way out of a session, and wait_for_events is
// the one place where the door sleeps. Every limit here counts monotonic seconds
// (clock_seconds): a step of the system time ends no session and extends none.
#include "session/supervise.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/caller_input.h"
#include "session/door_control.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/status_line.h"
#include "session/supervision_state.h"
#include "session/sysop_keys.h"
#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"

namespace {

SupervisionState &state = supervision_state;

// A caller who has taken no output at all for this long counts as gone (an inactivity timeout
// that is shorter shortens it).
constexpr int64_t OUTPUT_STALL_LIMIT_S = 60;
// Once the session is ending, output the caller does not take for this long is given up.
constexpr int64_t ENDING_STALL_LIMIT_S = 1;

volatile sig_atomic_t hang_up_signal = 0;

extern "C" void note_hang_up(int) {
    hang_up_signal = 1;
}

bool remote_session() {
    return door_control.bps != 0 && door_control.remote_link != nullptr;
}

// How long output may wait with none of it taken before the caller counts as gone.
int64_t output_stall_limit() {
    const int16_t timeout = door_control.inactivity_timeout;
    if (timeout > 0 && !door_control.inactivity_suspended && timeout < OUTPUT_STALL_LIMIT_S)
        return timeout;
    return OUTPUT_STALL_LIMIT_S;
}

// Whether output has waited more than `limit` seconds without the caller taking a byte of it
// (whole seconds, compared as the inactivity timeout is).
bool output_stalled(RemoteLink *link, int64_t limit) {
    link_flush(link);
    const int64_t since = link_output_waiting_since(link);
    return since >= 0 && since + limit < clock_seconds();
}

// A caller who has taken no output for too long counts as a lost carrier; the link is then
// given up, so that nothing waits on it any more. Checked after the limits: a caller who
// neither reads nor types reaches the inactivity timeout first (the stall started after the
// last key, and its limit is no longer than the timeout).
bool caller_takes_output(RemoteLink *link) {
    if (!output_stalled(link, output_stall_limit())) return true;
    link_abandon(link);
    return false;
}

// Whether the input queue can take what one more byte of the caller may give (the key decoder
// delivers at most two keys for a byte; an empty queue takes a byte whatever its size). Bytes
// are taken from the link only then, so that a paste longer than the queue is delayed, never
// dropped. While the sysop has switched the caller's keyboard off, bytes are taken (and their
// keys dropped) as before.
bool caller_keys_have_room() {
    constexpr int KEYS_PER_BYTE = 2;
    InputQueue *queue = door_control.input_queue;
    const int room = input_queue_room(queue);
    return !door_control.user_keyboard_on || room >= KEYS_PER_BYTE ||
           (room > 0 && !input_queue_pending(queue));
}

// A supervision message goes to the door's message hook when it set one, else to both screens.
void show_message(const char *text) {
    if (text == nullptr) return;
    if (door_control.message_hook != nullptr)
        door_control.message_hook(text);
    else
        display_string(text);
}

void refresh_status_line() {
    DoorControl &d = door_control;
    int64_t now = clock_seconds();
    if (now > state.next_refresh || state.refresh_requested) {
        state.next_refresh = now + 3;
        state.refresh_requested = false;
        if (d.status_line_enabled && d.status_page != 8 && d.status_line_function != nullptr) {
            TextInfo saved = console_get_text_info();
            bool caret = console_screen().caret_visible;
            d.status_line_function(d.status_page + 10);
            console_set_text_info(saved);
            console_show_caret(caret);
        }
    }
}

// The inactivity timeout and the time limit. `texts`: show the warnings and the ending texts;
// a run inside a run (see supervise_inside_run) ends the session without them.
void supervise_limits(bool texts) {
    DoorControl &d = door_control;
    int64_t now = clock_seconds();

    int16_t timeout = d.inactivity_timeout;
    if (timeout != state.previous_timeout) {
        // Switching the timeout on starts the count afresh.
        if (state.previous_timeout == 0 && d.input_queue != nullptr)
            input_queue_touch(d.input_queue);
        state.previous_timeout = timeout;
    }
    if (d.input_queue != nullptr) {
        int64_t last = input_queue_last_activity(d.input_queue);
        if (last + timeout < now) {
            if (timeout != 0 && !d.inactivity_suspended) {
                state.ending_decided = true;
                if (texts) show_message(d.text_inactivity_timeout);
                if (session_ended()) return;
                exit_for_reason(EXIT_REASON_INACTIVITY);
                return;
            }
        } else if (last + timeout < now + d.inactivity_warning) {
            if (texts && !state.warned && timeout != 0 && !d.inactivity_suspended) {
                state.warned = true;
                show_message(d.text_inactivity_warning);
                if (session_ended()) return;
            }
        } else {
            state.warned = false;
        }
    }

    // Chat time is not charged.
    if (d.chat_active) state.next_minute = now + 60;
    if (state.next_minute <= now) {
        state.next_minute += 60;
        state.refresh_requested = true;
        --d.user_time_left;
        if (texts && d.user_time_left >= 1 && d.user_time_left <= 3 &&
            !(d.options & OPTION_NO_TIME_LIMIT) && d.text_time_warning != nullptr) {
            char warning[160];
            snprintf(warning, sizeof warning, d.text_time_warning, d.user_time_left);
            show_message(warning);
            if (session_ended()) return;
        }
    }
    if (d.user_time_left <= 0 && !(d.options & OPTION_NO_TIME_LIMIT)) {
        state.ending_decided = true;
        if (texts) show_message(d.text_time_expired);
        if (session_ended()) return;
        exit_for_reason(EXIT_REASON_TIME_EXPIRED);
    }
}

// Supervision entered while a run or an exit is already under way: from the output of the
// run itself (its texts wait for room in the transmit side like any other output, and hooks
// print) or from the waits of session_exit. It shows nothing and takes no keys; it only ends
// the session for what must not wait on the caller: a signal, a lost carrier, a caller who
// takes no output, the inactivity timeout and the time limit. Once an ending is decided,
// output the caller does not take is given up instead, so that nothing of the exit (its last
// text, the hang-up's drain, closing the link) waits on a caller who reads nothing.
void supervise_inside_run() {
    RemoteLink *link = remote_session() ? door_control.remote_link : nullptr;
    if (state.ending || state.ending_decided) {
        if (link != nullptr && (hang_up_signal || output_stalled(link, ENDING_STALL_LIMIT_S)))
            link_abandon(link);
        return;
    }
    if (hang_up_signal || (link != nullptr && !(door_control.options & OPTION_NO_CARRIER_CHECK) &&
                           !link_carrier(link))) {
        exit_for_reason(EXIT_REASON_CARRIER_LOST);
        return;
    }
    supervise_limits(false);
    if (session_ended()) return;
    if (link != nullptr && !caller_takes_output(link)) exit_for_reason(EXIT_REASON_CARRIER_LOST);
}

} // namespace

SupervisionState supervision_state;

bool session_ended() {
    return !door_control.session_started;
}

void session_supervise() {
    DoorControl &d = door_control;
    if (!d.session_started) session_start();
    if (!d.session_started || !state.initialised) return;
    if (state.running) {
        supervise_inside_run();
        return;
    }
    state.running = true;

    if (d.supervise_hook != nullptr) d.supervise_hook();

    if (hang_up_signal) {
        exit_for_reason(EXIT_REASON_CARRIER_LOST);
        return;
    }

    if (remote_session()) {
        if (!(d.options & OPTION_NO_CARRIER_CHECK) && !link_carrier(d.remote_link)) {
            exit_for_reason(EXIT_REASON_CARRIER_LOST);
            return;
        }
        // Only as many bytes as the input queue has room for: the rest wait in the link's
        // receive ring, and beyond it in the kernel, until the door has taken keys.
        int byte;
        while (caller_keys_have_room() && (byte = link_get_byte(d.remote_link, false)) >= 0)
            caller_input_byte(static_cast<uint8_t>(byte));
        if (caller_keys_have_room()) caller_input_idle();
    }

    take_pending_chat();
    if (session_ended()) return;
    if (!(d.options & OPTION_NO_LOCAL_KEYBOARD) && !d.silent_mode) {
        while (console_key_pending()) {
            int key = console_read_key();
            if (key < 0) break;
            handle_local_key(static_cast<uint16_t>(key));
            if (session_ended()) return;
            take_pending_chat();
            if (session_ended()) return;
        }
    }

    if (d.status_line_enabled != state.previous_status_enabled) {
        state.previous_status_enabled = d.status_line_enabled;
        set_status_line(0);
    }
    if (d.status_redraw) {
        set_status_line(d.status_page);
        d.status_redraw = 0;
    }
    refresh_status_line();
    supervise_limits(true);
    if (session_ended()) return;
    if (remote_session() && !caller_takes_output(d.remote_link)) {
        exit_for_reason(EXIT_REASON_CARRIER_LOST);
        return;
    }

    state.timer.start(250);
    state.running = false;
}

void supervision_initialise() {
    int64_t now = clock_seconds();
    state = SupervisionState{};
    caller_input_reset();
    state.initialised = true;
    state.next_refresh = now + 3;
    state.next_minute = now + 60;
    door_control.status_line_enabled = 1;
    state.previous_status_enabled = 1;
    state.previous_timeout = door_control.inactivity_timeout;
    state.timer.start(250);
}

bool supervision_timer_expired() {
    // Asked at every print: the cheap clock, never ahead of the timer's own, answers "not yet"
    // for almost every one of them; supervision is due at most a clock tick late.
    if (clock_source().coarse_ticks_ms() < state.timer.deadline_ms) return false;
    return state.timer.expired();
}
void supervision_request_refresh() {
    state.refresh_requested = true;
}
bool chat_started_flag() {
    return state.chat_started;
}
void set_chat_started_flag(bool on) {
    state.chat_started = on;
}

void wait_for_events(int max_ms) {
    console_flush();
    if (hang_up_signal) return;
    RemoteLink *link = remote_session() ? door_control.remote_link : nullptr;
    // What the door printed since the last wait is gathered in the transmit ring: it goes out
    // now, before the door waits.
    if (link != nullptr) link_flush(link);
    // With the input queue full the caller's bytes wait where they are: nothing to wake for.
    const bool read_link = link != nullptr && caller_keys_have_room();
    if (read_link && link_input_waiting(link)) return;
    if (console_key_pending()) return;
    ConsoleFrontEnd *front_end = console_front_end();
    if (front_end != nullptr) {
        int key_timeout = front_end->key_timeout_ms();
        if (key_timeout >= 0 && key_timeout < max_ms) max_ms = key_timeout;
    }
    max_ms = caller_input_wait_ms(max_ms); // a lone Escape is a key after a short delay
    WaitDescriptors fds;
    if (read_link) fds.add_read(link_read_fd(link));
    // The local keyboard, and the sockets of attached sysop monitors.
    console_add_wait_fds(fds);
    // Output still in the transmit ring goes out as soon as the caller can take it (the next
    // supervision run sends it), not at the next timer.
    if (link != nullptr) fds.add_write(link_write_fd(link));
    clock_source().wait(max_ms, fds.read, fds.read_count, fds.write, fds.write_count);
}

int supervision_idle_timeout_ms() {
    // Nothing in supervision needs to happen sooner than the next refresh, minute or
    // inactivity step; a second at most, the step of the inactivity count.
    int64_t now = clock_seconds();
    int64_t next = state.next_minute;
    if (door_control.status_line_enabled && door_control.status_page != 8)
        next = std::min<int64_t>(next, state.next_refresh + 1);
    int64_t ms = next - now >= 1 ? 1000 : (next - now) * 1000;
    if (ms < 50) ms = 50;
    if (ms > 1000) ms = 1000;
    return static_cast<int>(ms);
}

bool end_signal_pending() {
    return hang_up_signal != 0;
}

void install_signal_handlers() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction note {};
    note.sa_handler = note_hang_up;
    sigemptyset(&note.sa_mask);
    sigaction(SIGHUP, &note, nullptr);
    sigaction(SIGTERM, &note, nullptr);
    // An interrupt from outside ends the session in order, local sessions included (the
    // terminal front end would otherwise end the program past session_exit). On the sysop's
    // terminal Ctrl-C is a key like any other: the console runs the terminal raw.
    sigaction(SIGINT, &note, nullptr);
}
