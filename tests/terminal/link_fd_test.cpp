// The link over real descriptors: a pty as BBS software hands it over (cooked at the start),
// socket pairs, a loopback TCP connection, and standard I/O. Checks raw mode and its restoring,
// carrier loss when the peer goes or the door hangs up, output larger than the transmit ring to
// a slow reader, input beyond the receive ring left in the kernel, and 0xFF doubling on the
// wire.
#include "terminal/link.h"
#include "terminal/link_fd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "session/door_control.h"

namespace {

// Reads what arrives on `fd` within `ms` milliseconds of quiet, at most `limit` bytes.
std::string read_peer(int fd, int ms = 200, size_t limit = 1 << 20) {
    std::string got;
    char buffer[4096];
    while (got.size() < limit) {
        pollfd p{fd, POLLIN, 0};
        // A timeout ends the reading, and so does an error. The wait starts anew after each chunk,
        // so `ms` limits the pause between bytes and not the whole time.
        if (poll(&p, 1, ms) <= 0) break;
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - got.size()));
        // Zero is the end of the stream. A negative result also ends the loop, since a pty can
        // report an error once its other side is closed.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// A fatal assertion needs a void function, and it leaves only this helper: the calling test goes
// on after a failed or short write.
void write_peer(int fd, const std::string &bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Every byte the link has received, waiting a little for them to arrive.
std::string receive(RemoteLink *link, size_t expected) {
    std::string got;
    // At most 200 rounds of about 10 ms each, so a missing byte makes the comparison in the test
    // fail after some two seconds and does not hang the run.
    for (int tries = 0; tries < 200 && got.size() < expected; ++tries) {
        int byte;
        while ((byte = link_get_byte(link, false)) != -1)
            got += static_cast<char>(byte);
        if (got.size() < expected) {
            const int fd = link_read_fd(link);
            // When the link names no descriptor to read, poll is given a count of 0 and merely
            // sleeps for the 10 ms.
            pollfd p{fd, POLLIN, 0};
            poll(&p, fd >= 0 ? 1 : 0, 10);
        }
    }
    return got;
}

// i * 31 alone would repeat after 256 bytes. Adding i / 251 shifts the values as the text goes on,
// so a lost or swapped block of 256 bytes changes the result.
std::string pattern(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(i * 31 + i / 251);
    return bytes;
}

// Owns both ends of a pseudo-terminal. If a step of the setup fails, `slave` stays -1, which the
// tests check before use. O_NOCTTY keeps the pty from becoming the test process's controlling
// terminal.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    // A test that closes an end itself must set the member to -1, or the number would be closed
    // twice and could by then belong to another descriptor.
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// Gives each test a new link and destroys it even when an assertion ends the test early. The
// descriptors passed to open_handle stay the test's own, to be closed after the link.
class LinkFd : public ::testing::Test {
  protected:
    void SetUp() override {
        link = link_create();
        ASSERT_NE(link, nullptr);
    }
    void TearDown() override { link_destroy(link); }
    void open_handle(int fd, bool telnet = false) {
        link->kind = LINK_KIND_HANDLE;
        link->handle = fd;
        link->telnet = telnet ? 1 : 0;
        ASSERT_EQ(link_open(link), LinkResult::ok);
    }
    // Sends and hands the gathered bytes to the descriptor, as the door does before it waits.
    void send(const std::string &bytes) {
        link_send_buffer(link, bytes.data(), bytes.size());
        link_flush(link);
    }
    RemoteLink *link = nullptr;
};

TEST_F(LinkFd, CookedPtyIsMadeRawAndRestoredAtClose) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    // Attributes and flags are recorded before the link touches the pty, since closing must bring
    // back exactly these and not some general default.
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON) << "a new pty starts cooked";
    const int flags_before = fcntl(pty.slave, F_GETFL);

