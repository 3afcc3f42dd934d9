// The custom drop file: a file the BBS writes with one value per line, whose layout the
// configuration file describes with "CustomFileName" and one "CustomFileLine" item for each
// line. This file finds and opens it, presets the caller's settings, reads its lines and
// stores each as its item says. The configuration reader decides when each of these runs.
#pragma once

#include <cstdio>

// The longest line of the custom drop file that is kept, in characters.
constexpr int CUSTOM_DROP_LINE_LENGTH = 254;

// Looks for the file with find_drop_file (the name as the only candidate) and opens it for
// reading. On success presets the caller's settings and returns the open file; otherwise
// returns nullptr and changes nothing.
FILE *open_custom_drop_file(const char *name);

// The caller's settings that a custom drop file starts from (drop_file_type 9, time left 0,
// "Unknown User" and so on).
void preset_custom_drop_file_caller();

// Reads the next line: at most CUSTOM_DROP_LINE_LENGTH characters are kept and the rest of a
// longer line is skipped up to its line feed; the line end (LF or CR LF) is removed. A NUL
// byte ends the kept text. Returns false when no line is left.
bool read_custom_drop_line(FILE *file, char (&line)[CUSTOM_DROP_LINE_LENGTH + 1]);

// The index of the item name in door_control.CustomLineTexts (any case; an empty entry
// stands for its default name), or -1 when none matches.
int find_custom_line_item(const char *item);

// Stores one line of the custom drop file as the item says. An unknown item does nothing.
void apply_custom_drop_item(const char *item, const char *line);
void apply_custom_drop_item(int index, const char *line);
