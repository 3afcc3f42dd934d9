// Throughput of the remote link: a 1 MiB burst of output through link_send_buffer over a socket
// pair (3072-byte transmit ring, as a session opens it), beside plain write() calls of the same
// bytes on another socket pair, which is what `cat` does. A reader thread takes the bytes as
// fast as it can. Prints the figures; it asserts nothing.
// Built by hand from bench/:
//   g++ -std=c++17 -O2 -I.. link_throughput.cpp ../terminal/link.cpp ../terminal/link_fd.cpp
//       ../terminal/telnet.cpp ../terminal/enter_filter.cpp ../terminal/clock.cpp
//       ../terminal/lock_wait.cpp
//       ../session/door_control.cpp -lpthread -o link_throughput
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "session/door_control.h"
#include "terminal/link.h"
#include "terminal/utf8.h"

namespace {

constexpr size_t BURST = 1 << 20;

size_t read_all(int fd, size_t expected) {
    char buffer[65536];
    size_t total = 0;
    while (total < expected) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

template <typename Send> double seconds_for(Send send, size_t expected, size_t *received) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
    size_t got = 0;
    std::thread reader([&] { got = read_all(pair[1], expected); });
    const auto start = std::chrono::steady_clock::now();
    send(pair[0]);
    reader.join();
    const auto end = std::chrono::steady_clock::now();
    close(pair[0]);
    close(pair[1]);
    *received = got;
    return std::chrono::duration<double>(end - start).count();
}

} // namespace

int main() {
    // Text with no 0xFF in it, as most of what a door sends; the telnet figure is the cost of
    // looking at every byte.
    const std::string bytes(BURST, 'x');
    size_t plain_received = 0, link_received = 0, telnet_received = 0;
    const double plain = seconds_for(
        [&](int fd) {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n =
                    write(fd, bytes.data() + done, std::min<size_t>(65536, bytes.size() - done));
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        },
        BURST, &plain_received);
    auto through_link = [&](bool telnet, bool utf8 = false, const std::string *text = nullptr) {
        return [&, telnet, utf8, text](int fd) {
            const std::string &bytes_to_send = text != nullptr ? *text : bytes;
            RemoteLink *link = link_create();
            link->kind = LINK_KIND_HANDLE;
            link->handle = fd;
            link->telnet = telnet ? 1 : 0;
            link->utf8 = utf8 ? 1 : 0;
            link->transmit_buffer_size = 3072;
            if (link_open(link) != LinkResult::ok) return;
            // Text comes in pieces of a line or a screen, as the door prints it.
            for (size_t at = 0; at < bytes_to_send.size(); at += 2048)
                link_send_buffer(link, bytes_to_send.data() + at,
                                 std::min<size_t>(2048, bytes_to_send.size() - at));
            link_close(link);
            link_destroy(link);
        };
    };
    const double linked = seconds_for(through_link(false), BURST, &link_received);
    // The telnet link starts with its 12-byte offer (WILL ECHO, SGA, BINARY; DO BINARY).
    const double telnet = seconds_for(through_link(true), BURST + 12, &telnet_received);
    // A UTF-8 caller: ANSI art (colour codes, blanks and CP437 blocks and lines), each glyph sent
    // as its UTF-8 form.
    std::string art;
    while (art.size() < BURST)
        art += "\x1b[0;1;37m\xDC\xDC\xDB\xDB  \x1b[1;30m\xC4\xC4\xC4\xC4 text \xDF\xDF";
    art.resize(BURST);
    Utf8Output translation;
    std::string translated;
    utf8_output(translation, reinterpret_cast<const uint8_t *>(art.data()), art.size(), translated);
    size_t utf8_received = 0;
    const double utf8 =
        seconds_for(through_link(false, true, &art), translated.size(), &utf8_received);
    std::printf("1 MiB burst over a socket pair\n");
    std::printf("  plain write (cat):        %8.2f ms  %zu bytes\n", plain * 1000, plain_received);
    std::printf("  link, 3072-byte ring:     %8.2f ms  %zu bytes  ratio %.2f\n", linked * 1000,
                link_received, plain > 0 ? linked / plain : 0.0);
    std::printf("  link with telnet escape:  %8.2f ms  %zu bytes  ratio %.2f\n", telnet * 1000,
                telnet_received, plain > 0 ? telnet / plain : 0.0);
    std::printf("  link, UTF-8 caller (art): %8.2f ms  %zu bytes  ratio %.2f\n", utf8 * 1000,
                utf8_received, plain > 0 ? utf8 / plain : 0.0);
    return 0;
}
