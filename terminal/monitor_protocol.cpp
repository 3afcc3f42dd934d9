// The sysop monitor protocol's messages, encoded and decoded byte by byte (little-endian, no
// struct layout). Payloads:
//   hello   "JXVM", version, node (16), process id (32), minutes left (16, signed), flags
//           (1 wants chat, 2 in chat), status page, name length and bytes, location length
//           and bytes
//   screen  cursor column, cursor row (1-based, screen coordinates), caret shown (0/1), then
//           25 rows of 80 cells, character and attribute
//   update  cursor column, row and caret as in screen, then runs: row, first column, count,
//           count cells
//   attach  version, flags
//   keys    up to 64 key codes (16 bits each)
//   bell, ended, detach: empty
#include "terminal/monitor_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The bits are ORed into one flags byte by encode_hello and tested one by one by decode_hello, so
// each flag needs a bit of its own. Bits without a name here are ignored on decoding.
constexpr uint8_t HELLO_WANTS_CHAT = 0x01;
constexpr uint8_t HELLO_IN_CHAT = 0x02;
// Counted in bytes. encode_hello cuts longer text to these limits and decode_hello refuses it;
// both must stay below 256 because the length travels in a single byte.
constexpr size_t HELLO_NAME_MAX = 35;
constexpr size_t HELLO_LOCATION_MAX = 25;

// Four bytes: type, a zero that MonitorReader::next insists on, then the payload length, low byte
// first. A 4003-byte screen payload (3 + 25 * 80 * 2) goes out as A3 0F. Only 16 bits of length
// are sent, so no payload may exceed 65535 bytes.
void put_header(uint8_t type, size_t length, std::string &out) {
    out += static_cast<char>(type);
    out += '\0';
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>((length >> 8) & 0xFF);
}

void put_u16(uint16_t value, std::string &out) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put_u32(uint32_t value, std::string &out) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void put_text(const std::string &text, size_t maximum, std::string &out) {
    size_t length = std::min(text.size(), maximum);
    out += static_cast<char>(length);
    out.append(text, 0, length);
}

void put_cursor(const ConsoleScreen &screen, std::string &out) {
    out += static_cast<char>(screen.cursor_column);
    out += static_cast<char>(screen.cursor_row);
    out += static_cast<char>(screen.caret_visible ? 1 : 0);
}

// Reads a payload front to back; every read past the end fails the whole decode.
struct PayloadReader {
    const uint8_t *at;
    size_t left;
    bool ok = true;
    // A read past the end returns 0, clears `ok` and leaves the position alone, so callers can
    // chain several reads and test `ok` once before trusting the values.
    uint8_t u8() {
        if (left < 1) {
            ok = false;
            return 0;
        }
        --left;
        return *at++;
    }
    uint16_t u16() {
        // The low byte is fetched in its own statement because C++ does not fix the order in which
        // the operands of `|` are evaluated. Bytes 34 12 give 0x1234.
        uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<uint32_t>(u8()) << shift;
        return value;
    }
    // All or nothing: when fewer than `count` bytes are left, nothing is copied and the position
    // stays put.
    bool bytes(void *to, size_t count) {
        if (left < count) return ok = false;
        memcpy(to, at, count);
        at += count;
        left -= count;
        return true;
    }
};

// Reads the three bytes put_cursor wrote, in the same order. `screen` is changed only once all
// three are present and in range; a position of 0 is refused because positions are 1-based.
bool read_cursor(PayloadReader &reader, ConsoleScreen &screen) {
    int column = reader.u8(), row = reader.u8(), caret = reader.u8();
    if (!reader.ok || column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS ||
        caret > 1)
        return false;
    screen.cursor_column = column;
    screen.cursor_row = row;
    screen.caret_visible = caret == 1;
    return true;
}

