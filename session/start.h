// Session start-up.
#pragma once

#include <cstdint>

void session_start();
void init_error(const char *message);
void apply_session_defaults();

// The start time and the values the drop file gave, kept for session_exit.
struct StartUpRecord {
    int64_t start_time;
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