    open_handle(pty.slave);
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    // Each flag would spoil input in its own way: ICRNL turns CR into LF, ISIG makes a signal of
    // Ctrl-C, IXON swallows Ctrl-S and Ctrl-Q, ICANON holds bytes back until a line ends, and
    // ISTRIP cuts off bit 7.
    EXPECT_EQ(raw.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(fcntl(pty.slave, F_GETFD) & FD_CLOEXEC);
    int read_fd = -1, write_fd = -1;
    link_descriptors(link, &read_fd, &write_fd);
    EXPECT_EQ(read_fd, pty.slave);
    EXPECT_EQ(write_fd, pty.slave) << "named even while nothing waits to be sent";

    // The caller's CR, Ctrl-C, Ctrl-S, Ctrl-Q and 8-bit bytes arrive as sent, unechoed.
    const std::string typed = "a\r\x03\x13\x11\x7F\xB0";
    write_peer(pty.master, typed);
    EXPECT_EQ(receive(link, typed.size()), typed);
    // A LF goes out as LF, not CR LF.
    send("x\ny");
    EXPECT_EQ(read_peer(pty.master), "x\ny") << "no echo of the typed bytes, no LF translation";

    // The settings come back at the close, not when the link is destroyed. The slave itself stays
    // open, which is why its attributes can still be read afterwards.
    link_close(link);
    link_descriptors(link, &read_fd, &write_fd);
    EXPECT_EQ(read_fd, -1);
    EXPECT_EQ(write_fd, -1);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(fcntl(pty.slave, F_GETFL), flags_before) << "O_NONBLOCK given back";
}

TEST_F(LinkFd, PtyCarrierIsLostWhenTheMasterCloses) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    open_handle(pty.slave);
    EXPECT_TRUE(link_carrier(link));
    close(pty.master);
    pty.master = -1;
    EXPECT_FALSE(link_carrier(link));
    EXPECT_EQ(link_get_byte(link, false), -1);
    send("nobody there"); // returns at once, nothing to wait for
    // The bytes are discarded once the carrier is gone. If they stayed in the ring, a door waiting
    // for its output to drain would wait for ever.
    EXPECT_EQ(link_outbound_count(link), 0u);
}

TEST_F(LinkFd, PtyDtrOffHangsUp) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    open_handle(pty.slave);
    link_set_dtr(link, true);
    EXPECT_TRUE(link_carrier(link));
    // The master is still open here, so the loss comes from the door's own side and not from a
    // peer that went away.
    link_set_dtr(link, false);
    EXPECT_FALSE(link_carrier(link));
}

TEST_F(LinkFd, SocketCarrierIsLostWhenThePeerCloses) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    open_handle(pair[0]);
    EXPECT_TRUE(link_carrier(link));
    write_peer(pair[1], "bye");
    close(pair[1]);
    EXPECT_TRUE(link_carrier(link)) << "bytes sent before going are still to be read";
    EXPECT_EQ(receive(link, 3), "bye");
    // The last bytes have been read, and this further read meets the end of the stream. Only now
    // may the carrier count as lost; reporting it earlier would make the door drop the caller's
    // final input.
    EXPECT_EQ(link_get_byte(link, false), -1);
    EXPECT_FALSE(link_carrier(link));
    link_close(link);
    close(pair[0]);
}

// Without SIGPIPE ignored: sending to a gone peer must neither kill the door nor block.
TEST_F(LinkFd, SendingToAClosedSocketMarksCarrierLostWithoutSignal) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Set explicitly because the disposition belongs to the whole process and another test ignores
    // the signal. With the default action, a write that raised SIGPIPE would end the test program.
    signal(SIGPIPE, SIG_DFL);
    open_handle(pair[0]);
    close(pair[1]);
    send(pattern(5000));
    EXPECT_EQ(link->carrier_lost, 1);
    EXPECT_FALSE(link_carrier(link));
    link_close(link);
    close(pair[0]);
}

TEST_F(LinkFd, DtrOffShutsTheSocketDown) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    open_handle(pair[0]);
    send("last words");
    link_set_dtr(link, false);
    EXPECT_EQ(read_peer(pair[1]), "last words") << "what was sent still arrives, then the end";
    char byte;
    // A read result of 0 is the end of the stream. pair[0] is still open at this point, so the end
    // can come only from a shutdown and not from a close.
    EXPECT_EQ(read(pair[1], &byte, 1), 0);
    EXPECT_FALSE(link_carrier(link));
    link_close(link);
    close(pair[0]);
    close(pair[1]);
}

