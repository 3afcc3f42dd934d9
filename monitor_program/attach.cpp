// Attaching to a node: its console's screen drawn on this terminal by the door's own ncursesw
// front end (terminal/console_terminal), and this terminal's keys, decoded by that front end
// into PC key codes, sent to the node as keys of its local keyboard. Ctrl-] is kept here: it
// detaches. One loop polls the node's socket and the terminal; nothing is drawn by polling.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

#include "monitor_program/monitor_program.h"
#include "monitor_program/node_socket.h"
#include "terminal/console_terminal.h"

namespace {

constexpr int DETACH_KEY = 0x1D; // Ctrl-]
// Bounds the unsent bytes that typed keys may add to. The attach and detach messages are queued
// without checking it.
constexpr size_t SEND_LIMIT = 64 * 1024;

// Written from a signal handler, so it has the type the language guarantees for that. The handler
// only sets it, and run() reads it at the top of each round.
volatile sig_atomic_t stop_signal = 0;

void note_stop(int) {
    stop_signal = 1;
}

// The reason run() stopped. attach_to_node turns it into the closing message and the exit code.
enum class Ending { detached, session_ended, connection_lost, protocol_error, stopped };

// Runs one attached session over a connection whose hello has already been read. The descriptor,
// reader and terminal are borrowed: attach_to_node closes or deletes them after run() returns.
// Outgoing messages gather in out_ and leave through flush(), while incoming bytes pass through
// receive() into the reader and are applied to screen_ by take_messages().
class Attachment {
  public:
    Attachment(int fd, MonitorReader &reader, ConsoleFrontEnd *terminal)
        : fd_(fd), reader_(reader), terminal_(terminal) {}

    Ending run() {
        std::string attach;
        encode_attach(MONITOR_ATTACH_SHOW_STATUS, attach);
        out_ += attach;
        for (;;) {
            if (stop_signal) return Ending::stopped;
            if (!flush()) return Ending::connection_lost;
            // Comes before the wait because messages already held in the reader would not make
            // poll() report the socket as readable.
            std::optional<Ending> ending = take_messages();
            if (ending) return *ending;
            std::vector<uint16_t> typed;
            bool detach = false;
            // Takes all keys waiting now as one batch. A negative result ends the batch and 0 is
            // skipped. Reading stops at the detach key, and keys typed before it are still queued
            // ahead of the detach message.
            while (!detach && terminal_->key_pending()) {
                int key = terminal_->read_key();
                if (key < 0) break;
                if (key == DETACH_KEY)
                    detach = true;
                else if (key != 0)
                    typed.push_back(static_cast<uint16_t>(key));
            }
            // What was typed together goes in as few messages as it fits; a node that takes no
            // keys for long loses the keys beyond the limit.
            std::string keys;
            encode_keys(typed.data(), static_cast<int>(typed.size()), keys);
            // A batch goes in whole or is dropped whole, so the stream never holds part of a
            // message. With 65,000 bytes pending, a 600-byte batch would make 65,600, above
            // 65,536, and is dropped.
            if (pending() + keys.size() <= SEND_LIMIT) {
                // The sent prefix is removed and sent_ reset together, which leaves pending()
                // unchanged: 100 bytes with 40 sent become 60 with none sent. Doing only one of
                // the two would resend or skip bytes.
                out_.erase(0, sent_);
                sent_ = 0;
                out_ += keys;
            }
            if (detach) {
                std::string message;
                encode_detach(message);
                out_ += message;
                // One attempt without waiting. The result is not needed, as the user has asked to
                // leave and the ending is the same either way.
                flush();
                return Ending::detached;
            }
            if (!flush()) return Ending::connection_lost;

            WaitDescriptors fds;
            terminal_->add_wait_fds(fds);
            // One place more than the terminal can ask for. The socket takes index 0, which the
            // revents test after poll() relies on.
            pollfd polled[WaitDescriptors::MAX + 1];
            int count = 0;
            // POLLOUT is asked for only while bytes are unsent. An idle socket is nearly always
            // writable, so asking each time would make poll() return at once and the loop spin.
            polled[count++] =
                pollfd{fd_, static_cast<short>(POLLIN | (pending() ? POLLOUT : 0)), 0};
            for (int i = 0; i < fds.read_count; ++i)
                polled[count++] = pollfd{fds.read[i], POLLIN, 0};
            // The return value is not needed: revents start at 0, so after a timeout or a signal
            // the loop simply goes round and checks stop_signal and the keys again. Terminal input
            // is also picked up there, through key_pending().
            poll(polled, static_cast<nfds_t>(count), terminal_->key_timeout_ms());
            if (polled[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!receive()) {
                    // What arrived before the close still counts (the ended message).
                    std::optional<Ending> last = take_messages();
                    return last ? *last : Ending::connection_lost;
                }
            }
        }
    }

  private:
    // Unsigned, so sent_ must never pass out_.size().
    size_t pending() const { return out_.size() - sent_; }