// SIZE_MAX marks a type that is not valid in this direction, such as keys sent towards the
// monitor; MonitorReader::next treats it as malformed.
size_t maximum_payload(uint8_t type, MonitorReader::Direction direction) {
    if (direction == MonitorReader::Direction::to_monitor) {
        switch (type) {
        case MONITOR_HELLO:
            // The 17 fixed bytes are magic 4, version 1, node 2, process id 4, minutes 2, flags 1,
            // status page 1 and the two text length bytes. A new hello field must be added to this
            // sum.
            return 17 + HELLO_NAME_MAX + HELLO_LOCATION_MAX;
        case MONITOR_SCREEN:
            return MONITOR_SCREEN_PAYLOAD;
        case MONITOR_UPDATE:
            return MONITOR_MAX_PAYLOAD_TO_MONITOR;
        case MONITOR_BELL:
        case MONITOR_ENDED:
            return 0;
        default:
            return SIZE_MAX;
        }
    }
    switch (type) {
    case MONITOR_ATTACH:
        return 2;
    case MONITOR_KEYS:
        return MONITOR_MAX_PAYLOAD_TO_NODE;
    case MONITOR_DETACH:
        return 0;
    default:
        return SIZE_MAX;
    }
}

} // namespace

void encode_hello(const NodeHello &hello, std::string &out) {
    // Built apart from `out` because the header comes first and needs the length, which depends on
    // both texts.
    std::string payload(MONITOR_MAGIC, sizeof MONITOR_MAGIC);
    payload += static_cast<char>(hello.version);
    put_u16(hello.node, payload);
    put_u32(hello.process_id, payload);
    // Negative minutes travel as two's complement: -1 is sent as FF FF, and decode_hello casts it
    // back to a signed value.
    put_u16(static_cast<uint16_t>(hello.minutes_left), payload);
    payload += static_cast<char>((hello.wants_chat ? HELLO_WANTS_CHAT : 0) |
                                 (hello.in_chat ? HELLO_IN_CHAT : 0));
    payload += static_cast<char>(hello.status_page);
    put_text(hello.name, HELLO_NAME_MAX, payload);
    put_text(hello.location, HELLO_LOCATION_MAX, payload);
    put_header(MONITOR_HELLO, payload.size(), out);
    out += payload;
}

void encode_screen(const ConsoleScreen &screen, std::string &out) {
    // The length is a constant written before the cells, so the cursor and cell loops must append
    // exactly that many bytes; apply_screen refuses any other length.
    put_header(MONITOR_SCREEN, MONITOR_SCREEN_PAYLOAD, out);
    put_cursor(screen, out);
    for (const auto &row : screen.cells)
        for (const Cell &cell : row) {
            out += static_cast<char>(cell.character);
            out += static_cast<char>(cell.attribute);
        }
}

// Returns false and appends nothing when the screens are equal. Otherwise each changed row yields
// one run from its first to its last differing cell, including unchanged cells between them:
// changes in columns 5 and 9 are sent as column 5, count 5. If no cell differs, the payload is
// just the three cursor bytes.
bool encode_update(const ConsoleScreen &before, const ConsoleScreen &after, std::string &out) {
    if (before == after) return false;
    std::string payload;
    put_cursor(after, payload);
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        int first = 0, last = SCREEN_COLUMNS - 1;
        while (first < SCREEN_COLUMNS && before.cells[row][first] == after.cells[row][first])
            ++first;
        if (first == SCREEN_COLUMNS) continue;
        // Needs no lower bound: the cell at `first` is known to differ and stops the loop.
        while (before.cells[row][last] == after.cells[row][last])
            --last;
        payload += static_cast<char>(row + 1);
        payload += static_cast<char>(first + 1);
        payload += static_cast<char>(last - first + 1);
        for (int column = first; column <= last; ++column) {
            payload += static_cast<char>(after.cells[row][column].character);
            payload += static_cast<char>(after.cells[row][column].attribute);
        }
    }
    put_header(MONITOR_UPDATE, payload.size(), out);
    out += payload;
    return true;
}

void encode_bell(std::string &out) {
    put_header(MONITOR_BELL, 0, out);
}

void encode_ended(std::string &out) {
    put_header(MONITOR_ENDED, 0, out);
}