int idle_runs = 0;
void count_idle() {
    ++idle_runs;
}

TEST_F(LinkFd, OutputLargerThanTheRingReachesASlowReaderWhole) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Small kernel buffers and the 256-byte ring together hold far less than the 200000 bytes, so
    // link_send_buffer has to wait for room many times.
    const int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string text = pattern(200000);
    std::string arrived;
    // Lets the main thread see that the reader has finished. `arrived` has no lock and is
    // therefore looked at by the main thread only after the join.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[512];
        while (arrived.size() < text.size()) {
            pollfd p{pair[1], POLLIN, 0};
            // If nothing comes for five seconds the reader gives up, so a stalled link fails the
            // size check and does not block the join for ever.
            if (poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = read(pair[1], buffer, sizeof buffer);
            if (n <= 0) break;
            arrived.append(buffer, static_cast<size_t>(n));
            usleep(200); // slower than the door writes
        }
        done = true;
    });
    // The size and the callback are set before the link is opened. link_send_buffer then has to
    // run the callback while it waits for the ring to drain.
    link->transmit_buffer_size = 256;
    link->idle_callback = count_idle;
    idle_runs = 0;
    open_handle(pair[0]);
    send(text);
    EXPECT_LE(link_outbound_count(link), text.size());
    // The rest of the ring goes out as the reader makes room.
    for (int i = 0; i < 5000 && !done && link_write_fd(link) >= 0; ++i) {
        const int fd = link_write_fd(link);
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 10);
        link_flush(link);
    }
    reader.join();
    EXPECT_GT(idle_runs, 0) << "supervision runs while output waits for room";
    EXPECT_EQ(arrived.size(), text.size());
    // Compared as a bool so that a failure does not print two texts of 200000 bytes.
    EXPECT_TRUE(arrived == text) << "bytes lost or reordered";
    link_close(link);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(LinkFd, InputBeyondTheRingStaysInTheKernelUntilRead) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    link->receive_buffer_size = 16;
    open_handle(pair[0]);
    const std::string typed = pattern(100);
    write_peer(pair[1], typed);
    // Asking for one byte fills the whole ring: 16 of the 100 bytes leave the socket and FIONREAD
    // must still count 84. Bytes beyond that stay in the kernel, so a small ring slows the sender
    // and loses nothing.
    const int first = link_get_byte(link, false);
    ASSERT_EQ(first, static_cast<uint8_t>(typed[0]));
    int left = 0;
    ASSERT_EQ(ioctl(pair[0], FIONREAD, &left), 0);
    EXPECT_EQ(left, 100 - 16) << "no more is read than the ring holds";
    EXPECT_EQ(std::string(1, static_cast<char>(first)) + receive(link, 99), typed);
    link_close(link);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(LinkFd, TelnetSocketDoubles0xFFOnTheWireAndRemovesCommands) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    open_handle(pair[0], true);
    send("\xFF\x01\xFF");
    // The first 12 bytes are the telnet negotiation sent at the open: WILL echo, WILL suppress
    // go-ahead, WILL binary, DO binary. The three bytes of data follow as five, each 0xFF doubled.
    // The length 17 is given because the text contains NUL bytes.
    EXPECT_EQ(read_peer(pair[1]), std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"
                                              "\xFF\xFF\x01\xFF\xFF",
                                              17));
    // A DO echo command, 'a', a doubled 0xFF, CR LF, a window size report of 80 by 24, then 'b'.
    // The two commands vanish, the doubled 0xFF becomes one byte and the LF goes, leaving four
    // bytes. The array's own terminator is not sent.
    const char typed[] = "\xFF\xFD\x01"
                         "a\xFF\xFF\r\n"
                         "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
                         "b";
    write_peer(pair[1], std::string(typed, sizeof typed - 1));
    EXPECT_EQ(receive(link, 4), "a\xFF\r"
                                "b");
    link_close(link);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(LinkFd, ConnectsToALoopbackPort) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    // The address was bound with port 0, so the kernel picked a free port; it is read back here
    // and handed to the link in host byte order.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    link->kind = LINK_KIND_CONNECT;
    link->connect_port = ntohs(address.sin_port);
    ASSERT_EQ(link_open(link), LinkResult::ok);
    EXPECT_EQ(link->method, LINK_METHOD_CONNECT);
    // Accepting after link_open returns works in one thread because the kernel completes the
    // connection in the listener's backlog.
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(fcntl(link_read_fd(link), F_GETFD) & FD_CLOEXEC);
    // Telnet is not switched on for this link, so 0xFF goes out once and not doubled.
    send("hello\xFF");
    EXPECT_EQ(read_peer(peer), "hello\xFF");
    write_peer(peer, "ok\r\n");
    EXPECT_EQ(receive(link, 3), "ok\r");
    close(peer);
    // The peer's close needs a moment to arrive. Without this wait the next read could find
    // nothing yet, and the carrier would still seem to be there.
    pollfd p{link_read_fd(link), POLLIN, 0};
    poll(&p, 1, 2000);
    EXPECT_EQ(link_get_byte(link, false), -1);
    EXPECT_FALSE(link_carrier(link));
    link_close(link);

    // Nobody listening any more: the open fails.
    close(listener);
    // The same link is opened again after link_close, now with nobody behind the port, so the
    // connection is refused. Port 0 is no usable target and must fail as well.
    EXPECT_EQ(link_open(link), LinkResult::failed);
    link->connect_port = 0;
    EXPECT_EQ(link_open(link), LinkResult::failed);
}