    // Sends what the socket takes without blocking. True means either that all was sent or that
    // the socket is full and the rest stays queued behind sent_. False means the connection
    // failed.
    bool flush() {
        while (pending() > 0) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return. Otherwise
            // SIGPIPE would by default kill the process while the front end still holds the
            // terminal.
            ssize_t count = send(fd_, out_.data() + sent_, pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (count <= 0) return false;
            sent_ += static_cast<size_t>(count);
        }
        out_.clear();
        sent_ = 0;
        return true;
    }

    // Reads what the socket has now (at most what the reader holds: a whole largest message
    // always fits once the messages before it are taken); false when the node closed it.
    bool receive() {
        for (;;) {
            // Needed before recv(): a read of length 0 returns 0, which would be taken below for a
            // closed connection.
            if (reader_.space_size() == 0) return true;
            ssize_t count = recv(fd_, reader_.space(), reader_.space_size(), MSG_DONTWAIT);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (count <= 0) return false;
            reader_.commit(static_cast<size_t>(count));
            return true;
        }
    }

    // Applies each complete message in the reader and returns an ending if one of them, or
    // malformed input, finishes the session. No value means carry on. Drawing waits until the
    // reader runs out, so three updates received together cause one show().
    std::optional<Ending> take_messages() {
        MonitorFrame frame;
        for (;;) {
            switch (reader_.next(frame)) {
            case MonitorReader::Result::incomplete:
                if (drawn_due_) {
                    terminal_->show(screen_);
                    drawn_due_ = false;
                }
                return std::nullopt;
            case MonitorReader::Result::malformed:
                return Ending::protocol_error;
            case MonitorReader::Result::message:
                break;
            }
            switch (frame.type) {
            case MONITOR_SCREEN:
                if (!apply_screen(frame, screen_)) return Ending::protocol_error;
                have_screen_ = drawn_due_ = true;
                break;
            case MONITOR_UPDATE:
                // An update changes the screen already held, so one that arrives before any full
                // screen is a protocol error.
                if (!have_screen_ || !apply_update(frame, screen_)) return Ending::protocol_error;
                drawn_due_ = true;
                break;
            case MONITOR_BELL:
                terminal_->beep();
                break;
            case MONITOR_ENDED:
                // Returning here skips the drawing done when the reader runs out, so changes still
                // due are shown first.
                if (drawn_due_) terminal_->show(screen_);
                return Ending::session_ended;
            default:
                return Ending::protocol_error;
            }
        }
    }

    int fd_;
    MonitorReader &reader_;
    ConsoleFrontEnd *terminal_;
    std::string out_;
    // How many bytes at the front of out_ have already gone to the socket.
    size_t sent_ = 0;
    ConsoleScreen screen_;
    bool have_screen_ = false;
    // True while screen_ holds changes not yet passed to show().
    bool drawn_due_ = false;
};

// Whether the node that sent `hello` still answers on its socket with the same process: a node
// that closed this monitor's connection (more keys came at once than it takes) and goes on,
// against one whose session ended or that was killed.
// Only asks: a socket left behind stays for the list to report and remove.
bool node_goes_on(const MonitorSocketDirectory &directory, unsigned node, const MonitorTrust &trust,
                  uint32_t process_id) {
    int fd = -1;
    std::string whose;
    if (connect_to_node(directory, node, trust, &fd, whose, false) != ConnectResult::connected)
        return false;
    MonitorReader reader(MonitorReader::Direction::to_monitor);
    NodeHello again;
    std::string why;
    // The process id is compared because a new session may have taken the same node number: if the
    // first hello gave 4100 and this one gives 4200, the watched node is gone.
    bool same = read_hello(fd, reader, again, why) && again.process_id == process_id;
    close(fd);
    return same;
}

// What stands in for a node that was not reached, the most telling first.
int rank(ConnectResult result) {
    switch (result) {
    case ConnectResult::busy:
        return 7;
    case ConnectResult::other_user:
        return 6;
    case ConnectResult::closed:
        return 5;
    case ConnectResult::failed:
        return 4;
    case ConnectResult::stale_removed:
        return 3;
    case ConnectResult::stale_kept:
        return 2;
    default:
        return 0;
    }
}

} // namespace

