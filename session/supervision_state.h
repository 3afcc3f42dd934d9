// What supervision, the sysop's keys and the session's end share: the state of the running
// session's supervision. Only those three files include it.
#pragma once

#include <cstdint>

#include "terminal/clock.h"

struct SupervisionState {
    // Set up by start-up once the console is ready, cleared at the end of session_exit. Output
    // during start-up reaches supervision before that; it must then do nothing (its deadlines
    // are not set yet, so it would charge minutes).
    bool initialised = false;
    bool running = false;
    int16_t previous_timeout = 0;
    bool warned = false;
    int64_t next_minute = 0;  // clock_seconds()
    int64_t next_refresh = 0; // clock_seconds()
    bool refresh_requested = false;
    bool chat_pending = false;
    uint8_t previous_status_enabled = 0;
    Timer timer;
    int exit_reason_code = 0;
    bool ending = false;
    bool from_at_exit = false;
    bool chat_started = false;
    // The run has decided to end the session and shows its last text (time or inactivity).
    bool ending_decided = false;
};

extern SupervisionState supervision_state;

// An exit returns only with no_program_exit (or from the at-exit list); the run that caused it
// must then do nothing more, or it would act on a session that has ended.
bool session_ended();