TEST_F(LinkFd, UnusableHandlesFailToOpen) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Duplicating and closing gives a number that was valid a moment ago and now refers to
    // nothing.
    const int closed = dup(pipe_ends[0]);
    close(closed);
    const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char file_name[] = "/tmp/link_fd_test_XXXXXX";
    const int file = mkstemp(file_name);
    ASSERT_GE(file, 0);
    // The name goes at once while the descriptor keeps the file alive, so nothing is left behind
    // when an assertion ends the test early.
    unlink(file_name);
    const struct {
        const char *what;
        int fd;
    } table[] = {
        {"closed descriptor", closed},
        {"number never opened", 987},
        {"directory", directory},
        {"regular file", file},
        {"read-only end of a pipe", pipe_ends[0]},
        {"write-only end of a pipe", pipe_ends[1]},
    };
    for (const auto &row : table) {
        link->kind = LINK_KIND_HANDLE;
        link->handle = row.fd;
        // The regular file is open for both reading and writing and is still refused, so access
        // rights alone do not make a handle usable. The pipe ends fail because a single handle has
        // to carry both directions.
        EXPECT_EQ(link_open(link), LinkResult::failed) << row.what;
        EXPECT_EQ(link->open, 0) << row.what;
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    close(directory);
    close(file);
}

// Standard I/O as most BBS software gives it: one pty on stdin and stdout. The real descriptors
// 0 and 1 are swapped for the pty during the test, and the checks made after they are back.
TEST(LinkStdio, PtyOnStandardIoIsRawForTheSessionOnly) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const int saved_in = dup(0), saved_out = dup(1);
    ASSERT_GE(saved_in, 0);
    ASSERT_GE(saved_out, 0);
    // From here until 0 and 1 are restored no assertion may run: GoogleTest prints to standard
    // output, which is now the pty, and a fatal assertion would return with the descriptors still
    // swapped. Results are therefore kept in locals.
    dup2(pty.slave, 0);
    dup2(pty.slave, 1);

    RemoteLink *link = link_create();
    link->kind = LINK_KIND_STDIO;
    const LinkResult result = link_open(link);
    termios during{};
    tcgetattr(0, &during);
    write(pty.master, "q\r\n", 3);
    const std::string got = receive(link, 2);
    // No link_flush follows, yet the master must receive "r\n" later on, so output gathered before
    // link_close may not be dropped by it.
    link_send_buffer(link, "r\n", 2);
    link_close(link);
    termios after{};
    tcgetattr(0, &after);

    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    link_destroy(link);

    ASSERT_EQ(result, LinkResult::ok);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(got, "q\r");
    EXPECT_EQ(read_peer(pty.master), "r\n");
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
}

