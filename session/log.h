// The log file: a session header and one time-stamped line per event.
#pragma once

bool log_open();
bool write_log(const char *text);
bool log_event(int index);
void log_close(int exit_code);
