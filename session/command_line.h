// Command-line options into the session record.
#pragma once

void parse_command_line(int argument_count, char **arguments);
