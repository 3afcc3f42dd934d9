// The status line on rows 24 and 25 of the local console.
#pragma once

void set_status_line(int page);
// The built-in status-line routine: command 20 initialises (assigns the sysop keys), 10-18
// refresh page command-10, 21 a hot key was pressed.
void builtin_status_line(int command);
