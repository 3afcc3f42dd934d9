// The operating-system shell for the sysop: the screen saved, the terminal handed to the
// sysop's command interpreter, everything restored afterwards.
#pragma once

void run_operating_system_shell();
