// The node's attached monitors sit beside the console's own front end in a fan-out front end.
// The screen it is shown goes to the terminal (when there is one) and, as updates, to every
// attached monitor; a beep rings everywhere; keys come from the terminal and from the monitors.
// The monitors' descriptors join the wait's poll() through add_wait_fds, so nobody watching
// costs nothing but one listening descriptor in that poll.
//
// Nothing here ever blocks or waits for a monitor. Each monitor has a bounded send buffer;
// when it does not read and the buffer would overflow, its updates are dropped and it gets a
// fresh full screen once the buffer has drained. A monitor that sends a malformed message,
// or more keys than the queue holds, is closed; the session goes on.
#include "session/monitor_fan_out.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "session/door_control.h"
#include "terminal/console.h"
#include "terminal/monitor_protocol.h"
#include "terminal/monitor_socket_directory.h"

namespace {

constexpr int MAX_MONITORS = 4;
constexpr size_t SEND_BUFFER_LIMIT = 64 * 1024;
// Keys of one monitor that the node has not taken yet; more and the monitor is closed and its
// keys are dropped, so a flood never reaches the session.
constexpr size_t KEYS_PER_MONITOR = 1024;

struct Monitor {
    int fd = -1;
    unsigned serial = 0; // tells its keys in the queue from the others'
    size_t keys_queued = 0;
    MonitorReader reader{MonitorReader::Direction::to_node};
    std::string out; // bytes not yet sent, from out_sent on
    size_t out_sent = 0;
    bool attached = false;
    bool behind = false; // updates were dropped: a full screen is due once `out` has drained
    bool bell_due = false;
    bool closed = false;

    size_t pending() const { return out.size() - out_sent; }
};

NodeHello node_hello() {
    const DoorControl &d = door_control;
    NodeHello hello;
    hello.node = d.node;
    hello.process_id = static_cast<uint32_t>(getpid());
    hello.minutes_left = d.user_time_left;
    hello.wants_chat = d.user_wants_chat != 0;
    hello.in_chat = d.chat_active != 0;
    hello.status_page = d.status_page;
    const char *name = caller_name();
    hello.name.assign(name, strnlen(name, sizeof d.user_name));
    hello.location.assign(d.user_location, strnlen(d.user_location, sizeof d.user_location));
    return hello;
}

bool peer_allowed(int fd) {
    long user = socket_peer_user(fd);
    return user >= 0 && (static_cast<uid_t>(user) == geteuid() || user == 0);
}

class FanOut final : public MonitorFanOut {
  public:
    FanOut(ConsoleFrontEnd *primary, int listen_fd) : primary_(primary), listen_fd_(listen_fd) {}
    ~FanOut() override {
        for (auto &monitor : monitors_)
            close_monitor(*monitor);
        if (listen_fd_ >= 0) close(listen_fd_);
    }

    ConsoleFrontEnd *primary() const override { return primary_; }

    void show(const ConsoleScreen &screen) override {
        if (primary_ != nullptr) primary_->show(screen);
        if (!any_attached()) return;
        std::string update;
        if (!encode_update(published(), screen, update)) return;
        *published_ = screen;
        for (auto &monitor : monitors_)
            if (monitor->attached) queue(*monitor, update);
        send_all();
    }

    bool key_pending() override {
        service();
        if (primary_ != nullptr && primary_->key_pending()) return true;
        return !keys_.empty();
    }

    int read_key() override {
        if (primary_ != nullptr && primary_->key_pending()) return primary_->read_key();
        if (keys_.empty()) return -1;
        QueuedKey key = keys_.front();
        keys_.pop_front();
        for (auto &monitor : monitors_)
            if (monitor->serial == key.monitor && monitor->keys_queued > 0) --monitor->keys_queued;
        return key.code;
    }

    int key_fd() override { return primary_ != nullptr ? primary_->key_fd() : -1; }
    int key_timeout_ms() override { return primary_ != nullptr ? primary_->key_timeout_ms() : -1; }