void encode_attach(uint8_t flags, std::string &out) {
    put_header(MONITOR_ATTACH, 2, out);
    out += static_cast<char>(MONITOR_PROTOCOL_VERSION);
    out += static_cast<char>(flags);
}

// Splits the keys over as many messages as needed: with 64 keys to a message, 150 go out as 64, 64
// and 22. A count of 0 sends nothing, which matters because decode_keys refuses an empty message.
void encode_keys(const uint16_t *keys, int count, std::string &out) {
    while (count > 0) {
        int part = std::min(count, MONITOR_MAX_KEYS);
        put_header(MONITOR_KEYS, static_cast<size_t>(part) * 2, out);
        for (int i = 0; i < part; ++i)
            put_u16(keys[i], out);
        keys += part;
        count -= part;
    }
}

void encode_detach(std::string &out) {
    put_header(MONITOR_DETACH, 0, out);
}

MonitorReader::MonitorReader(Direction direction)
    : direction_(direction), buffer_(MONITOR_HEADER_SIZE + (direction == Direction::to_monitor
                                                                ? MONITOR_MAX_PAYLOAD_TO_MONITOR
                                                                : MONITOR_MAX_PAYLOAD_TO_NODE)) {}

// Hands out one message per call. `frame.payload` points into the reader's own buffer, so the
// message is removed only at the start of the following call; decode or copy a frame before
// calling again.
MonitorReader::Result MonitorReader::next(MonitorFrame &frame) {
    if (malformed_) return Result::malformed;
    if (taken_ > 0) {
        memmove(buffer_.data(), buffer_.data() + taken_, used_ - taken_);
        used_ -= taken_;
        taken_ = 0;
    }
    if (used_ < MONITOR_HEADER_SIZE) return Result::incomplete;
    uint8_t type = buffer_[0];
    size_t length = buffer_[2] | (static_cast<size_t>(buffer_[3]) << 8);
    size_t limit = maximum_payload(type, direction_);
    // Checked as soon as the header is in, so a bad type or length is refused without waiting for
    // its body. The failure is remembered, since without a reliable length the start of the next
    // message cannot be found.
    if (buffer_[1] != 0 || limit == SIZE_MAX || length > limit) {
        malformed_ = true;
        return Result::malformed;
    }
    if (used_ < MONITOR_HEADER_SIZE + length) return Result::incomplete;
    frame.type = type;
    frame.payload = buffer_.data() + MONITOR_HEADER_SIZE;
    frame.length = length;
    taken_ = MONITOR_HEADER_SIZE + length;
    return Result::message;
}

// Decodes into a local copy, so `hello` is untouched on failure. The version is passed on, not
// judged.
bool decode_hello(const MonitorFrame &frame, NodeHello &hello) {
    if (frame.type != MONITOR_HELLO) return false;
    PayloadReader reader{frame.payload, frame.length};
    char magic[sizeof MONITOR_MAGIC];
    if (!reader.bytes(magic, sizeof magic) || memcmp(magic, MONITOR_MAGIC, sizeof magic) != 0)
        return false;
    NodeHello result;
    result.version = reader.u8();
    result.node = reader.u16();
    result.process_id = reader.u32();
    result.minutes_left = static_cast<int16_t>(reader.u16());
    uint8_t flags = reader.u8();
    result.wants_chat = flags & HELLO_WANTS_CHAT;
    result.in_chat = flags & HELLO_IN_CHAT;
    result.status_page = reader.u8();
    for (std::string *text : {&result.name, &result.location}) {
        size_t length = reader.u8();
        // The length byte comes from the peer and must be checked against what is left before the
        // text is copied.
        if (!reader.ok || length > reader.left) return false;
        text->assign(reinterpret_cast<const char *>(reader.at), length);
        reader.at += length;
        reader.left -= length;
    }
    // The frame limit only bounds both texts together: a 50-byte name with a 5-byte location
    // passes it and is refused here. Leftover bytes also fail the decode.
    if (!reader.ok || reader.left != 0 || result.name.size() > HELLO_NAME_MAX ||
        result.location.size() > HELLO_LOCATION_MAX)
        return false;
    hello = result;
    return true;
}

