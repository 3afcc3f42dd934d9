// The door's entry routine: the order in which the door-kit session is configured and started,
// the -reset dialogue and the line logged at exit. The door's settings live in door/settings,
// the menu, the screens and the data files in their own files.
#pragma once

#include "door/settings.h"

// The program's entry. It ends the program itself on every path but one: when the question
// file cannot be opened by the add entry it returns, and the program ends with that value.
int door_main(int argument_count, char **arguments);

// The before-exit hook: logs how many votes this session stored.
void log_votes_on_exit();

// The -reset dialogue: asks, removes the data files on "Y" and ends the program (3 or 5).
[[noreturn]] void reset_dialogue();
