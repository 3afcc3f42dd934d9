// The session's end: why it ended, session_exit, the at-exit handler and how the program ends.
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

// Ends the session: the door's before-exit hook, withheld time given back, the drop file
// written back, the last log line, the hang-up when asked, the local screen restored, the link
// and the input queue released; then the program ends with exit_code.
void session_exit(uint8_t exit_code, bool hang_up);
// session_exit for one of the reasons above, with its exit code (or the door's own for it).
void exit_for_reason(int reason);
// Registered on the at-exit list: a program end that bypassed session_exit runs it now.
void at_exit_handler();

// The exit reason code for the log (ExitReason - 1; 0 when the door ended the session), and
// whether the exit came from the at-exit list.
int supervision_exit_reason_code();
bool supervision_exit_from_at_exit();

// How the program ends: std::exit by default; tests install a routine that unwinds instead.
void set_program_exit(void (*exit_routine)(int code));
[[noreturn]] void program_exit(int code);
