// The configuration file reader.
#pragma once

void read_config_file();
// At exit: change back to the directory that was current when "DoorDir" was read.
void restore_start_up_directory();
