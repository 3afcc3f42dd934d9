// Supervision of the running session: the run that every wait of the program makes, and the
// one wait for events. The session's end is in session/session_exit.h.
#pragma once

#include <cstdint>

void session_supervise();

// Start-up initialises supervision once the local console is ready.
void supervision_initialise();
// The 250 ms timer that output routines test before running session_supervise.
bool supervision_timer_expired();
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

// Signals (SIGHUP, SIGTERM, SIGINT in a remote session) noted for the next supervision run.
void install_signal_handlers();
// Whether such a signal has asked the door to end (for waits that cannot run supervision).
bool end_signal_pending();
