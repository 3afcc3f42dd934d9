// The log file: a session header and one time-stamped line per event. Lines are appended in
// text mode; the file is never truncated. Nothing here locks the file: nodes sharing one log
// may interleave.
#pragma once

#include "session/door_control.h"

// The standard log texts, in the order of door_control.log_texts.
extern const char *const DEFAULT_LOG_TEXTS[LOG_TEXT_COUNT];
// The header's day and month words, the defaults of door_control.text_day_names and
// text_month_names.
extern const char *const DEFAULT_DAY_NAMES[7];
extern const char *const DEFAULT_MONTH_NAMES[12];

bool log_open();
bool write_log(const char *text);
bool log_event(int index);
void log_close(int exit_code);

// The two line forms, for a given local time (pure).
// "\n----------  Tue 05 Mar 1996, name, node 3\n"
void format_log_header(char *out, size_t size, const struct tm &local, const char *program_name,
                       unsigned node);
// ">  9:05:03 [3] text\n" or "> 14:05:03 [3] text\n" for node 3
void format_log_line(char *out, size_t size, const struct tm &local, unsigned node,
                     const char *text);