int attach_to_node(unsigned node, const char *shown_directory, const MonitorTrust &trust) {
    SocketPlaces places(trust);
    for (const RefusedSocketDirectory &refused : places.refused)
        fprintf(stderr, "JxVMon: %s\n", passed_over(refused).c_str());
    int fd = -1;
    // The directory count stands for "none connected", which also holds when the list is empty.
    // The loop stops as soon as a real index is stored.
    size_t used = places.directories.size();
    ConnectResult missed = ConnectResult::not_running;
    int missed_error = 0;
    std::string closed_owner; // of a directory this user may not look into
    bool foreign = !places.refused.empty();
    for (size_t i = 0; i < places.directories.size() && used == places.directories.size(); ++i) {
        std::string whose;
        ConnectResult result = connect_to_node(places.directories[i], node, trust, &fd, whose);
        if (result == ConnectResult::connected) {
            used = i;
        } else if (result == ConnectResult::foreign) {
            foreign = true;
            fprintf(stderr,
                    "JxVMon: %s, who is neither you, root nor the owner of the data directory: "
                    "not used\n",
                    whose.c_str());
        } else if (rank(result) > rank(missed)) {
            missed = result;
            // Saved before describe_user() is called, since later calls may change errno.
            missed_error = errno;
            uid_t owner = places.directories[i].owner;
            closed_owner = owner == 0 ? "root" : describe_user(owner) + " or root";
        }
    }

    if (used == places.directories.size()) {
        switch (missed) {
        case ConnectResult::not_running:
        case ConnectResult::stale_kept:
            fprintf(stderr, "JxVMon: node %u is not running in %s\n", node, shown_directory);
            break;
        case ConnectResult::stale_removed:
            fprintf(stderr,
                    "JxVMon: node %u is not running in %s; removed the socket it left behind\n",
                    node, shown_directory);
            break;
        case ConnectResult::closed:
            fprintf(stderr,
                    "JxVMon: node %u runs as another user, if it runs at all: only %s may look "
                    "for it\n",
                    node, closed_owner.c_str());
            break;
        case ConnectResult::other_user:
            fprintf(stderr,
                    "JxVMon: node %u runs as another user; only that user or root may watch it\n",
                    node);
            break;
        case ConnectResult::busy:
            fprintf(stderr, "JxVMon: node %u does not answer now\n", node);
            break;
        default:
            fprintf(stderr, "JxVMon: cannot connect to node %u: %s\n", node,
                    strerror(missed_error));
            break;
        }
        // Looked at only when no directory gave a connection. A foreign socket met on the way to a
        // working one is reported but does not change the exit code.
        if (foreign) {
            fprintf(stderr,
                    "JxVMon: what stood in node %u's place belongs to another user; nothing of "
                    "it was shown and nothing was sent to it\n",
                    node);
            return EXIT_FOREIGN_SOCKET;
        }
        return 1;
    }
    const MonitorSocketDirectory &place = places.directories[used];

    MonitorReader reader(MonitorReader::Direction::to_monitor);
    NodeHello hello;
    std::string why;
    if (!read_hello(fd, reader, hello, why)) {
        close(fd);
        fprintf(stderr, "JxVMon: node %u refused the monitor: %s\n", node, why.c_str());
        return 1;
    }
    // Checked before run() queues the attach message, so a node with another protocol version is
    // sent no request in this one.
    if (hello.version != MONITOR_PROTOCOL_VERSION) {
        close(fd);
        fprintf(stderr,
                "JxVMon: node %u speaks monitor protocol %u; this JxVMon speaks %u. Use the "
                "JxVMon that came with the running door.\n",
                node, hello.version, MONITOR_PROTOCOL_VERSION);
        return 1;
    }

    if (!isatty(0) || !isatty(1)) {
        close(fd);
        fprintf(stderr, "JxVMon: attaching to a node needs a terminal\n");
        return 1;
    }

    // Installed before the terminal is opened, so that SIGTERM or SIGHUP ends run() and the
    // cleanup after it still happens, instead of killing the process at once.
    struct sigaction note {};
    note.sa_handler = note_stop;
    sigemptyset(&note.sa_mask);
    sigaction(SIGTERM, &note, nullptr);
    sigaction(SIGHUP, &note, nullptr);

    ConsoleFrontEnd *terminal = console_open_terminal(0, 1);
    if (terminal == nullptr) {
        close(fd);
        fprintf(stderr, "JxVMon: cannot set up this terminal\n");
        return 1;
    }
    Ending ending = Attachment(fd, reader, terminal).run();
    // Done before the messages below, which are plain output and should not be written while the
    // front end holds the terminal.
    delete terminal;
    close(fd);

    switch (ending) {
    case Ending::detached:
        printf("JxVMon: detached from node %u; the node goes on.\n", node);
        return 0;
    case Ending::session_ended:
        printf("JxVMon: the session on node %u has ended.\n", node);
        return 0;
    case Ending::connection_lost:
        // A lost connection alone does not tell whether the node ended, so it is asked again. The
        // same process answering gives exit code 1, anything else counts as a normal end with 0.
        if (node_goes_on(place, node, trust, hello.process_id)) {
            fprintf(stderr,
                    "JxVMon: node %u closed this monitor's connection (more keys came at once "
                    "than it takes); the node goes on.\n",
                    node);
            return 1;
        }
        printf("JxVMon: the connection to node %u was lost; the node has ended.\n", node);
        return 0;
    case Ending::protocol_error:
        fprintf(stderr, "JxVMon: node %u sent what this JxVMon does not understand; detached.\n",
                node);
        return 1;
    case Ending::stopped:
        printf("JxVMon: stopped; detached from node %u.\n", node);
        return 0;
    }
    return 1;
}
