// The two small screens every part of the voting booth shares: the "Press [ENTER] to continue"
// pause and the centred notice layout used for every short message.
#pragma once

// Prints the pause prompt (no line break before or after it) and waits for Enter; returns the
// key that ended it (carriage return or line feed).
char pause_for_enter();

// Clears the screen, moves down ten lines and three tabs, prints the message (a print_formatted
// text ending in "\n\r"), then two line breaks and `indent` blanks before the pause.
void show_notice(const char *message, int indent);

// The character of the door's horizontal rules and frames: CP437's line for callers with ANSI
// or AVATAR, "-" for plain callers, who receive 7-bit text only.
char rule_character();

// The failure messages of the data files: printed where the cursor stands, then the pause.
void report_failure(const char *message);