// Standard I/O over pipes: the end of the input is carrier loss, and so is a reader of the
// output that has gone (the door ignores SIGPIPE, as here).
TEST(LinkStdio, PipesEndOfInputAndGoneReaderAreCarrierLoss) {
    // MSG_NOSIGNAL works for sockets only, so a write to a pipe without a reader raises SIGPIPE.
    // With the signal ignored, the write fails with an error that the link can take as carrier
    // loss.
    signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    const int saved_in = dup(0), saved_out = dup(1);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    // Descriptors 0 and 1 must be the only copies of these two ends. Were another one open,
    // closing the far end would not have the effect that this test looks for.
    close(in_pipe[0]);
    close(out_pipe[1]);

    // The kind is left as link_create sets it, and the link opens on standard I/O.
    RemoteLink *link = link_create();
    const LinkResult result = link_open(link);
    write(in_pipe[1], "z", 1);
    const std::string got = receive(link, 1);
    const bool carrier_while_open = link_carrier(link);
    close(in_pipe[1]);
    // The read comes before the carrier check because the end of the input is found by reading.
    const int after_end = link_get_byte(link, false);
    const bool carrier_after_end = link_carrier(link);
    link_close(link);

    // The same with the output's reader gone.
    ASSERT_EQ(pipe(in_pipe), 0);
    // The writing end of this new pipe stays open until the end of the test, so the input is
    // intact and the loss can come only from the output side.
    dup2(in_pipe[0], 0);
    close(in_pipe[0]);
    close(out_pipe[0]);
    const LinkResult second = link_open(link);
    link_send_buffer(link, "lost", 4);
    // The failed write has to show in the carrier state without an explicit flush in between.
    const bool carrier_no_reader = link_carrier(link);
    link_close(link);

    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(in_pipe[1]);
    link_destroy(link);

    ASSERT_EQ(result, LinkResult::ok);
    EXPECT_EQ(got, "z");
    EXPECT_TRUE(carrier_while_open);
    EXPECT_EQ(after_end, -1);
    EXPECT_FALSE(carrier_after_end);
    ASSERT_EQ(second, LinkResult::ok);
    EXPECT_FALSE(carrier_no_reader);
}

TEST(LinkLine, RawModeClearsEveryTranslation) {
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IXOFF | INLCR | IGNCR | ISTRIP | BRKINT | IMAXBEL | IUTF8;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ECHO | ECHOE | ECHOK | ICANON | ISIG | IEXTEN | ECHOCTL;
    cooked.c_cflag = CS7 | PARENB | CREAD | HUPCL | CLOCAL;
    // raw_mode works on a termios value and touches no terminal, so flags can be combined here
    // that a real line would hardly have together.
    const termios raw = raw_mode(cooked);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_lflag & (ECHO | ECHOE | ECHOK | ICANON | ISIG | IEXTEN), 0u);
    // CS7 with parity becomes CS8 without it; seven data bits would lose the upper half of CP437.
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(raw.c_cflag & CLOCAL) << "the modem-control choice is left as it was";
    EXPECT_TRUE(raw.c_cflag & HUPCL);
    // With VMIN 1 and VTIME 0 a blocking read returns as soon as one byte is there and no timer
    // runs.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(LinkLine, OnlyStandardSpeedsAreProgrammed) {
    // B0 is the answer for a speed that has no constant of its own here. Modem rates such as 14400
    // and 33600 get it, and so does 115201, because the match is exact and nothing is rounded to
    // the nearest speed. In termios B0 means hang up, so it has to be kept apart from a speed to
    // be set.
    const struct {
        uint32_t bps;
        speed_t speed;
    } table[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {9600, B9600},
                 {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
                 {0, B0},         {14400, B0},     {28800, B0},     {33600, B0},
                 {56000, B0},     {115201, B0},    {1, B0}};
    for (const auto &row : table)
        EXPECT_EQ(standard_speed(row.bps), row.speed) << row.bps;
}

} // namespace
