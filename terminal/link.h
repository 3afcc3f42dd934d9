// The remote link: the byte stream between the door and the caller. On Linux it runs over file
// descriptors: a descriptor handed over by the BBS (-HANDLE or DOOR32.SYS), a loopback TCP
// connection (-CONNECT), or standard input and output. The record keeps the settings it is
// opened with; a transport underneath moves the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Moves bytes for a link. The program uses descriptor transports; tests install a fake.
class LinkTransport {
  public:
    virtual ~LinkTransport() = default;
    // Reads what is waiting without blocking: >0 bytes read, 0 nothing waiting, -1 peer gone.
    virtual int read_some(uint8_t *buffer, int capacity) = 0;
    // Writes without blocking: bytes taken, 0 no room now, -1 peer gone.
    virtual int write_some(const uint8_t *bytes, int count) = 0;
    virtual bool carrier() = 0;
    virtual void set_dtr(bool on) = 0;
    virtual int read_fd() = 0;                   // descriptor to poll for input, -1 none
    virtual int write_fd() = 0;                  // descriptor to poll for room, -1 none
    virtual bool input_ready() { return false; } // bytes known to be waiting (fakes)
    // Bytes handed over but not yet taken by the peer (a tty's or socket's output queue).
    virtual size_t pending_output() { return 0; }
    virtual void close() = 0;
};

// How the link reaches the caller (RemoteLink::kind; chosen by the command line or DOOR32.SYS).
enum : uint8_t {
    LINK_KIND_AUTO = 0,   // -HANDLE descriptor, else -CONNECT port, else standard I/O
    LINK_KIND_STDIO = 1,  // standard input and output
    LINK_KIND_HANDLE = 2, // the descriptor in handle
    LINK_KIND_CONNECT = 3 // TCP to 127.0.0.1:connect_port
};

enum class LinkResult { ok, out_of_memory, address_unknown, no_uart, failed, no_method };

// RemoteLink::method once open: the transport in use (start-up copies it to serial_method).
enum : uint16_t {
    LINK_METHOD_STDIO = 1,  // standard input and output
    LINK_METHOD_HANDLE = 2, // a descriptor handed over by the BBS
    LINK_METHOD_CONNECT = 3 // a loopback TCP connection the door made
};

struct RemoteLink {
    uint8_t open;
    uint8_t reserved;
    uint8_t flow_control; // bit 1: RTS/CTS; 0x80 = none chosen (opens with RTS/CTS)
    uint32_t speed;
    uint8_t port_number;
    uint16_t port_address;
    uint8_t irq;
    uint8_t line_control;
    uint16_t receive_buffer_size;
    uint16_t transmit_buffer_size;
    uint8_t fifo_control;
    uint16_t method; // 0 not chosen, 1 FOSSIL, 2 UART only; on Linux the transport in use
    void (*idle_callback)();
    // Whether the door has been asked to end (a signal from the BBS), for the link's own waits
    // that run no idle callback: closing stops handing over its last bytes then. The session
    // installs it; nullptr asks nothing.
    bool (*end_requested)();

    // Linux: how to reach the caller, and the state of the open link.
    uint8_t kind;          // LINK_KIND_*
    int32_t handle;        // descriptor for LINK_KIND_HANDLE
    uint16_t connect_port; // for LINK_KIND_CONNECT
    uint8_t telnet;        // the link is a raw telnet connection: filter IAC, double 0xFF
    uint8_t utf8;          // the caller's terminal speaks UTF-8: glyphs go out in UTF-8
    uint8_t seven_bit;     // the caller takes 7-bit ASCII only: glyphs above 127 go out as
                           // ASCII stand-ins (this wins over utf8)
    uint8_t carrier_lost;  // the peer has gone (end of file, hang-up, reset)
    LinkTransport *transport;
    void *state; // rings and filters, private to the link
};

// A link with the creation values (COM1 at 0x3F8, IRQ 4, 1024-byte rings, flow control 0x80,
// FIFO 0x81, line control 3, standard I/O), or nullptr when memory is short.
RemoteLink *link_create();
// Chooses port number `port` (0 = COM1): sets the port address from the COM1-COM8 table (0,
// unknown, above COM8) and the IRQ (4 for COM1 and COM3, 3 for the others).
void link_select_port(RemoteLink *link, int port);
LinkResult link_open(RemoteLink *link);
void link_close(RemoteLink *link);
void link_destroy(RemoteLink *link);
bool link_carrier(RemoteLink *link);
void link_set_dtr(RemoteLink *link, bool on);
void link_send_byte(RemoteLink *link, uint8_t byte);
void link_send_buffer(RemoteLink *link, const void *bytes, size_t count);
// Returns a byte, or -1 (no data) when not waiting and nothing was received.
int link_get_byte(RemoteLink *link, bool wait);
size_t link_outbound_count(RemoteLink *link);
// Discards what has been received: the receive ring and, a bounded amount, what the transport
// holds. `discarded`, when given, is handed the bytes thrown away (after the telnet and Enter
// filters), so that a decoder further on can keep its place.
void link_clear_inbound(RemoteLink *link,
                        void (*discarded)(const uint8_t *bytes, size_t count) = nullptr);
// Descriptors to wait on (-1 none), and whether received bytes are already waiting. The read
// descriptor is -1 while the receive ring is full or the peer has gone, the write descriptor -1
// while nothing waits in the transmit ring, so that a wait on them never returns at once for
// nothing.
int link_read_fd(RemoteLink *link);
int link_write_fd(RemoteLink *link);
bool link_input_waiting(RemoteLink *link);
// The descriptors the link's transport uses, whatever the state of the rings (-1 none, and
// both -1 when the link is not open): for telling whether the link is a given terminal.
void link_descriptors(RemoteLink *link, int *read_fd, int *write_fd);
// Hands what the transmit ring holds to the transport without waiting. The link also does this
// whenever it is used; a waiter that polls link_write_fd() calls it when the descriptor is ready.
void link_flush(RemoteLink *link);
// The second (clock_seconds) since which output has waited in the transmit ring without the
// transport taking a single byte of it, or -1 when nothing waits. It is only as fresh as the
// last flush: ask after link_carrier or link_flush.
int64_t link_output_waiting_since(RemoteLink *link);
// Treats the caller as gone: what waits to be sent is discarded, the carrier counts as lost,
// and every later send, drain and close returns at once. For a caller who takes no output,
// and for an exit that must not wait for one.
void link_abandon(RemoteLink *link);

// Tests: when set, link_open uses this transport instead of opening descriptors.
void link_use_transport_for_tests(LinkTransport *transport);
