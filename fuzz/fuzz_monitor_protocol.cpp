// Fuzz target: the monitor protocol's reader and payload decoders, in both directions (the
// first byte chooses: even for what a node reads from a monitor, odd for what a monitor reads
// from a node). The rest is read whole and one byte at a time. Checks that both give the same
// messages, that no message is longer than its direction allows, that a screen after every
// applied screen or update has its cursor on the screen, that a decoded hello encodes and
// reads back as itself, and that a keys message never holds more than 64 codes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/monitor_protocol.h"

namespace {

struct Message {
    uint8_t type;
    std::string payload;
    bool operator==(const Message &other) const {
        return type == other.type && payload == other.payload;
    }
};

std::vector<Message> read_messages(const uint8_t *data, size_t size, size_t piece,
                                   MonitorReader::Direction direction, bool *malformed) {
    MonitorReader reader(direction);
    std::vector<Message> messages;
    *malformed = false;
    size_t at = 0;
    while (at < size && !*malformed) {
        size_t count = std::min(piece, size - at);
        if (count > reader.space_size()) count = reader.space_size();
        FUZZ_CHECK(count > 0); // a whole largest message always fits
        std::memcpy(reader.space(), data + at, count);
        reader.commit(count);
        at += count;
        MonitorFrame frame;
        for (;;) {
            MonitorReader::Result result = reader.next(frame);
            if (result == MonitorReader::Result::incomplete) break;
            if (result == MonitorReader::Result::malformed) {
                *malformed = true;
                break;
            }
            size_t limit = direction == MonitorReader::Direction::to_monitor
                               ? MONITOR_MAX_PAYLOAD_TO_MONITOR
                               : MONITOR_MAX_PAYLOAD_TO_NODE;
            FUZZ_CHECK(frame.length <= limit);
            messages.push_back(
                Message{frame.type,
                        std::string(reinterpret_cast<const char *>(frame.payload), frame.length)});
        }
    }
    return messages;
}

MonitorFrame frame_of(const Message &message) {
    MonitorFrame frame;
    frame.type = message.type;
    frame.payload = reinterpret_cast<const uint8_t *>(message.payload.data());
    frame.length = message.payload.size();
    return frame;
}

bool cursor_on_screen(const ConsoleScreen &screen) {
    return screen.cursor_column >= 1 && screen.cursor_column <= SCREEN_COLUMNS &&
           screen.cursor_row >= 1 && screen.cursor_row <= SCREEN_ROWS;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    MonitorReader::Direction direction =
        data[0] & 1 ? MonitorReader::Direction::to_monitor : MonitorReader::Direction::to_node;
    ++data;
    --size;

    bool malformed_whole = false, malformed_bytes = false;
    std::vector<Message> whole = read_messages(data, size, size, direction, &malformed_whole);
    std::vector<Message> bytes = read_messages(data, size, 1, direction, &malformed_bytes);
    FUZZ_CHECK(whole == bytes);
    FUZZ_CHECK(malformed_whole == malformed_bytes);

    ConsoleScreen screen;
    for (const Message &message : whole) {
        MonitorFrame frame = frame_of(message);
        if (direction == MonitorReader::Direction::to_monitor) {
            ConsoleScreen before = screen;
            bool applied = message.type == MONITOR_SCREEN   ? apply_screen(frame, screen)
                           : message.type == MONITOR_UPDATE ? apply_update(frame, screen)
                                                            : false;
            if (!applied) FUZZ_CHECK(screen == before);
            FUZZ_CHECK(cursor_on_screen(screen));
            NodeHello hello;
            if (decode_hello(frame, hello)) {
                // What a node would send of it reads back the same (unknown flag bits are
                // not kept).
                std::string encoded;
                encode_hello(hello, encoded);
                Message again{MONITOR_HELLO, encoded.substr(MONITOR_HEADER_SIZE)};
                NodeHello decoded;
                FUZZ_CHECK(decode_hello(frame_of(again), decoded));
                FUZZ_CHECK(decoded.version == hello.version && decoded.node == hello.node &&
                           decoded.process_id == hello.process_id &&
                           decoded.minutes_left == hello.minutes_left &&
                           decoded.wants_chat == hello.wants_chat &&
                           decoded.in_chat == hello.in_chat &&
                           decoded.status_page == hello.status_page && decoded.name == hello.name &&
                           decoded.location == hello.location);
            }
        } else {
            uint16_t keys[MONITOR_MAX_KEYS];
            int count = -1;
            if (decode_keys(frame, keys, count))
                FUZZ_CHECK(count >= 0 && count <= MONITOR_MAX_KEYS);
            uint8_t version, flags;
            decode_attach(frame, version, flags);
        }
    }
    return 0;
}
