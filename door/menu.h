// The main menu loop and the quit screen.
#pragma once

// Shows the menu and acts on its keys until the session ends. Returns only when the add entry
// could not open the question file; the value is the program's exit code then.
int main_menu_loop();

// The quit screen: heading, credits, the pause, then the session ends with exit code 0.
[[noreturn]] void quit_screen();
