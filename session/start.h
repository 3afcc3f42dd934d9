// Session start-up.
#pragma once

#include <cstdint>
#include <string>

void session_start();
// Reports a failed start-up: the program name and the message on standard output (the caller
// may see it), and the message with `log_detail` (fixed words and escaped file names, never
// bytes of a drop file) in the system log, where the sysop finds it. The caller then ends the
// program with start_up_failure_exit_code().
void init_error(const char *message, const std::string &log_detail = std::string());
void apply_session_defaults();

// A failed start-up's exit code: a code of its own, apart from the session's 0-6 and the door's
// 3 and 5, so that the BBS can tell a node that never started from a caller who quit. A door
// that turns its custom exit codes on gives it in custom_errorlevels[1].
constexpr uint8_t START_UP_FAILURE_EXIT_CODE = 10;
uint8_t start_up_failure_exit_code();

// The start time and the values the drop file gave, kept for session_exit.
struct StartUpRecord {
    int64_t start_time; // clock_seconds(): only the minutes since it count
    int16_t drop_file_time_left;
    uint32_t drop_file_bps;
};
const StartUpRecord &start_up_record();

// Locked rate and port, and the configuration's node, sysop and BBS names: values that must win
// over the drop file. The configuration reader writes them.
struct PendingSettings {
    int32_t node = -1;        // -1 none
    uint32_t locked_bps = 1;  // 1 none
    int32_t forced_port = -1; // -1 none
    bool sysop_name_set = false;
    char sysop_name[40] = {};
    bool system_name_set = false;
    char system_name[40] = {};
    bool continue_from_reader = false;
};
PendingSettings &pending_settings();

// The local console's front end: chosen at start-up (the sysop's terminal, or none when
// headless or silent) and released at exit. A front end installed before start-up (tests) is
// kept.
void close_local_console();
