// The sysop monitor protocol: the messages a running node and a monitor (JxVMon) exchange over
// the node's private Unix-domain socket. Pure encoding and decoding, no I/O.
//
// Every message is a 4-byte header (type, a zero byte, payload length as 16-bit little-endian)
// and its payload. The node speaks first: a hello with the protocol magic and version and what
// the node list shows. A monitor that wants the screen answers with attach; from then on the
// node sends a full screen, then updates as the console changes, a bell for every beep, and
// ended when the session is over. The monitor sends keys as 16-bit PC key codes and detach.
// A reader accepts only the message types of its direction and payloads within their limits;
// anything else is malformed, and the connection that sent it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/console.h"

constexpr uint8_t MONITOR_PROTOCOL_VERSION = 1;
constexpr char MONITOR_MAGIC[4] = {'J', 'X', 'V', 'M'};
constexpr size_t MONITOR_HEADER_SIZE = 4;

enum MonitorMessageType : uint8_t {
    // node to monitor
    MONITOR_HELLO = 0x01,
    MONITOR_SCREEN = 0x02,
    MONITOR_UPDATE = 0x03,
    MONITOR_BELL = 0x04,
    MONITOR_ENDED = 0x05,
    // monitor to node
    MONITOR_ATTACH = 0x81,
    MONITOR_KEYS = 0x82,
    MONITOR_DETACH = 0x83,
};

// Attach flag: switch the node's status line on (page 0) when it shows none.
constexpr uint8_t MONITOR_ATTACH_SHOW_STATUS = 0x01;

constexpr int MONITOR_MAX_KEYS = 64; // key codes in one keys message
constexpr size_t MONITOR_SCREEN_PAYLOAD = 3 + SCREEN_ROWS * SCREEN_COLUMNS * 2;
// The largest payload a monitor accepts (a screen, or an update that changes every row) and
// the largest a node accepts (a keys message).
constexpr size_t MONITOR_MAX_PAYLOAD_TO_MONITOR = 3 + SCREEN_ROWS * (3 + SCREEN_COLUMNS * 2);
constexpr size_t MONITOR_MAX_PAYLOAD_TO_NODE = MONITOR_MAX_KEYS * 2;

// What the node tells every monitor first.
struct NodeHello {
    uint8_t version = MONITOR_PROTOCOL_VERSION;
    uint16_t node = 0;
    uint32_t process_id = 0;
    int16_t minutes_left = 0;
    bool wants_chat = false; // the caller has paged and no chat has begun since
    bool in_chat = false;
    uint8_t status_page = 8;
    std::string name;     // CP437 bytes, up to 35
    std::string location; // CP437 bytes, up to 25
};

// Encoders append one whole message to `out`.
void encode_hello(const NodeHello &hello, std::string &out);
void encode_screen(const ConsoleScreen &screen, std::string &out);
// The cells that differ between the two screens as runs, one per changed row, and the cursor.
// Returns false (and appends nothing) when the screens are equal.
bool encode_update(const ConsoleScreen &before, const ConsoleScreen &after, std::string &out);
void encode_bell(std::string &out);
void encode_ended(std::string &out);
void encode_attach(uint8_t flags, std::string &out);
void encode_keys(const uint16_t *keys, int count, std::string &out);
void encode_detach(std::string &out);

// One message as the reader found it; the payload points into the reader's buffer and stays
// valid until the next call of the reader.
struct MonitorFrame {
    uint8_t type = 0;
    const uint8_t *payload = nullptr;
    size_t length = 0;
};

// Gathers bytes of one direction into whole messages, in a buffer of fixed size (one largest
// message). Bytes are written into space() and counted with commit().
class MonitorReader {
  public:
    enum class Direction { to_monitor, to_node };
    enum class Result { message, incomplete, malformed };

    explicit MonitorReader(Direction direction);
    uint8_t *space() { return buffer_.data() + used_; }
    size_t space_size() const { return buffer_.size() - used_; }
    void commit(size_t count) { used_ += count; }
    // The next whole message, if one has arrived. After malformed the reader stays malformed.
    Result next(MonitorFrame &frame);

  private:
    Direction direction_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    size_t taken_ = 0; // bytes of the message handed out by the last next()
    bool malformed_ = false;
};

// Payload decoders; false when the payload does not have the message's form.
bool decode_hello(const MonitorFrame &frame, NodeHello &hello);
bool apply_screen(const MonitorFrame &frame, ConsoleScreen &screen);
bool apply_update(const MonitorFrame &frame, ConsoleScreen &screen);
bool decode_attach(const MonitorFrame &frame, uint8_t &version, uint8_t &flags);
// Keys: one to 64 codes, none of them 0.
bool decode_keys(const MonitorFrame &frame, uint16_t *keys, int &count);

// The socket of a node in its data directory, and the node a directory entry names (-1 when
// the name is no node socket's).
std::string monitor_socket_name(unsigned node);
int monitor_socket_node(const char *name);
