// The terminal front end of the local console: draws the 80x25 cell buffer on the sysop's
// terminal with ncursesw (every CP437 byte as its Unicode glyph, the 16 PC colours and
// blinking, the caret) and turns the terminal's key bytes into 16-bit PC key codes. It holds
// no console state of its own beyond what the terminal shows; the model is terminal/console.
#pragma once

#include "terminal/console.h"

// Opens a front end on the terminal behind in_fd/out_fd; nullptr when in_fd is not a terminal
// or the terminal cannot be set up. Deleting the front end gives the terminal back as it was;
// a program that ends without deleting it has the terminal restored at exit as well. The
// descriptors stay the caller's to close.
ConsoleFrontEnd *console_open_terminal(int in_fd, int out_fd);
