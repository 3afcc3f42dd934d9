// The remote link's operations over a transport (terminal/link.h). The link owns two rings of
// the configured sizes: received bytes wait in the receive ring until the session takes them,
// bytes to send wait in the transmit ring until the transport takes them. Received bytes pass
// the telnet filter (raw telnet links only) and the Enter filter on the way into the ring; sent
// bytes are turned into UTF-8 for a UTF-8 caller (or into ASCII stand-ins for a caller who takes
// 7-bit text only) and then have 0xFF doubled on a telnet link.
// No more is read from the kernel than the receive ring has room for, so input beyond it stays
// there; output is never dropped while the peer is there, and is discarded, with the carrier
// marked lost, once it has gone or the session has given it up (a caller who takes nothing).
// The descriptor transports are in link_fd.cpp; wait_output_drain is the session's
// (session/link_drain.cpp).
#include "terminal/link.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "terminal/byte_runs.h"
#include "terminal/clock.h"
#include "terminal/cp437.h"
#include "terminal/enter_filter.h"
#include "terminal/link_fd.h"
#include "terminal/telnet.h"
#include "terminal/utf8.h"

namespace {

// Ring sizes used when a link is opened with a size of 0.
constexpr uint16_t DEFAULT_RING_SIZE = 1024;
// How long a sender waits for room before it lets supervision run again.
constexpr int ROOM_WAIT_MS = 250;
// How long closing the link may spend handing the last bytes of the ring to the transport.
constexpr int CLOSE_FLUSH_MS = 2000;
// Reads at most this much at once.
constexpr size_t READ_CHUNK = 4096;
// Clearing the input discards at most this much of what the kernel holds (the peer may go on
// sending faster than it can be read away).
constexpr size_t CLEAR_LIMIT = 65536;

class ByteRing {
  public:
    bool allocate(size_t capacity) {
        try {
            data_.assign(capacity, 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        head_ = count_ = 0;
        return true;
    }
    size_t capacity() const { return data_.size(); }
    size_t count() const { return count_; }
    size_t room() const { return data_.size() - count_; }
    bool empty() const { return count_ == 0; }
    void clear() { head_ = count_ = 0; }

    // Appends up to room() bytes; returns how many were taken. At most two copies: up to the
    // end of the storage, and the rest from its start.
    size_t push(const uint8_t *bytes, size_t n) {
        n = std::min(n, room());
        if (n == 0) return 0;
        const size_t tail = (head_ + count_) % data_.size();
        const size_t first = std::min(n, data_.size() - tail);
        memcpy(data_.data() + tail, bytes, first);
        if (n > first) memcpy(data_.data(), bytes + first, n - first);
        count_ += n;
        return n;
    }
    int pop() {
        if (count_ == 0) return -1;
        const uint8_t byte = data_[head_];
        drop(1);
        return byte;
    }
    // The oldest bytes that lie in one piece.
    const uint8_t *front(size_t *n) const {
        *n = std::min(count_, data_.size() - head_);
        return data_.data() + head_;
    }
    void drop(size_t n) {
        n = std::min(n, count_);
        head_ = (head_ + n) % data_.size();
        count_ -= n;
        if (count_ == 0) head_ = 0;
    }

  private:
    std::vector<uint8_t> data_;
    size_t head_ = 0;
    size_t count_ = 0;
};

struct LinkState {
    ByteRing receive;
    ByteRing transmit;
    TelnetFilter telnet;
    EnterFilter enter;
    Utf8Output utf8; // the translation of what is sent, when the caller speaks UTF-8
    // Answers to the client's telnet negotiation that arrived while escaped output was being
    // sent: they wait for its end, so that they never land between the two bytes of an IAC IAC.
    std::string telnet_answers;
    int sending_escaped = 0; // link_send_buffer calls under way (supervision may nest one)
    std::unique_ptr<FdTransport> owned; // the descriptor transport, when not a test's
    // Since when (clock_seconds) output has waited in the transmit ring with no byte of it
    // taken; -1 while the ring is empty.
    int64_t waiting_since = -1;
};

LinkTransport *test_transport = nullptr;

LinkState *state_of(RemoteLink *link) {
    return link != nullptr && link->open && link->transport != nullptr
               ? static_cast<LinkState *>(link->state)
               : nullptr;
}

// The peer has gone: what waits to be sent can never arrive.
void mark_carrier_lost(RemoteLink *link, LinkState *state) {
    link->carrier_lost = 1;
    state->transmit.clear();
    state->waiting_since = -1;
}

// Puts bytes into the transmit ring; the wait for the caller starts when the ring stops
// being empty.
size_t queue_transmit(LinkState *state, const uint8_t *bytes, size_t count) {
    const bool was_empty = state->transmit.empty();
    const size_t queued = state->transmit.push(bytes, count);
    if (was_empty && queued > 0) state->waiting_since = clock_seconds();
    return queued;
}

// Hands the transmit ring to the transport until it takes no more.
void flush_transmit(RemoteLink *link, LinkState *state) {
    while (!state->transmit.empty() && !link->carrier_lost) {
        size_t n = 0;
        const uint8_t *bytes = state->transmit.front(&n);
        const int taken = link->transport->write_some(bytes, static_cast<int>(n));
        if (taken < 0) {
            mark_carrier_lost(link, state);
        } else if (taken == 0) {
            break;
        } else {
            state->transmit.drop(static_cast<size_t>(taken));
            state->waiting_since = state->transmit.empty() ? -1 : clock_seconds();
        }
    }
}

// The one place where output waits for room: until the transport can take more or a quarter
// of a second has passed, then the idle callback (session supervision) runs. Supervision is
// what ends a wait for a caller who takes nothing: it checks the signals, the carrier, the time
// limit and inactivity, and gives the link up (link_abandon) when the caller has taken no
// output for too long, which makes the sender return.
void wait_for_room(RemoteLink *link) {
    const int fd = link->transport->write_fd();
    clock_source().wait(ROOM_WAIT_MS, nullptr, 0, &fd, fd >= 0 ? 1 : 0);
    if (link->idle_callback != nullptr) link->idle_callback();
}

void send_raw(RemoteLink *link, const uint8_t *bytes, size_t count);

void send_telnet_answers(RemoteLink *link, LinkState *state) {
    if (state->telnet_answers.empty()) return;
    const std::string answers = std::move(state->telnet_answers);
    state->telnet_answers.clear();
    send_raw(link, reinterpret_cast<const uint8_t *>(answers.data()), answers.size());
}

// Removes the telnet commands from received bytes in place and sends the answers to the
// client's negotiation.
size_t telnet_filter(RemoteLink *link, LinkState *state, uint8_t *bytes, size_t count) {
    count = telnet_receive(state->telnet, bytes, count, bytes, &state->telnet_answers);
    if (state->sending_escaped == 0) send_telnet_answers(link, state);
    return count;
}

// Reads what is waiting, as much as the receive ring has room for, through the filters.
void fill_receive(RemoteLink *link, LinkState *state) {
    if (link->carrier_lost) return;
    uint8_t buffer[READ_CHUNK];
    const size_t room = std::min(state->receive.room(), sizeof buffer);
    if (room == 0) return;
    const int n = link->transport->read_some(buffer, static_cast<int>(room));
    if (n < 0) {
        mark_carrier_lost(link, state);
        return;
    }
    size_t count = static_cast<size_t>(n);
    if (link->telnet) count = telnet_filter(link, state, buffer, count);
    count = enter_filter(state->enter, buffer, count, buffer);
    state->receive.push(buffer, count);
}

// Puts bytes (already escaped for telnet) into the transmit ring, waiting for room while the
// caller is there; returns at once once the carrier is lost or the link was given up. The ring
// gathers what the door prints: it goes to the transport when the ring is full, and before
// every wait (the link's own waits flush it, and so does the wait for events), so a screen
// leaves in one write instead of one for every piece printed. When the ring has been emptied
// and what is left would fill it anyway, it is handed over directly, without the copy.
void send_raw(RemoteLink *link, const uint8_t *bytes, size_t count) {
    while (count > 0) {
        LinkState *state = state_of(link);
        if (state == nullptr || link->carrier_lost) return;
        const size_t queued = queue_transmit(state, bytes, count);
        bytes += queued;
        count -= queued;
        if (count == 0) return;
        flush_transmit(link, state);
        if (link->carrier_lost) return;
        if (state->transmit.empty() && count >= state->transmit.capacity()) {
            const int taken = link->transport->write_some(
                bytes, static_cast<int>(std::min<size_t>(count, 65536)));
            if (taken < 0) {
                mark_carrier_lost(link, state);
                return;
            }
            bytes += taken;
            count -= static_cast<size_t>(taken);
            if (taken > 0) continue;
        }
        if (state->transmit.room() == 0) wait_for_room(link);
    }
}

// Telnet escaping, in pieces of 2 KiB: fewer hand-overs to the ring than line-sized pieces. A
// function of its own, so that a link without telnet never has the buffer on its stack.
__attribute__((noinline)) void send_escaped(RemoteLink *link, const uint8_t *data, size_t count) {
    uint8_t escaped[4096];
    LinkState *state = state_of(link);
    ++state->sending_escaped;
    while (count > 0) {
        const size_t piece = std::min(count, sizeof escaped / 2);
        send_raw(link, escaped, telnet_escape(data, piece, escaped));
        data += piece;
        count -= piece;
    }
    if ((state = state_of(link)) != nullptr) {
        if (--state->sending_escaped == 0) send_telnet_answers(link, state);
    }
}

} // namespace

RemoteLink *link_create() {
    RemoteLink *link = new (std::nothrow) RemoteLink{};
    if (link == nullptr) return nullptr;
    link->flow_control = 0x80;
    link->speed = 0;
    link_select_port(link, 0);
    link->line_control = 3;
    link->receive_buffer_size = 1024;
    link->transmit_buffer_size = 1024;
    link->fifo_control = 0x81;
    link->method = 0;
    link->idle_callback = nullptr;
    link->end_requested = nullptr;
    link->kind = LINK_KIND_AUTO;
    link->handle = -1;
    link->connect_port = 0;
    return link;
}

void link_select_port(RemoteLink *link, int port) {
    static const uint16_t addresses[8] = {0x3F8,  0x2F8,  0x3E8,  0x2E8,
                                          0x4220, 0x4228, 0x5220, 0x5228};
    if (link == nullptr) return;
    link->port_number = static_cast<uint8_t>(port);
    link->port_address = port >= 0 && port < 8 ? addresses[port] : 0;
    link->irq = port == 0 || port == 2 ? 4 : 3;
}

void link_use_transport_for_tests(LinkTransport *transport) {
    test_transport = transport;
}

LinkResult link_open(RemoteLink *link) {
    if (link == nullptr) return LinkResult::failed;
    if (link->open) return LinkResult::ok;

    std::unique_ptr<LinkState> state(new (std::nothrow) LinkState);
    if (!state) return LinkResult::out_of_memory;
    if (!state->receive.allocate(link->receive_buffer_size ? link->receive_buffer_size
                                                           : DEFAULT_RING_SIZE) ||
        !state->transmit.allocate(link->transmit_buffer_size ? link->transmit_buffer_size
                                                             : DEFAULT_RING_SIZE))
        return LinkResult::out_of_memory;

    // Which way to the caller: a handed-over descriptor, else a loopback port, else standard
    // I/O. A handle below 0 stands for standard I/O, as BBS software writes it.
    uint8_t kind = link->kind;
    if (kind == LINK_KIND_AUTO)
        kind = link->handle >= 0         ? LINK_KIND_HANDLE
               : link->connect_port != 0 ? LINK_KIND_CONNECT
                                         : LINK_KIND_STDIO;
    if (kind == LINK_KIND_HANDLE && link->handle < 0) kind = LINK_KIND_STDIO;

    LinkTransport *transport = test_transport;
    if (transport == nullptr) {
        LineSettings settings;
        settings.speed = link->speed;
        settings.rts_cts = (link->flow_control & 0x80) != 0 || (link->flow_control & 0x02) != 0;
        LinkResult result;
        switch (kind) {
        case LINK_KIND_HANDLE:
            result =
                FdTransport::attach(link->handle, link->handle, false, settings, &state->owned);
            break;
        case LINK_KIND_CONNECT:
            result = FdTransport::connect_loopback(link->connect_port, settings, &state->owned);
            break;
        default:
            result = FdTransport::attach(0, 1, false, settings, &state->owned);
            break;
        }
        if (result != LinkResult::ok) return result;
        transport = state->owned.get();
    }

    link->method = kind == LINK_KIND_HANDLE    ? LINK_METHOD_HANDLE
                   : kind == LINK_KIND_CONNECT ? LINK_METHOD_CONNECT
                                               : LINK_METHOD_STDIO;
    link->transport = transport;
    link->state = state.release();
    link->carrier_lost = 0;
    link->open = 1;
    if (link->telnet) {
        const std::string offer = telnet_open(static_cast<LinkState *>(link->state)->telnet);
        send_raw(link, reinterpret_cast<const uint8_t *>(offer.data()), offer.size());
    }
    return LinkResult::ok;
}

void link_close(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state == nullptr) return;
    // The last bytes of the ring still go out if the peer takes them soon, unless the door has
    // been asked to end meanwhile: then a slow caller must not hold it up.
    Timer limit;
    limit.start(CLOSE_FLUSH_MS);
    for (;;) {
        flush_transmit(link, state);
        if (state->transmit.empty() || link->carrier_lost || limit.expired()) break;
        if (link->end_requested != nullptr && link->end_requested()) break;
        const int fd = link->transport->write_fd();
        clock_source().wait(static_cast<int>(std::min<int64_t>(limit.remaining_ms(), 100)), nullptr,
                            0, &fd, fd >= 0 ? 1 : 0);
    }
    link->transport->close();
    delete state;
    link->state = nullptr;
    link->transport = nullptr;
    link->open = 0;
}

void link_destroy(RemoteLink *link) {
    if (link == nullptr) return;
    link_close(link);
    delete link;
}

bool link_carrier(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state == nullptr) return false;
    flush_transmit(link, state);
    return !link->carrier_lost && link->transport->carrier();
}