bool apply_screen(const MonitorFrame &frame, ConsoleScreen &screen) {
    if (frame.type != MONITOR_SCREEN || frame.length != MONITOR_SCREEN_PAYLOAD) return false;
    PayloadReader reader{frame.payload, frame.length};
    ConsoleScreen result;
    if (!read_cursor(reader, result)) return false;
    for (auto &row : result.cells)
        for (Cell &cell : row) {
            cell.character = reader.u8();
            cell.attribute = reader.u8();
        }
    if (!reader.ok) return false;
    screen = result;
    return true;
}

bool apply_update(const MonitorFrame &frame, ConsoleScreen &screen) {
    if (frame.type != MONITOR_UPDATE) return false;
    PayloadReader reader{frame.payload, frame.length};
    // Runs are applied to a copy, so a bad run late in the message leaves the caller's screen as
    // it was.
    ConsoleScreen result = screen;
    if (!read_cursor(reader, result)) return false;
    while (reader.left > 0) {
        int row = reader.u8(), column = reader.u8(), count = reader.u8();
        // Column 79 with count 2 ends at column 80 and is accepted; column 80 with count 2 would
        // end at 81 and is refused. The byte check covers the whole run before any of its cells is
        // written.
        if (!reader.ok || row < 1 || row > SCREEN_ROWS || column < 1 || count < 1 ||
            column + count - 1 > SCREEN_COLUMNS || reader.left < static_cast<size_t>(count) * 2)
            return false;
        for (int i = 0; i < count; ++i) {
            Cell &cell = result.cells[row - 1][column - 1 + i];
            cell.character = reader.u8();
            cell.attribute = reader.u8();
        }
    }
    screen = result;
    return true;
}

bool decode_attach(const MonitorFrame &frame, uint8_t &version, uint8_t &flags) {
    if (frame.type != MONITOR_ATTACH || frame.length != 2) return false;
    version = frame.payload[0];
    flags = frame.payload[1];
    return true;
}

// `keys` must have room for MONITOR_MAX_PAYLOAD_TO_NODE / 2 entries. Use `keys` and `count` only
// after a true result: a zero key is found midway, when both have already been written to.
bool decode_keys(const MonitorFrame &frame, uint16_t *keys, int &count) {
    // At least one key, none of them 0: a monitor has no reason to send anything else, and a
    // message that carries nothing must not be a way to keep a node reading.
    if (frame.type != MONITOR_KEYS || frame.length == 0 || frame.length % 2 != 0 ||
        frame.length > MONITOR_MAX_PAYLOAD_TO_NODE)
        return false;
    count = static_cast<int>(frame.length / 2);
    for (int i = 0; i < count; ++i) {
        keys[i] = static_cast<uint16_t>(frame.payload[2 * i] | (frame.payload[2 * i + 1] << 8));
        if (keys[i] == 0) return false;
    }
    return true;
}

std::string monitor_socket_name(unsigned node) {
    return "jxvmon-" + std::to_string(node) + ".sock";
}

// The reverse of monitor_socket_name; returns -1 for any name that function would not produce for
// a node from 0 to 65535.
int monitor_socket_node(const char *name) {
    const char prefix[] = "jxvmon-";
    if (strncmp(name, prefix, sizeof prefix - 1) != 0) return -1;
    const char *digits = name + sizeof prefix - 1;
    size_t count = strspn(digits, "0123456789");
    // At most five digits keeps the value well within `long`; 65536 to 99999 are sorted out at the
    // end.
    if (count == 0 || count > 5 || strcmp(digits + count, ".sock") != 0) return -1;
    // Leading zeros are refused so that each node has just one name: "jxvmon-7.sock" is node 7,
    // "jxvmon-07.sock" is -1, and a lone "0" is still accepted.
    if (count > 1 && digits[0] == '0') return -1;
    long node = strtol(digits, nullptr, 10);
    return node <= 65535 ? static_cast<int>(node) : -1;
}
