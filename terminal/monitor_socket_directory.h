// Where the nodes' monitor sockets live: not in the data directory (other users may be able to
// write there, and it may be shared by nodes on several machines) but in a directory private
// to the door's user, under that user's runtime directory: $XDG_RUNTIME_DIR, else
// /run/user/<uid>, else $TMPDIR, else /tmp. Its name comes from the user and the data
// directory's device and inode ("jxvmon-<uid>-<device>-<inode>"), so that the door and JxVMon
// find it the same way from the data directory alone. It is used only when it is a real
// directory (no link) owned by that user that nobody else can write.
//
// In a directory every user can write (/tmp), another user may take that name first. The
// door then makes a directory of its own beside it, the name with a random suffix
// ("jxvmon-<uid>-<device>-<inode>.a8Xq2P"), and JxVMon looks at every such name: a planted
// directory or socket is passed over (and reported), and cannot keep the node from offering
// its monitor. Nothing here reads or sends a byte of the protocol.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The places a user's socket directories may be in, most preferred first, each an absolute
// path given once. For the process's own user: $XDG_RUNTIME_DIR, /run/user/<uid>, $TMPDIR and
// /tmp; for another user (root looking for the nodes of the data directory's owner) the same
// without $XDG_RUNTIME_DIR, which only that user's session knows.
std::vector<std::string> monitor_socket_bases(uid_t user);

// Opens a base directory (descriptor for the *at calls, O_PATH) when it may hold the user's
// socket directories: a directory owned by that user or root that others may write only when
// it is sticky (so nobody else can move a directory of the user's away). -1 otherwise.
int open_monitor_socket_base(const std::string &base, uid_t user);

// "jxvmon-<uid>-<device>-<inode>".
std::string monitor_socket_directory_name(uid_t user, dev_t device, ino_t inode);

// Why `info` (of a name looked at without following a link) is no socket directory of `user`:
// empty when it is a directory owned by the user that nobody else can write.
std::string monitor_socket_directory_fault(const struct stat &info, uid_t user);

struct MonitorSocketDirectory {
    std::string path; // for texts
    int fd = -1;      // O_PATH descriptor of the directory; the holder closes it
    uid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

struct RefusedSocketDirectory {
    std::string path;
    uid_t owner = 0;
    std::string why; // as monitor_socket_directory_fault says it
};

// The user's socket directories for the data directory in an opened base: the plain name
// first, then those with a suffix in name order. Names that are no such directory (a link,
// another owner, open to others) go to `refused`.
void find_monitor_socket_directories(int base_fd, const std::string &base, uid_t user, dev_t device,
                                     ino_t inode, std::vector<MonitorSocketDirectory> &found,
                                     std::vector<RefusedSocketDirectory> &refused);

// The door's socket directory for the data directory: in the first base that may hold one,
// the plain name, made (mode 0700) when missing; when that name is someone else's, a
// directory of this user with a suffix, found or made. On failure the result has fd -1 and
// `reason` says why; `refused` gets what was found in the way.
MonitorSocketDirectory make_monitor_socket_directory(dev_t device, ino_t inode, std::string &reason,
                                                     std::vector<RefusedSocketDirectory> &refused);

// Whether the directory's path still names the directory of the descriptor. (A node that
// ends removes its socket directory when it is empty; one that starts meanwhile may have
// opened it just before.)
bool monitor_socket_directory_in_place(const MonitorSocketDirectory &directory);
// Removes the directory when it is empty and its path still names it; the descriptor stays.
void remove_monitor_socket_directory(const MonitorSocketDirectory &directory);

// A user as texts name them: "user NAME (uid N)", or "uid N" when the system knows no name.
std::string describe_user(uid_t uid);

// Runs `action` with the current directory inside `directory_fd` and returns to the current
// directory after it, so that a socket's short name can be bound or connected to whatever the
// directory's path length (a Unix socket's full path is limited to about a hundred bytes).
// False, with errno, when the directory could not be entered or the way back failed.
bool in_socket_directory(int directory_fd, const std::function<void()> &action);

// The uid of the process at the other end of a connected Unix socket, or -1 when the system does
// not say.
long socket_peer_user(int fd);
