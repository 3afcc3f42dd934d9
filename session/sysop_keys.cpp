// The sysop's keys at the local console (and from attached monitors): hang up, return to the
// BBS, the operating-system shell, chat, lockout, the caller's keyboard, more or less time, the
// status-line pages and the door's own hot keys. Any other key is queued as the sysop's input.
#include "session/sysop_keys.h"

#include <cstdint>

#include "session/chat.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/os_shell.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/status_line.h"
#include "session/supervision_state.h"
#include "terminal/clock.h"

namespace {

SupervisionState &state = supervision_state;

void queue_local_key(uint16_t key) {
    if (door_control.options & OPTION_LOCAL_KEYS_NOT_QUEUED) return;
    char character = static_cast<char>(key & 0xFF);
    if (character != 0)
        queue_key(character, false);
    else
        queue_extended_key(static_cast<uint8_t>(key >> 8), false); // one event, never a letter
}

// A door hook around the shell runs with callback_running set and with supervision going on
// (its own output and waits run it): a shell key pressed meanwhile is ignored and a chat key is
// held. Without this the hook's waits would never see a key. Returns false when the session
// ended inside the hook.
bool run_shell_hook(HookFunction hook) {
    if (hook == nullptr) return true;
    door_control.callback_running = 1;
    state.running = false;
    hook();
    state.running = true;
    door_control.callback_running = 0;
    return !session_ended();
}

void run_sysop_shell() {
    DoorControl &d = door_control;
    if (d.log_event_hook != nullptr) d.log_event_hook(6);
    if (!run_shell_hook(d.before_shell_hook)) return;
    if (d.text_before_shell != nullptr) display_string(d.text_before_shell);
    // The minutes spent in the shell are not charged to the caller: no minute falls due while
    // it runs (supervision inside it, as the input is cleared afterwards, charges nothing), and
    // the deadline moves on by the time it took.
    const int64_t started = clock_seconds();
    const int64_t next_minute = state.next_minute;
    state.next_minute = INT64_MAX;
    run_operating_system_shell();
    state.next_minute = next_minute + (clock_seconds() - started);
    if (d.text_after_shell != nullptr) display_string(d.text_after_shell);
    if (!run_shell_hook(d.after_shell_hook)) return;
    if (d.log_event_hook != nullptr) d.log_event_hook(7);
}

void handle_chat_key() {
    DoorControl &d = door_control;
    if (d.chat_active) {
        d.chat_active = 0;
    } else if (d.callback_running) {
        state.chat_pending = !state.chat_pending;
    } else {
        // Chat runs its own waits, which call supervision again.
        state.running = false;
        sysop_chat();
        state.running = true;
    }
}

} // namespace

void handle_local_key(uint16_t key) {
    DoorControl &d = door_control;
    if (key == 0) return;
    if (key == d.key_hangup) {
        exit_for_reason(EXIT_REASON_SYSOP_HANG_UP);
    } else if (key == d.key_drop_to_bbs) {
        exit_for_reason(EXIT_REASON_DROP_TO_BBS);
    } else if (key == d.key_shell) {
        if (!d.callback_running) run_sysop_shell();
    } else if (key == d.key_chat) {
        handle_chat_key();
    } else if (key == d.key_sysop_next) {
        d.sysop_next = !d.sysop_next;
        state.refresh_requested = true;
    } else if ((key & 0xFF) == 27 && (key >> 8) <= 1 && d.chat_active) {
        d.chat_active = 0;
    } else if (key == d.key_lockout) {
        d.user_security = 0;
        exit_for_reason(EXIT_REASON_SYSOP_HANG_UP);
    } else if (key == d.key_keyboard_off) {
        d.user_keyboard_on = !d.user_keyboard_on;
        state.refresh_requested = true;
    } else if (key == d.key_more_time) {
        if (d.user_time_left < 1440) ++d.user_time_left;
        state.refresh_requested = true;
    } else if (key == d.key_less_time) {
        if (d.user_time_left > 0) --d.user_time_left;
        state.refresh_requested = true;
    } else {
        for (int page = 0; page < 9; ++page) {
            if (d.status_keys[page] != 0 && key == d.status_keys[page]) {
                if (d.status_page != page && d.status_line_enabled) set_status_line(page);
                return;
            }
        }
        for (int j = 0; j < d.hotkey_count && j < HOTKEY_MAX; ++j) {
            if (key == d.hotkeys[j]) {
                d.last_hotkey = key;
                if (d.status_line_function != nullptr) d.status_line_function(21);
                if (d.hotkey_functions[j] != nullptr) d.hotkey_functions[j]();
                return;
            }
        }
        if (d.local_key_hook != nullptr) d.local_key_hook(key);
        queue_local_key(key);
    }
}

void take_pending_chat() {
    if (state.chat_pending && !door_control.callback_running) {
        state.chat_pending = false;
        handle_chat_key();
    }
}