    void add_wait_fds(WaitDescriptors &fds) override {
        if (primary_ != nullptr) primary_->add_wait_fds(fds);
        fds.add_read(listen_fd_);
        for (auto &monitor : monitors_) {
            fds.add_read(monitor->fd);
            if (monitor->pending() > 0) fds.add_write(monitor->fd);
        }
    }

    void beep() override {
        if (primary_ != nullptr) primary_->beep();
        std::string bell;
        encode_bell(bell);
        for (auto &monitor : monitors_)
            if (monitor->attached) {
                if (monitor->behind)
                    monitor->bell_due = true;
                else
                    queue(*monitor, bell);
            }
        send_all();
    }

    void suspend() override {
        if (primary_ != nullptr) primary_->suspend();
    }
    void resume() override {
        if (primary_ != nullptr) primary_->resume();
    }
    int terminal_fd() override { return primary_ != nullptr ? primary_->terminal_fd() : -1; }
    int terminal_out_fd() override {
        return primary_ != nullptr ? primary_->terminal_out_fd() : -1;
    }

    // The session has ended: each monitor is told so, as far as its buffer takes it now.
    void end_session() override {
        std::string ended;
        encode_ended(ended);
        for (auto &monitor : monitors_) {
            // One short message past the limit; a monitor that does not read finds the
            // connection closed instead.
            monitor->behind = false;
            monitor->out += ended;
            send(*monitor);
            close_monitor(*monitor);
        }
        monitors_.clear();
    }

  private:
    bool any_attached() const {
        for (auto &monitor : monitors_)
            if (monitor->attached) return true;
        return false;
    }

