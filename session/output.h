// Formatted output to the caller and the local console: colour descriptions turned into the
// fewest ANSI or AVATAR bytes, text mirrored on the sysop's screen.
#pragma once

#include <cstdint>

void print_formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
// print_formatted for a format of the door's own whose values are texts from outside: a
// caller's, a data file's, a drop file's. Colour descriptions are read in the format alone;
// what its conversions bring in is shown as it stands, back quotes and colour words included.
void print_formatted_literal(const char *format, ...) __attribute__((format(printf, 1, 2)));
void set_colour(int foreground, int background);
void set_attribute(uint16_t attribute);
void display_bytes(const void *bytes, uint16_t length, bool local_echo);
void display_string(const char *text);
void put_char(char character);
void repeat_char(char character, uint8_t count);
void clear_screen();
void display_emulated(const char *text, bool remote_echo);