void link_set_dtr(RemoteLink *link, bool on) {
    LinkState *state = state_of(link);
    if (state == nullptr) return;
    // What was printed before the hang-up goes to the transport before the line drops.
    if (!on) flush_transmit(link, state);
    link->transport->set_dtr(on);
}

void link_send_byte(RemoteLink *link, uint8_t byte) {
    link_send_buffer(link, &byte, 1);
}

void link_send_buffer(RemoteLink *link, const void *bytes, size_t count) {
    if (state_of(link) == nullptr || bytes == nullptr) return;
    const uint8_t *data = static_cast<const uint8_t *>(bytes);
    std::string translated;
    if (link->seven_bit) { // ASCII stand-ins first, one for one, then the telnet layer
        // Text with a byte from 128 up is copied whole and only those bytes are replaced; text
        // without one goes as it is.
        size_t i = plain_run_length(data, count, 0x80);
        if (i < count) {
            translated.assign(reinterpret_cast<const char *>(data), count);
            for (; i < count; i += 1 + plain_run_length(data + i + 1, count - i - 1, 0x80))
                translated[i] = static_cast<char>(cp437_ascii_stand_in(data[i]));
            data = reinterpret_cast<const uint8_t *>(translated.data());
        }
    } else if (link->utf8) { // CP437 glyphs in UTF-8 first, then the telnet layer
        // Plain ASCII text, most of what a door prints, reads the same in UTF-8: it goes as it is.
        Utf8Output &translation = state_of(link)->utf8;
        if (!utf8_output_unchanged(translation, data, count)) {
            utf8_output(translation, data, count, translated);
            data = reinterpret_cast<const uint8_t *>(translated.data());
            count = translated.size();
        }
    }
    if (link->telnet)
        send_escaped(link, data, count);
    else
        send_raw(link, data, count);
}

