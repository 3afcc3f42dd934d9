// The system log client: one datagram per message, "<PRI>Mmm dd hh:mm:ss ident[pid]: text", to
// the local syslog socket. Written here rather than through syslog(3) so that the socket can be
// chosen (JXVOTE_SYSLOG_SOCKET) and so that sending can never block a node's start-up.
#include "session/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "session/door_control.h"
#include "terminal/clock.h"

namespace {

// Facility "user" (1), severity "error" (3).
constexpr int PRIORITY_USER_ERROR = 1 * 8 + 3;

const char *const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string door_ident;

// The first word of a name, letters, digits and ".-_" only.
std::string first_word(const char *name) {
    std::string word;
    for (const char *p = name; *p != '\0' && *p != ' '; ++p) {
        char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_')
            word += c;
    }
    return word;
}

std::string ident() {
    if (!door_ident.empty()) return door_ident;
    std::string word = first_word(door_control.program_name);
    return word.empty() ? "Door" : word;
}

enum class Sent { yes, no, wrong_socket_type };

Sent send_to(const sockaddr_un &address, int type, const std::string &datagram) {
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Sent::no;
    Sent result = Sent::no;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        // A stream listener reads messages ended by a NUL byte.
        size_t size = datagram.size() + (type == SOCK_STREAM ? 1 : 0);
        ssize_t done;
        do {
            done = send(fd, datagram.c_str(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (done < 0 && errno == EINTR);
        if (done == static_cast<ssize_t>(size)) result = Sent::yes;
    } else if (errno == EPROTOTYPE) {
        result = Sent::wrong_socket_type;
    }
    close(fd);
    return result;
}

} // namespace

void set_system_log_ident(const char *name) {
    door_ident = first_word(name != nullptr ? name : "");
}

std::string system_log_socket_path() {
    const char *path = getenv("JXVOTE_SYSLOG_SOCKET");
    return path != nullptr && *path != '\0' ? path : "/dev/log";
}

std::string system_log_escape(const char *text, size_t limit) {
    std::string out;
    if (text == nullptr) return out;
    size_t shown = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (shown == limit) return out + "...";
        ++shown;
        if (*p < 0x20 || *p >= 0x7F || *p == '\\' || *p == '"') {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", *p);
            out += code;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

void system_log_error(const std::string &message) {
    std::string path = system_log_socket_path();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct tm local = clock_local_time(clock_now());
    char head[80];
    snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d ", PRIORITY_USER_ERROR,
             MONTHS[(local.tm_mon % 12 + 12) % 12], local.tm_mday, local.tm_hour, local.tm_min,
             local.tm_sec);
    std::string datagram = head + ident() + "[" + std::to_string(getpid()) + "]: ";
    // The message itself is the caller's fixed text: control bytes in it would still be
    // harmless to the daemon, but keep the line a line.
    for (char c : message)
        datagram += (c == '\n' || c == '\r') ? ' ' : c;
    while (!datagram.empty() && datagram.back() == ' ')
        datagram.pop_back();

    if (send_to(address, SOCK_DGRAM, datagram) == Sent::wrong_socket_type)
        send_to(address, SOCK_STREAM, datagram);
}