    void service() {
        // One poll, on the stack: this runs at every supervision run, watched or not.
        pollfd fds[1 + MAX_MONITORS];
        nfds_t count = 0;
        fds[count++] = pollfd{listen_fd_, POLLIN, 0};
        for (auto &monitor : monitors_)
            fds[count++] = pollfd{
                monitor->fd, static_cast<short>(POLLIN | (monitor->pending() ? POLLOUT : 0)), 0};
        if (poll(fds, count, 0) <= 0) return;
        for (nfds_t i = 1; i < count; ++i) {
            Monitor &monitor = *monitors_[i - 1];
            if (fds[i].revents & POLLOUT) send(monitor);
            if (!monitor.closed && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                receive(monitor);
        }
        if (fds[0].revents & POLLIN) accept_monitors();
        remove_closed();
    }

    void accept_monitors() {
        for (;;) {
            int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (!peer_allowed(fd) || monitors_.size() >= static_cast<size_t>(MAX_MONITORS)) {
                close(fd);
                continue;
            }
            auto monitor = std::make_unique<Monitor>();
            monitor->fd = fd;
            monitor->serial = next_serial_++;
            encode_hello(node_hello(), monitor->out);
            send(*monitor);
            monitors_.push_back(std::move(monitor));
        }
    }

    void receive(Monitor &monitor) {
        for (;;) {
            if (monitor.reader.space_size() == 0) break;
            ssize_t count =
                recv(monitor.fd, monitor.reader.space(), monitor.reader.space_size(), MSG_DONTWAIT);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (count <= 0) {
                close_monitor(monitor);
                return;
            }
            monitor.reader.commit(static_cast<size_t>(count));
            if (!take_messages(monitor)) {
                close_monitor(monitor);
                return;
            }
        }
    }

    // Handles every whole message that has arrived; false when the monitor is to be closed.
    bool take_messages(Monitor &monitor) {
        MonitorFrame frame;
        for (;;) {
            switch (monitor.reader.next(frame)) {
            case MonitorReader::Result::incomplete:
                return true;
            case MonitorReader::Result::malformed:
                return false;
            case MonitorReader::Result::message:
                break;
            }
            if (frame.type == MONITOR_DETACH) return false;
            if (frame.type == MONITOR_ATTACH) {
                uint8_t version = 0, flags = 0;
                if (!decode_attach(frame, version, flags) || version != MONITOR_PROTOCOL_VERSION ||
                    monitor.attached)
                    return false;
                attach(monitor, flags);
            } else if (frame.type == MONITOR_KEYS) {
                uint16_t keys[MONITOR_MAX_KEYS];
                int count = 0;
                if (!monitor.attached || !decode_keys(frame, keys, count)) return false;
                for (int i = 0; i < count; ++i) {
                    // The shell would run on a terminal the monitor does not have.
                    if (keys[i] == door_control.key_shell) continue;
                    if (!queue_key(monitor, keys[i])) {
                        drop_keys_of(monitor);
                        return false;
                    }
                }
            } else {
                return false;
            }
        }
    }

    void attach(Monitor &monitor, uint8_t flags) {
        // Monitors already attached have been sent everything up to published_; a newcomer
        // starts from there too, and the next show brings all of them up to date.
        if (!any_attached()) published() = console_screen();
        monitor.attached = true;
        encode_screen(published(), monitor.out);
        send(monitor);
        if ((flags & MONITOR_ATTACH_SHOW_STATUS) && door_control.status_page == 8 &&
            door_control.status_keys[0] != 0)
            queue_key(monitor, door_control.status_keys[0]);
    }

    bool queue_key(Monitor &monitor, uint16_t key) {
        if (monitor.keys_queued >= KEYS_PER_MONITOR) return false;
        ++monitor.keys_queued;
        keys_.push_back(QueuedKey{key, monitor.serial});
        return true;
    }

    void drop_keys_of(Monitor &monitor) {
        for (size_t i = 0; i < keys_.size();)
            if (keys_[i].monitor == monitor.serial)
                keys_.erase(keys_.begin() + static_cast<long>(i));
            else
                ++i;
        monitor.keys_queued = 0;
    }

    void queue(Monitor &monitor, const std::string &message) {
        if (monitor.closed || monitor.behind) return;
        if (monitor.pending() + message.size() > SEND_BUFFER_LIMIT) {
            monitor.behind = true;
            return;
        }
        // What was sent goes, so a monitor that always reads a little keeps a bounded buffer.
        if (monitor.out_sent > 0) {
            monitor.out.erase(0, monitor.out_sent);
            monitor.out_sent = 0;
        }
        monitor.out += message;
    }

    void send_all() {
        for (auto &monitor : monitors_)
            if (monitor->pending() > 0 || monitor->behind) send(*monitor);
        remove_closed();
    }

    // Sends what the socket takes now; a monitor that has drained after falling behind gets
    // the current screen.
    void send(Monitor &monitor) {
        while (!monitor.closed) {
            while (monitor.pending() > 0) {
                ssize_t count = ::send(monitor.fd, monitor.out.data() + monitor.out_sent,
                                       monitor.pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (count < 0 && errno == EINTR) continue;
                if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                if (count <= 0) {
                    close_monitor(monitor);
                    return;
                }
                monitor.out_sent += static_cast<size_t>(count);
            }
            monitor.out.clear();
            monitor.out_sent = 0;
            if (!monitor.behind) return;
            monitor.behind = false;
            encode_screen(published(), monitor.out);
            if (monitor.bell_due) encode_bell(monitor.out);
            monitor.bell_due = false;
        }
    }

    void close_monitor(Monitor &monitor) {
        if (monitor.closed) return;
        monitor.closed = true;
        close(monitor.fd);
        monitor.fd = -1;
    }

    void remove_closed() {
        for (size_t i = 0; i < monitors_.size();)
            if (monitors_[i]->closed)
                monitors_.erase(monitors_.begin() + static_cast<long>(i));
            else
                ++i;
    }

    ConsoleFrontEnd *primary_;
    int listen_fd_;
    std::vector<std::unique_ptr<Monitor>> monitors_;
    struct QueuedKey {
        uint16_t code;
        unsigned monitor;
    };
    std::deque<QueuedKey> keys_;
    unsigned next_serial_ = 1;
    // The screen the attached monitors have been sent; made when the first one attaches, so a
    // node nobody watches keeps no copy of its screen.
    std::unique_ptr<ConsoleScreen> published_;
    ConsoleScreen &published() {
        if (published_ == nullptr) published_ = std::make_unique<ConsoleScreen>(console_screen());
        return *published_;
    }
};

} // namespace

MonitorFanOut *MonitorFanOut::create(ConsoleFrontEnd *primary, int listen_fd) {
    return new FanOut(primary, listen_fd);
}
