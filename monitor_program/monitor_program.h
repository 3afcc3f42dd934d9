// JxVMon's two jobs: the node list and attaching to one node.
#pragma once

// Lists the running nodes of the data directory (the current directory); `shown_directory`
// is the name the sysop gave, for the texts. Returns the exit code.
int list_nodes(const char *shown_directory);

// Attaches the terminal on stdin/stdout to the node until Ctrl-] or the session's end.
// Returns the exit code.
int attach_to_node(unsigned node, const char *shown_directory);
