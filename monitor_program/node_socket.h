// JxVMon's side of a node's monitor socket: connecting by node number in the data directory
// (the current directory), reading the node's hello, and the plain texts JxVMon prints.
#pragma once

#include <string>

#include "terminal/monitor_protocol.h"

constexpr int HELLO_TIMEOUT_MS = 5000;

enum class ConnectResult {
    connected,
    not_running,   // no socket of that node
    stale_removed, // the socket of a killed node, now removed
    stale_kept,    // the socket of a killed node that is not ours to remove
    other_user,    // the socket is another user's
    busy,          // the node does not accept (its backlog is full)
    failed,        // anything else; errno says what
};

// Connects to the node's socket, non-blocking; on connected, *fd is the socket.
ConnectResult connect_to_node(unsigned node, int *fd);

// Reads the node's first message, the hello, within the timeout. Returns false when the
// connection closed, timed out or brought something else; `why` then says which.
bool read_hello(int fd, MonitorReader &reader, NodeHello &hello, std::string &why);

// A CP437 text from the node as the sysop's terminal can show it: UTF-8 glyphs on a UTF-8
// terminal, else printable ASCII with '?' for the rest.
std::string printable(const std::string &cp437, bool utf8);
// Whether the terminal's character set is UTF-8 (after setlocale).
bool terminal_is_utf8();
