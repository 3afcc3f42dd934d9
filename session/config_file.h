// The configuration file reader: a text file of keyword lines that sets the session's options
// for one node, and the custom drop file it may describe. The per-line logic works on a
// ConfigReaderState over door_control and pending_settings() and is usable without a running
// session; read_config_file() is the whole reading run inside session start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "session/door_control.h"

// The built-in keywords, in the order of door_control.ConfigKeywordTexts. Start-up fills every
// empty entry of that table from here.
extern const char *const DEFAULT_CONFIG_KEYWORDS[CONFIG_KEYWORD_COUNT];
// The item names of the custom drop file's lines, in the order of door_control.CustomLineTexts.
extern const char *const DEFAULT_CUSTOM_LINE_NAMES[CUSTOM_LINE_COUNT];

// What one reading of the configuration file keeps between its lines: the day whose paging
// line counts, the open custom drop file, and the values held back until start-up has read
// the drop file, each with its "set" flag. Closes the custom drop file when it goes.
struct ConfigReaderState {
    ConfigReaderState() = default;
    ConfigReaderState(const ConfigReaderState &) = delete;
    ConfigReaderState &operator=(const ConfigReaderState &) = delete;
    ~ConfigReaderState() { close_custom_file(); }
    void close_custom_file();

    int day_of_week = 0; // Sunday = 0
    FILE *custom_file = nullptr;

    bool paging_set = false;
    uint16_t paging_start = 0;
    uint16_t paging_end = 0;
    bool inactivity_timeout_set = false;
    int16_t inactivity_timeout = 0;
    bool page_duration_set = false;
    uint8_t page_duration = 0;
    bool sysop_name_set = false;
    char sysop_name[40] = {};
    bool system_name_set = false;
    char system_name[40] = {};
    bool door_dir_set = false;
    char door_dir[80] = {};
};

// The longest piece of a line read at a time; the rest of a longer line is read as new lines
// (except for a "BBSDir" line, which is taken whole).
constexpr size_t CONFIG_LINE_CHUNK = 256;

// The index of the keyword in door_control.ConfigKeywordTexts (any case; an empty entry
// stands for its default keyword), or -1.
int find_config_keyword(const char *keyword);

// Applies one line (at most CONFIG_LINE_CHUNK characters are looked at; a line end, if any,
// ends it) to door_control, pending_settings() and the reader state.
void apply_config_line(ConfigReaderState &state, const char *line);
// Cuts any bytes into lines as the file reader does (256-character chunks, a "BBSDir" line
// whole, NUL bytes end the text of their chunk) and applies each. The fuzz target drives the reader
// through this.
void apply_config_bytes(ConfigReaderState &state, const uint8_t *data, size_t size);
// Applies the held-back values in their order: paging window, inactivity timeout, sysop name,
// system name, page duration, and last the change of directory.
void apply_deferred_values(const ConfigReaderState &state);

// The whole reading inside session start-up: reads the file, lets start-up run its remaining
// steps, then applies the held-back values.
void read_config_file();
// At exit: change back to the directory that was current when "DoorDir" was read.
void restore_start_up_directory();
