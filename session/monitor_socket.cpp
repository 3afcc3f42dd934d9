// The node's monitor socket and the monitors attached to it.
//
// The socket is "jxvmon-<node>.sock" in the door's private socket directory for the data
// directory (the current directory of the session, where the door's data files are): a
// directory of the door's user under its runtime directory, checked before use to be a real
// directory of this user that nobody else can write (terminal/monitor_socket_directory). Only
// the door's user and root can create files there, and it is local to the machine, so a name
// there that answers "connection refused" is always a node that was killed.
// The socket is bound under a temporary name with umask 077, so it is owner-only from the
// moment it exists, starts listening, and only then gets its real name by a hard link: a
// monitor never finds a socket that refuses it because it is not listening yet. A socket
// left by a killed node is removed; a live socket of the same name (another node of this user
// with the same number) is left alone and this node offers none.
// Every accepted connection's peer must be this user or root (SO_PEERCRED); any other is
// closed before a byte is read or sent. The monitors themselves are served by the fan-out front
// end (session/monitor_fan_out).
#include "session/monitor_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "session/door_control.h"
#include "session/log.h"
#include "session/monitor_fan_out.h"
#include "terminal/console.h"
#include "terminal/monitor_protocol.h"
#include "terminal/monitor_socket_directory.h"

namespace {

constexpr int LISTEN_BACKLOG = 4;

bool socket_enabled = false;

struct OfferedSocket {
    MonitorFanOut *fan_out = nullptr;
    MonitorSocketDirectory directory;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
};

OfferedSocket offered;

void log_once(const std::string &reason) {
    // Only into a log that the door opened: the kit never opens one on its own here.
    if (door_control.log_event_hook == nullptr) return;
    std::string line = "No sysop monitor: " + reason;
    write_log(line.c_str());
}

bool bind_to(int fd, const std::string &name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(address.sun_path, name.c_str(), name.size() + 1);
    mode_t previous = umask(077);
    int result = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    umask(previous);
    return result == 0;
}

enum class Probe { live, stale, absent, foreign };

// What answers on an existing socket name.
Probe probe(const std::string &name) {
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0) return errno == ENOENT ? Probe::absent : Probe::foreign;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) return Probe::foreign;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::foreign;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int result = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    int error = errno;
    close(fd);
    if (result == 0 || error == EAGAIN) return Probe::live;
    return error == ECONNREFUSED ? Probe::stale : Probe::foreign;
}

// Gives the listening socket under `temporary` its real name (both short names in the socket
// directory, the current directory while this runs); false with a reason, naming the socket
// as `shown`, when it cannot have it.
bool take_name(const std::string &temporary, const std::string &name, const std::string &shown,
               std::string &reason) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (link(temporary.c_str(), name.c_str()) == 0) return true;
        if (errno == EEXIST) {
            switch (probe(name)) {
            case Probe::live:
                reason = shown + " is in use by another running node";
                return false;
            case Probe::stale:
                // Left by a node that was killed.
                unlink(name.c_str());
                continue;
            case Probe::absent:
                continue;
            case Probe::foreign:
                reason = shown + " exists and is not this node's to replace";
                return false;
            }
        }
        // A file system without hard links: the same, by rename, when the name is free.
        if (errno == EPERM || errno == EOPNOTSUPP) {
            Probe found = probe(name);
            if (found == Probe::stale) unlink(name.c_str());
            if (found == Probe::absent || found == Probe::stale) {
                if (rename(temporary.c_str(), name.c_str()) == 0) return true;
            } else if (found == Probe::live) {
                reason = shown + " is in use by another running node";
                return false;
            }
        }
        reason = "cannot create " + shown + " (" + strerror(errno) + ")";
        return false;
    }
    reason = "cannot create " + shown;
    return false;
}

// Binds and listens under a temporary name in the socket directory and gives the socket its
// real name; on success `info` describes the socket file.
bool place_socket(int fd, const std::string &name, const std::string &shown, struct stat &info,
                  std::string &reason) {
    std::string temporary = name + "." + std::to_string(getpid());
    unlink(temporary.c_str()); // a leftover of an earlier process with this number
    bool placed = false;
    if (!bind_to(fd, temporary) || listen(fd, LISTEN_BACKLOG) != 0 ||
        lstat(temporary.c_str(), &info) != 0) {
        reason = "cannot create " + shown + " (" + strerror(errno) + ")";
    } else {
        placed = take_name(temporary, name, shown, reason);
    }
    unlink(temporary.c_str());
    return placed;
}

} // namespace

void enable_monitor_socket() {
    socket_enabled = true;
}

bool monitor_socket_offered() {
    return offered.fan_out != nullptr;
}

void offer_monitor_socket() {
    DoorControl &d = door_control;
    if (!socket_enabled || offered.fan_out != nullptr || d.silent_mode) return;

    struct stat data {};
    if (stat(".", &data) != 0) {
        log_once(std::string("cannot look at the data directory (") + strerror(errno) + ")");
        return;
    }
    std::string name = monitor_socket_name(d.node);
    MonitorSocketDirectory directory;
    int fd = -1;
    struct stat info {};
    for (int attempt = 0;; ++attempt) {
        std::string reason;
        std::vector<RefusedSocketDirectory> refused;
        directory = make_monitor_socket_directory(data.st_dev, data.st_ino, reason, refused);
        if (directory.fd < 0) {
            log_once(reason);
            return;
        }
        // Another user took the directory's plain name first: the sysop learns who.
        if (attempt == 0 && !refused.empty() && door_control.log_event_hook != nullptr) {
            std::string line = "Sysop monitor in " + directory.path + ": " + refused.front().path +
                               " " + refused.front().why;
            write_log(line.c_str());
        }
        std::string shown = directory.path + "/" + name;
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            log_once(std::string("cannot make a socket (") + strerror(errno) + ")");
            close(directory.fd);
            return;
        }
        bool placed = false;
        // The log is written only once back in the data directory: its name may be relative.
        if (!in_socket_directory(directory.fd,
                                 [&] { placed = place_socket(fd, name, shown, info, reason); })) {
            reason = "cannot use " + directory.path + " (" + strerror(errno) + ")";
            if (placed) unlinkat(directory.fd, name.c_str(), 0);
            placed = false;
        }
        bool in_place = monitor_socket_directory_in_place(directory);
        if (placed && in_place) break;
        if (placed) unlinkat(directory.fd, name.c_str(), 0);
        close(fd);
        close(directory.fd);
        // A node of this user that ended removed the directory just as this one opened it:
        // once more, in a new one.
        if (in_place || attempt == 2) {
            log_once(in_place ? reason : directory.path + " was removed while it was in use");
            return;
        }
    }

    offered.fan_out = MonitorFanOut::create(console_front_end(), fd);
    offered.directory = directory;
    offered.name = name;
    offered.device = info.st_dev;
    offered.inode = info.st_ino;
    console_set_front_end(offered.fan_out);
}

void withdraw_monitor_socket() {
    if (offered.fan_out == nullptr) return;
    // The name goes first, so no monitor connects to a socket that is closing.
    struct stat info {};
    int directory = offered.directory.fd;
    if (fstatat(directory, offered.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == offered.device && info.st_ino == offered.inode)
        unlinkat(directory, offered.name.c_str(), 0);
    // The directory goes with the last node of this user in the data directory.
    remove_monitor_socket_directory(offered.directory);
    close(directory);
    offered.fan_out->end_session();
    if (console_front_end() == offered.fan_out) console_set_front_end(offered.fan_out->primary());
    delete offered.fan_out;
    offered = OfferedSocket{};
}
