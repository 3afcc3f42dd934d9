// Supervision of the running session and its exit.
#pragma once

#include <cstdint>

// Why a session ended.
enum ExitReason : int {
    EXIT_REASON_START_UP_FAILURE = 1,
    EXIT_REASON_CARRIER_LOST = 2,
    EXIT_REASON_SYSOP_HANG_UP = 3,
    EXIT_REASON_TIME_EXPIRED = 4,
    EXIT_REASON_INACTIVITY = 5,
    EXIT_REASON_DROP_TO_BBS = 6,
    EXIT_REASON_PROGRAM_ENDED = 7,
};

void session_supervise();
void session_exit(uint8_t exit_code, bool hang_up);
void exit_for_reason(int reason);
void at_exit_handler();

// Start-up initialises supervision once the local console is ready.
void supervision_initialise();
// The 250 ms timer that output routines test before running session_supervise.
bool supervision_timer_expired();
// The exit reason code for the log (ExitReason - 1; 0 when the door ended the session), and
// whether the exit came from the at-exit list.
int supervision_exit_reason_code();
bool supervision_exit_from_at_exit();
// Ask for a status-line refresh at the next run.
void supervision_request_refresh();
// Whether a chat was started since the flag was last cleared (sysop page).
bool chat_started_flag();
void set_chat_started_flag(bool on);

// Blocks until input may have arrived (link or local keyboard) or max_ms have passed. Shows
// the local console first. This is the one place where the door sleeps.
void wait_for_events(int max_ms);
// How long a wait may block before supervision has something to do (50 ms to 1 s).
int supervision_idle_timeout_ms();

// How the program ends: std::exit by default; tests install a routine that unwinds instead.
void set_program_exit(void (*exit_routine)(int code));
[[noreturn]] void program_exit(int code);

// Signals (SIGHUP, SIGTERM, SIGINT in a remote session) noted for the next supervision run.
void install_signal_handlers();
// Whether such a signal has asked the door to end (for waits that cannot run supervision).
bool end_signal_pending();
