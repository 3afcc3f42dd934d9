// Finding and connecting to the nodes' monitor sockets, with the checks of node_socket.h. A
// socket is reached by its short name from inside its directory, so a directory of any depth
// works (a Unix socket's full path would be limited to about a hundred bytes).
#include "monitor_program/node_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "terminal/clock.h"
#include "terminal/cp437.h"
#include "terminal/utf8.h"

namespace {

void add_user(std::vector<uid_t> &users, uid_t user) {
    if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
}

} // namespace

bool MonitorTrust::trusts(uid_t user) const {
    return std::find(users.begin(), users.end(), user) != users.end();
}

bool trust_for_data_directory(MonitorTrust &trust) {
    struct stat info {};
    if (stat(".", &info) != 0) return false;
    trust.device = info.st_dev;
    trust.inode = info.st_ino;
    trust.owner = info.st_uid;
    trust.users.clear();
    add_user(trust.users, geteuid());
    add_user(trust.users, info.st_uid);
    add_user(trust.users, 0);
    return true;
}

SocketPlaces::SocketPlaces(const MonitorTrust &trust) {
    for (uid_t user : trust.users) {
        for (const std::string &base : monitor_socket_bases(user)) {
            int base_fd = open_monitor_socket_base(base, user);
            if (base_fd < 0) continue;
            std::vector<MonitorSocketDirectory> found;
            find_monitor_socket_directories(base_fd, base, user, trust.device, trust.inode, found,
                                            refused);
            close(base_fd);
            // One directory may be reached by two names ($XDG_RUNTIME_DIR is /run/user/<uid>).
            for (const MonitorSocketDirectory &directory : found) {
                bool again = std::any_of(directories.begin(), directories.end(),
                                         [&](const MonitorSocketDirectory &seen) {
                                             return seen.device == directory.device &&
                                                    seen.inode == directory.inode;
                                         });
                if (again)
                    close(directory.fd);
                else
                    directories.push_back(directory);
            }
        }
    }
    std::sort(refused.begin(), refused.end(),
              [](const RefusedSocketDirectory &a, const RefusedSocketDirectory &b) {
                  return a.path < b.path;
              });
    refused.erase(std::unique(refused.begin(), refused.end(),
                              [](const RefusedSocketDirectory &a, const RefusedSocketDirectory &b) {
                                  return a.path == b.path;
                              }),
                  refused.end());
}

SocketPlaces::~SocketPlaces() {
    for (const MonitorSocketDirectory &directory : directories)
        close(directory.fd);
}

std::string passed_over(const RefusedSocketDirectory &refused) {
    return refused.path + " " + refused.why + ": not used";
}

ConnectResult connect_to_node(const MonitorSocketDirectory &directory, unsigned node,
                              const MonitorTrust &trust, int *fd, std::string &whose,
                              bool clear_stale) {
    std::string name = monitor_socket_name(node);
    std::string path = directory.path + "/" + name;
    struct stat info {};
    if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == EACCES) return ConnectResult::closed;
        return errno == ENOENT ? ConnectResult::not_running : ConnectResult::failed;
    }
    if (!S_ISSOCK(info.st_mode)) {
        errno = ENOTSOCK;
        return ConnectResult::failed;
    }
    if (!trust.trusts(info.st_uid)) {
        whose = path + " belongs to " + describe_user(info.st_uid);
        return ConnectResult::foreign;
    }
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return ConnectResult::failed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int result = -1, error = 0;
    bool entered = in_socket_directory(directory.fd, [&] {
        result = connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address);
        error = errno;
    });
    if (!entered) {
        error = errno;
        close(sock);
        if (error == EACCES) return ConnectResult::closed;
        errno = error;
        return ConnectResult::failed;
    }
    if (result == 0) {
        // Before a byte is read or sent: the process listening must be one we trust too.
        long server = socket_peer_user(sock);
        if (server < 0 || !trust.trusts(static_cast<uid_t>(server))) {
            close(sock);
            whose = server < 0 ? path + " does not say which user serves it"
                               : path + " is served by a process of " +
                                     describe_user(static_cast<uid_t>(server));
            return ConnectResult::foreign;
        }
        *fd = sock;
        return ConnectResult::connected;
    }
    close(sock);
    switch (error) {
    case ECONNREFUSED: {
        // Nothing listens: the node was killed. Ours (or root's to clean) goes, when the name
        // still names the socket looked at.
        struct stat again {};
        if (clear_stale && (info.st_uid == geteuid() || geteuid() == 0) &&
            fstatat(directory.fd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
            again.st_dev == info.st_dev && again.st_ino == info.st_ino &&
            unlinkat(directory.fd, name.c_str(), 0) == 0) {
            // And the directory, when that was the last socket in it.
            remove_monitor_socket_directory(directory);
            return ConnectResult::stale_removed;
        }
        return ConnectResult::stale_kept;
    }
    case EACCES:
    case EPERM:
        return ConnectResult::other_user;
    case EAGAIN:
        return ConnectResult::busy;
    case ENOENT:
        return ConnectResult::not_running;
    default:
        errno = error;
        return ConnectResult::failed;
    }
}

// Asks the reader for a whole message before waiting for more bytes, so a hello arriving in parts
// is put together over several rounds. Whatever came in behind it stays in the reader, which is
// why attaching goes on with the same one.
bool read_hello(int fd, MonitorReader &reader, NodeHello &hello, std::string &why) {
    // One deadline for the whole hello: bytes trickling in or signals do not extend it. After 2000
    // ms, poll gets the remaining 3000.
    int64_t deadline = clock_ms() + HELLO_TIMEOUT_MS;
    for (;;) {
        MonitorFrame frame;
        MonitorReader::Result result = reader.next(frame);
        if (result == MonitorReader::Result::message) {
            if (decode_hello(frame, hello)) return true;
            why = "it does not speak the monitor protocol";
            return false;
        }
        if (result == MonitorReader::Result::malformed) {
            why = "it does not speak the monitor protocol";
            return false;
        }
        int64_t left = deadline - clock_ms();
        if (left <= 0) {
            // The 5 seconds are written out here and must follow HELLO_TIMEOUT_MS.
            why = "it did not answer within 5 seconds";
            return false;
        }
        pollfd poll_fd{fd, POLLIN, 0};
        int ready = poll(&poll_fd, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            why = strerror(errno);
            return false;
        }
        // A timeout or a signal goes back to the top, where the deadline decides.
        if (ready <= 0) continue;
        ssize_t count = recv(fd, reader.space(), reader.space_size(), MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero is the node's orderly close; other receive errors are reported the same way.
        if (count <= 0) {
            why = "it closed the connection";
            return false;
        }
        reader.commit(static_cast<size_t>(count));
    }
}

bool terminal_is_utf8() {
    return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

std::string printable(const std::string &cp437, bool utf8) {
    std::string text;
    // Unsigned, so that bytes from 128 up compare and convert as 128 to 255 rather than as
    // negative values.
    for (unsigned char byte : cp437) {
        if (!utf8) {
            // Control bytes and 127 become '?' too, so in this branch no escape sequence in a
            // caller's name reaches the terminal.
            text += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?';
            continue;
        }
        append_utf8(cp437_to_unicode(byte), text);
    }
    return text;
}
