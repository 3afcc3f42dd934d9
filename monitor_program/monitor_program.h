// JxVMon's two jobs: the node list and attaching to one node.
#pragma once

struct MonitorTrust;

// Lists the running nodes of the data directory (the current directory) that `trust` lets
// JxVMon watch; `shown_directory` is the name the sysop gave, for the texts. Returns the exit
// code.
int list_nodes(const char *shown_directory, const MonitorTrust &trust);

// Attaches the terminal on stdin/stdout to the node until Ctrl-] or the session's end.
// Returns the exit code.
int attach_to_node(unsigned node, const char *shown_directory, const MonitorTrust &trust);

// The exit code of JxVMon when what it found in the node's place was another user's (a socket
// file, its server or its directory) and it used none of it.
constexpr int EXIT_FOREIGN_SOCKET = 2;
