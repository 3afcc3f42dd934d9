// JxVMon's side of the nodes' monitor sockets: whom it trusts, where it looks, connecting by
// node number, reading the node's hello, and the plain texts JxVMon prints.
//
// JxVMon trusts only its own kind: a socket is used only when the socket file and the process
// serving it (SO_PEERCRED) belong to the monitor's own user, to root or to the owner of the
// data directory. It looks in the socket directories of exactly those users
// (terminal/monitor_socket_directory), so that root finds the nodes that run as the data
// directory's owner. Anything else found there is reported and passed over before a byte is
// read from it or sent to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "terminal/monitor_protocol.h"
#include "terminal/monitor_socket_directory.h"

constexpr int HELLO_TIMEOUT_MS = 5000;

// The data directory (the current directory) and the users whose nodes JxVMon watches there.
struct MonitorTrust {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    std::vector<uid_t> users; // this user, the data directory's owner, root; each once
    bool trusts(uid_t user) const;
};
// From the current directory; false with errno when it cannot be looked at.
bool trust_for_data_directory(MonitorTrust &trust);

// The socket directories of the trusted users for the data directory, and what was passed over
// in their places. Closes its directories when it goes.
struct SocketPlaces {
    std::vector<MonitorSocketDirectory> directories;
    std::vector<RefusedSocketDirectory> refused;
    explicit SocketPlaces(const MonitorTrust &trust);
    ~SocketPlaces();
    SocketPlaces(const SocketPlaces &) = delete;
    SocketPlaces &operator=(const SocketPlaces &) = delete;
};

enum class ConnectResult {
    connected,
    not_running,   // no socket of that node
    stale_removed, // the socket of a killed node, now removed
    stale_kept,    // the socket of a killed node that is not ours to remove
    other_user,    // the socket is closed to this user
    closed,        // its directory is closed to this user: whether the node runs is not known
    foreign,       // the socket file or its server is of a user JxVMon does not trust
    busy,          // the node does not accept (its backlog is full)
    failed,        // anything else; errno says what
};

// Connects to the node's socket in one socket directory, non-blocking. On connected, *fd is the
// socket, its server checked and nothing read or sent; on foreign, `whose` says whose it is.
// A socket that nothing serves (a killed node's) is removed when it is ours or we are root,
// unless `clear_stale` is false.
ConnectResult connect_to_node(const MonitorSocketDirectory &directory, unsigned node,
                              const MonitorTrust &trust, int *fd, std::string &whose,
                              bool clear_stale = true);

// The line JxVMon prints for something passed over: "<path> <why>: not used".
std::string passed_over(const RefusedSocketDirectory &refused);

// Reads the node's first message, the hello, within the timeout. Returns false when the
// connection closed, timed out or brought something else; `why` then says which.
bool read_hello(int fd, MonitorReader &reader, NodeHello &hello, std::string &why);

// A CP437 text from the node as the sysop's terminal can show it: UTF-8 glyphs on a UTF-8
// terminal, else printable ASCII with '?' for the rest.
std::string printable(const std::string &cp437, bool utf8);
// Whether the terminal's character set is UTF-8 (after setlocale).
bool terminal_is_utf8();
