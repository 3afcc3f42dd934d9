// The main menu loop and the quit screen.
#pragma once

// The exit code when the add entry cannot open the question file: the door's failure code.
constexpr int ADD_ENTRY_FAILURE_EXIT_CODE = 1;

// Shows the menu and acts on its keys until the session ends. Returns only when the add entry
// could not open the question file; the value is the program's exit code then.
int main_menu_loop();

// The quit screen: heading, credits, the pause, then the session ends with exit code 0.
[[noreturn]] void quit_screen();
