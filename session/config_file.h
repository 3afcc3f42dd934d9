// The configuration file reader: a text file of keyword lines that sets the session's options
// for one node, and the custom drop file it may describe. The per-line logic works on a
// ConfigReaderState over door_control and pending_settings() and is usable without a running
// session; read_config_file() is the whole reading run inside session start-up.
#pragma once

#include "session/door_control.h"

// The built-in keywords, in the order of door_control.ConfigKeywordTexts. Start-up fills every
// empty entry of that table from here.
extern const char *const DEFAULT_CONFIG_KEYWORDS[CONFIG_KEYWORD_COUNT];
// The item names of the custom drop file's lines, in the order of door_control.CustomLineTexts.
extern const char *const DEFAULT_CUSTOM_LINE_NAMES[CUSTOM_LINE_COUNT];

void read_config_file();
// At exit: change back to the directory that was current when "DoorDir" was read.
void restore_start_up_directory();