int link_get_byte(RemoteLink *link, bool wait) {
    for (;;) {
        LinkState *state = state_of(link);
        if (state == nullptr) return -1;
        flush_transmit(link, state);
        if (state->receive.empty()) fill_receive(link, state);
        if (!state->receive.empty()) return state->receive.pop();
        if (!wait) return -1;
        if (link->carrier_lost) {
            // Nothing can come any more: let supervision see it, and do not wait for ever.
            if (link->idle_callback != nullptr) link->idle_callback();
            return -1;
        }
        const int fd = link->transport->read_fd();
        clock_source().wait(ROOM_WAIT_MS, &fd, fd >= 0 ? 1 : 0, nullptr, 0);
        if (link->idle_callback != nullptr) link->idle_callback();
    }
}

size_t link_outbound_count(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state == nullptr) return 0;
    flush_transmit(link, state);
    if (link->carrier_lost) return 0;
    return state->transmit.count() + link->transport->pending_output();
}

void link_clear_inbound(RemoteLink *link, void (*discarded)(const uint8_t *bytes, size_t count)) {
    LinkState *state = state_of(link);
    if (state == nullptr) return;
    while (discarded != nullptr && !state->receive.empty()) {
        size_t n = 0;
        const uint8_t *bytes = state->receive.front(&n);
        discarded(bytes, n);
        state->receive.drop(n);
    }
    state->receive.clear();
    // What the kernel holds was received too: read it away, a bounded amount, through the
    // filters, so that a telnet command or an Enter split across the cut stays whole.
    uint8_t buffer[READ_CHUNK];
    for (size_t total = 0; total < CLEAR_LIMIT && !link->carrier_lost;) {
        const int n = link->transport->read_some(buffer, sizeof buffer);
        if (n < 0) mark_carrier_lost(link, state);
        if (n <= 0) break;
        size_t count = static_cast<size_t>(n);
        if (link->telnet) count = telnet_filter(link, state, buffer, count);
        count = enter_filter(state->enter, buffer, count, buffer);
        if (discarded != nullptr && count > 0) discarded(buffer, count);
        total += static_cast<size_t>(n);
    }
}

int link_read_fd(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state == nullptr || link->carrier_lost || state->receive.room() == 0) return -1;
    return link->transport->read_fd();
}

int link_write_fd(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state == nullptr || link->carrier_lost || state->transmit.empty()) return -1;
    return link->transport->write_fd();
}

bool link_input_waiting(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state == nullptr) return false;
    return !state->receive.empty() || (!link->carrier_lost && link->transport->input_ready());
}

void link_descriptors(RemoteLink *link, int *read_fd, int *write_fd) {
    const bool open = state_of(link) != nullptr;
    if (read_fd != nullptr) *read_fd = open ? link->transport->read_fd() : -1;
    if (write_fd != nullptr) *write_fd = open ? link->transport->write_fd() : -1;
}

void link_flush(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state != nullptr) flush_transmit(link, state);
}

int64_t link_output_waiting_since(RemoteLink *link) {
    LinkState *state = state_of(link);
    return state != nullptr && !link->carrier_lost ? state->waiting_since : -1;
}

void link_abandon(RemoteLink *link) {
    LinkState *state = state_of(link);
    if (state != nullptr) mark_carrier_lost(link, state);
}
