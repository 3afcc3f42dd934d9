// Descriptor transports of the remote link (see link_fd.h). Every system call that can be
// interrupted is retried on EINTR. Sockets are read and written with MSG_DONTWAIT, so their
// shared file status flags are never touched; other descriptors get O_NONBLOCK for the session
// and their flags back at close, since the BBS shares the open file with the door.
#include "terminal/link_fd.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// How long opening a loopback connection may take before it counts as failed.
constexpr int CONNECT_TIMEOUT_MS = 5000;

bool is_pty(const struct stat &st) {
    if (!S_ISCHR(st.st_mode)) return false;
    const unsigned int dev_major = major(st.st_rdev);
    const unsigned int dev_minor = minor(st.st_rdev);
    // Unix98 pty slaves (136-143), the pty multiplexer (5, 2) and the old BSD ptys (2, 3).
    return (dev_major >= 136 && dev_major <= 143) || (dev_major == 5 && dev_minor == 2) ||
           dev_major == 2 || dev_major == 3;
}

int fcntl_retry(int fd, int command, int argument = 0) {
    int result;
    do
        result = fcntl(fd, command, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

int tcsetattr_retry(int fd, const termios &mode) {
    int result;
    do
        result = tcsetattr(fd, TCSANOW, &mode);
    while (result == -1 && errno == EINTR);
    return result;
}

bool peer_gone_error(int error) {
    return error != EAGAIN && error != EWOULDBLOCK;
}

} // namespace

speed_t standard_speed(uint32_t bps) {
    switch (bps) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

termios raw_mode(const termios &cooked) {
    termios raw = cooked;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IUCLC | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8 | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

LinkResult FdTransport::attach(int read_fd, int write_fd, bool owned, const LineSettings &settings,
                               std::unique_ptr<FdTransport> *out) {
    std::unique_ptr<FdTransport> transport(new (std::nothrow) FdTransport);
    if (!transport) {
        if (owned) {
            ::close(read_fd);
            if (write_fd != read_fd) ::close(write_fd);
        }
        return LinkResult::out_of_memory;
    }
    transport->owned_ = owned;
    transport->read_.fd = read_fd;
    transport->write_.fd = write_fd;

    // Both descriptors are checked, and their flags noted, before either is changed: the two
    // may share one open file, and the flags put back must be those found.
    struct stat read_stat {};
    struct stat write_stat {};
    for (End *end : {&transport->read_, &transport->write_}) {
        if (end->fd < 0 || fcntl_retry(end->fd, F_GETFD) == -1) return LinkResult::failed;
        const int flags = fcntl_retry(end->fd, F_GETFL);
        if (flags == -1) return LinkResult::failed;
        const int access = flags & O_ACCMODE;
        if (end == &transport->read_ && access != O_RDONLY && access != O_RDWR)
            return LinkResult::failed;
        if (end == &transport->write_ && access != O_WRONLY && access != O_RDWR)
            return LinkResult::failed;
        struct stat &st = end == &transport->read_ ? read_stat : write_stat;
        if (fstat(end->fd, &st) == -1) return LinkResult::failed;
        // A caller is reached over a socket, a tty or a pipe, never a file or directory.
        if (!S_ISSOCK(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
            return LinkResult::failed;
        end->socket = S_ISSOCK(st.st_mode);
        end->saved_flags = flags;
    }
    transport->write_.same_as_read = write_fd == read_fd;
    const bool same_device = read_stat.st_dev == write_stat.st_dev &&
                             read_stat.st_ino == write_stat.st_ino &&
                             read_stat.st_rdev == write_stat.st_rdev;

    LinkResult result = transport->prepare(transport->read_, true, settings);
    if (result == LinkResult::ok && !transport->write_.same_as_read) {
        // One device reached through two descriptors gets its mode set once, through the read end.
        result = transport->prepare(transport->write_, !same_device, settings);
    }
    if (result != LinkResult::ok) {
        transport->close();
        return result;
    }
    *out = std::move(transport);
    return LinkResult::ok;
}

// Sets one descriptor up: non-blocking, and raw mode (with the serial settings) on a tty when
// `set_mode`. A descriptor the door did not open is kept out of programs it starts.
LinkResult FdTransport::prepare(End &end, bool set_mode, const LineSettings &settings) {
    if (end.fd > 2 && !owned_) {
        const int fd_flags = fcntl_retry(end.fd, F_GETFD);
        if (fd_flags != -1) fcntl_retry(end.fd, F_SETFD, fd_flags | FD_CLOEXEC);
    }
    if (!end.socket) {
        if (fcntl_retry(end.fd, F_SETFL, end.saved_flags | O_NONBLOCK) == -1) {
            end.saved_flags = -1;
            return LinkResult::failed;
        }
    } else {
        end.saved_flags = -1; // sockets keep their flags
    }
    if (!set_mode || !isatty(end.fd)) return LinkResult::ok;

    end.tty = true;
    termios cooked{};
    if (tcgetattr(end.fd, &cooked) == -1) return LinkResult::failed;
    termios raw = raw_mode(cooked);

    struct stat st {};
    int modem = 0;
    if (fstat(end.fd, &st) == 0 && !is_pty(st) && ioctl(end.fd, TIOCMGET, &modem) == 0) {
        end.serial = true;
        end.saved_modem = modem;
        if (settings.rts_cts)
            raw.c_cflag |= CRTSCTS;
        else
            raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        const speed_t speed = standard_speed(settings.speed);
        if (speed != B0) {
            cfsetispeed(&raw, speed);
            cfsetospeed(&raw, speed);
        }
    }
    if (tcsetattr_retry(end.fd, raw) == -1) return LinkResult::failed;
    end.saved_mode = cooked;
    end.mode_saved = true;
    return LinkResult::ok;
}

LinkResult FdTransport::connect_loopback(uint16_t port, const LineSettings &settings,
                                         std::unique_ptr<FdTransport> *out) {
    if (port == 0) return LinkResult::failed;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd == -1) return LinkResult::failed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (rc == -1 && (errno == EINPROGRESS || errno == EINTR)) {
        // The connection goes on in the background: wait for it to finish, then ask how.
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do
            ready = poll(&p, 1, CONNECT_TIMEOUT_MS);
        while (ready == -1 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            rc = 0;
    }
    if (rc == -1) {
        ::close(fd);
        return LinkResult::failed;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return attach(fd, fd, true, settings, out);
}

FdTransport::~FdTransport() {
    close();
}

int FdTransport::read_some(uint8_t *buffer, int capacity) {
    if (closed_ || gone_ || hung_up_) return -1;
    if (capacity <= 0) return 0;
    ssize_t n;
    do
        n = read_.socket ? recv(read_.fd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT)
                         : read(read_.fd, buffer, static_cast<size_t>(capacity));
    while (n == -1 && errno == EINTR);
    if (n > 0) return static_cast<int>(n);
    if (n == -1 && !peer_gone_error(errno)) return 0;
    gone_ = true; // end of file, EIO of a hung-up tty, a reset connection
    return -1;
}

int FdTransport::write_some(const uint8_t *bytes, int count) {
    if (closed_ || gone_ || hung_up_) return -1;
    if (count <= 0) return 0;
    ssize_t n;
    do
        n = write_.socket
                ? send(write_.fd, bytes, static_cast<size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL)
                : write(write_.fd, bytes, static_cast<size_t>(count));
    while (n == -1 && errno == EINTR);
    if (n >= 0) return static_cast<int>(n);
    if (!peer_gone_error(errno)) return 0;
    gone_ = true; // EPIPE, EIO, ECONNRESET
    return -1;
}

bool FdTransport::carrier() {
    if (closed_ || gone_ || hung_up_) return false;
    if (read_.serial) {
        int modem = 0;
        if (ioctl(read_.fd, TIOCMGET, &modem) == 0) return (modem & TIOCM_CAR) != 0;
    }
    // Pty, pipe or socket: the peer is there until a hang-up or end of file shows, and bytes
    // it sent before going are still read first.
    pollfd p[2] = {{read_.fd, POLLIN | POLLRDHUP, 0}, {write_.fd, 0, 0}};
    const nfds_t count = write_.same_as_read ? 1 : 2;
    int ready;
    do
        ready = poll(p, count, 0);
    while (ready == -1 && errno == EINTR);
    if (ready <= 0) return true;
    if (p[0].revents & (POLLERR | POLLNVAL)) gone_ = true;
    if (p[0].revents & (POLLHUP | POLLRDHUP)) {
        int waiting = 0;
        if (ioctl(read_.fd, FIONREAD, &waiting) == -1 || waiting <= 0) gone_ = true;
    }
    if (count == 2 && (p[1].revents & (POLLERR | POLLHUP | POLLNVAL))) gone_ = true;
    return !gone_;
}

void FdTransport::set_dtr(bool on) {
    if (closed_) return;
    if (read_.serial) {
        int bits = TIOCM_DTR;
        ioctl(read_.fd, on ? TIOCMBIS : TIOCMBIC, &bits);
        return;
    }
    if (on) return;
    // No DTR line: dropping it hangs the caller up as far as this side can.
    if (read_.socket) shutdown(read_.fd, SHUT_RDWR);
    if (write_.socket && !write_.same_as_read) shutdown(write_.fd, SHUT_RDWR);
    hung_up_ = true;
}

size_t FdTransport::pending_output() {
    if (closed_ || gone_ || hung_up_) return 0;
    int queued = 0;
    int rc;
    if (write_.socket)
        rc = ioctl(write_.fd, SIOCOUTQ, &queued);
    else if (isatty(write_.fd))
        rc = ioctl(write_.fd, TIOCOUTQ, &queued);
    else
        rc = ioctl(write_.fd, FIONREAD, &queued); // a pipe: bytes its reader has not taken
    return rc == 0 && queued > 0 ? static_cast<size_t>(queued) : 0;
}

void FdTransport::restore(End &end) {
    if (end.fd < 0) return;
    if (end.mode_saved) {
        tcsetattr_retry(end.fd, end.saved_mode);
        end.mode_saved = false;
    }
    if (end.saved_modem != -1) { // DTR as it was before opening
        int bits = TIOCM_DTR;
        ioctl(end.fd, (end.saved_modem & TIOCM_DTR) ? TIOCMBIS : TIOCMBIC, &bits);
        end.saved_modem = -1;
    }
    if (end.saved_flags != -1) {
        fcntl_retry(end.fd, F_SETFL, end.saved_flags);
        end.saved_flags = -1;
    }
}

void FdTransport::close() {
    if (closed_) return;
    closed_ = true;
    if (!write_.same_as_read) restore(write_);
    restore(read_);
    if (owned_) {
        if (read_.fd >= 0) ::close(read_.fd);
        if (write_.fd >= 0 && !write_.same_as_read) ::close(write_.fd);
    }
}
