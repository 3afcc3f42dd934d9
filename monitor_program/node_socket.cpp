// Connecting to a node's monitor socket. The socket is found by its short name in the current
// directory, so a data directory of any depth works (a Unix socket's full path would be limited
// to about a hundred bytes).
#include "monitor_program/node_socket.h"

#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "terminal/clock.h"
#include "terminal/cp437.h"
#include "terminal/utf8.h"

ConnectResult connect_to_node(unsigned node, int *fd) {
    std::string name = monitor_socket_name(node);
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0) return ConnectResult::not_running;
    if (!S_ISSOCK(info.st_mode)) return ConnectResult::failed;
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return ConnectResult::failed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        *fd = sock;
        return ConnectResult::connected;
    }
    int error = errno;
    close(sock);
    switch (error) {
    case ECONNREFUSED:
        // Nothing listens: the node was killed. Ours (or root's to clean) goes.
        if ((info.st_uid == geteuid() || geteuid() == 0) && unlink(name.c_str()) == 0)
            return ConnectResult::stale_removed;
        return ConnectResult::stale_kept;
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

bool read_hello(int fd, MonitorReader &reader, NodeHello &hello, std::string &why) {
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
            why = "it did not answer within 5 seconds";
            return false;
        }
        pollfd poll_fd{fd, POLLIN, 0};
        int ready = poll(&poll_fd, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            why = strerror(errno);
            return false;
        }
        if (ready <= 0) continue;
        ssize_t count = recv(fd, reader.space(), reader.space_size(), MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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
    for (unsigned char byte : cp437) {
        if (!utf8) {
            text += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?';
            continue;
        }
        append_utf8(cp437_to_unicode(byte), text);
    }
    return text;
}
