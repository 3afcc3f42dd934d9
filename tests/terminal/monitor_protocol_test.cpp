// The monitor protocol: what is encoded is decoded the same, in one piece or split anywhere;
// updates turn the old screen into the new one; every malformed header or payload is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "terminal/monitor_protocol.h"

namespace {

// The character steps by 1 along a row and by 7 from row to row, wrapping at 256, and the
// attribute is the row number, so a shifted or swapped cell shows up. Two seeds that differ give
// another character in every cell, under the same attributes.
ConsoleScreen patterned_screen(uint8_t seed) {
    ConsoleScreen screen;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            screen.cells[row][column] =
                Cell{static_cast<uint8_t>(seed + row * 7 + column), static_cast<uint8_t>(row)};
    // The remainders keep the cursor inside columns 1 to 80 and rows 1 to 25 for any seed. Seed 4
    // gives column 5, row 5 and a visible caret; seed 99 gives column 20, row 25 and a hidden one.
    screen.cursor_column = 1 + seed % 80;
    screen.cursor_row = 1 + seed % 25;
    screen.caret_visible = seed % 2 == 0;
    return screen;
}

// Feeds bytes to a reader in pieces of `piece` bytes and collects the messages as
// (type, payload).
struct Collected {
    std::vector<std::pair<uint8_t, std::string>> messages;
    bool malformed = false;
};
// Alternates between filling the reader and draining it: after each commit, next() is called until
// it reports incomplete, which makes room before more bytes are offered. Reading ends at the first
// malformed result, and the messages collected up to then are kept.
Collected read_all(const std::string &bytes, MonitorReader::Direction direction, size_t piece) {
    MonitorReader reader(direction);
    Collected collected;
    size_t at = 0;
    while (at < bytes.size() && !collected.malformed) {
        // The count may not exceed the room the reader offers, so a large `piece` is an upper
        // limit and not a promise.
        size_t count = std::min({piece, bytes.size() - at, reader.space_size()});
        memcpy(reader.space(), bytes.data() + at, count);
        reader.commit(count);
        at += count;
        MonitorFrame frame;
        for (;;) {
            MonitorReader::Result result = reader.next(frame);
            if (result == MonitorReader::Result::incomplete) break;
            if (result == MonitorReader::Result::malformed) {
                collected.malformed = true;
                break;
            }
            // The payload is copied out at once, because a frame holds only a pointer and the
            // reader is gone when this function returns.
            collected.messages.emplace_back(
                frame.type,
                std::string(reinterpret_cast<const char *>(frame.payload), frame.length));
        }
    }
    return collected;
}

// The frame borrows the string's bytes, so the collected message must outlive it and stay
// unmodified while the frame is in use.
MonitorFrame frame_of(const std::pair<uint8_t, std::string> &message) {
    MonitorFrame frame;
    frame.type = message.first;
    frame.payload = reinterpret_cast<const uint8_t *>(message.second.data());
    frame.length = message.second.size();
    return frame;
}

// All five messages are appended to one string and must come out in the same order. With a
// four-byte header, pieces of 1 and 3 bytes split the header itself, while pieces of 4 deliver the
// first header exactly and nothing of its payload.
TEST(MonitorProtocol, EveryMessageToTheMonitorSurvivesAnySplit) {
    NodeHello hello;
    // 300 does not fit in one byte, so a node number cut to eight bits would come back as 44. The
    // negative minutes below check the sign in the same way.
    hello.node = 300;
    hello.process_id = 0x12345678;
    hello.minutes_left = -2;
    hello.wants_chat = true;
    hello.status_page = 0;
    hello.name = "J\x9Argen M\x81ller"; // CP437 bytes
    hello.location = "Anytown";
    ConsoleScreen before = patterned_screen(1), after = before;
    // The last and the first cell of the screen change, the two places where a wrong bound in the
    // search for differences would show.
    after.cells[24][79] = Cell{'Z', 0x1F};
    after.cells[0][0] = Cell{'A', 0x70};
    after.cursor_column = 80;

    std::string bytes;
    encode_hello(hello, bytes);
    encode_screen(before, bytes);
    ASSERT_TRUE(encode_update(before, after, bytes));
    encode_bell(bytes);
    encode_ended(bytes);

    for (size_t piece : {size_t(1), size_t(3), size_t(4), size_t(1000), bytes.size()}) {
        SCOPED_TRACE(piece);
        Collected collected = read_all(bytes, MonitorReader::Direction::to_monitor, piece);
        ASSERT_FALSE(collected.malformed);
        ASSERT_EQ(collected.messages.size(), 5u);
        NodeHello decoded;
        ASSERT_TRUE(decode_hello(frame_of(collected.messages[0]), decoded));
        EXPECT_EQ(decoded.node, 300);
        EXPECT_EQ(decoded.process_id, 0x12345678u);
        EXPECT_EQ(decoded.minutes_left, -2);
        EXPECT_TRUE(decoded.wants_chat);
        // in_chat was never set on `hello`, so this checks the default as it comes through the
        // encoding, next to a wants_chat that is true.
        EXPECT_FALSE(decoded.in_chat);
        EXPECT_EQ(decoded.status_page, 0);
        EXPECT_EQ(decoded.name, hello.name);
        EXPECT_EQ(decoded.location, "Anytown");
        ConsoleScreen screen;
        ASSERT_TRUE(apply_screen(frame_of(collected.messages[1]), screen));
        EXPECT_TRUE(screen == before);
        // An update carries only differences, so it is applied to the screen just decoded from the
        // message before it. On a fresh ConsoleScreen the untouched cells would not match `after`.
        ASSERT_TRUE(apply_update(frame_of(collected.messages[2]), screen));
        EXPECT_TRUE(screen == after);
        EXPECT_EQ(collected.messages[3].first, MONITOR_BELL);
        EXPECT_EQ(collected.messages[4].first, MONITOR_ENDED);
    }
}

TEST(MonitorProtocol, AnUpdateTurnsTheOldScreenIntoTheNew) {
    const struct {
        const char *what;
        std::function<void(ConsoleScreen &)> change;
    } cases[] = {
        {"one cell", [](ConsoleScreen &s) { s.cells[10][40].character ^= 0xFF; }},
        {"first and last cell of a row",
         [](ConsoleScreen &s) {
             s.cells[3][0].attribute = 0x4E;
             s.cells[3][79].attribute = 0x4E;
         }},
        {"cursor and caret only",
         [](ConsoleScreen &s) {
             // No cell differs here, so the update has to be sent for the cursor and caret alone.
             // Seed 4 starts at row 5 with the caret visible; this moves it to row 25 and hides
             // it.
             s.cursor_row = 25;
             s.caret_visible = !s.caret_visible;
         }},
        {"every cell", [](ConsoleScreen &s) { s = patterned_screen(99); }},
    };
    // Each change starts again from seed 4, so the cases do not build on each other. The full
    // replacement uses seed 99, whose characters differ from those of seed 4 by 95 in every cell.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleScreen before = patterned_screen(4), after = before;
        c.change(after);
        std::string bytes;
        ASSERT_TRUE(encode_update(before, after, bytes));
        Collected collected = read_all(bytes, MonitorReader::Direction::to_monitor, bytes.size());
        ASSERT_EQ(collected.messages.size(), 1u);
        ConsoleScreen screen = before;
        ASSERT_TRUE(apply_update(frame_of(collected.messages[0]), screen));
        EXPECT_TRUE(screen == after);
    }
    // Equal screens give false and leave the output string untouched, so a sender can tell that
    // there is nothing to transmit.
    std::string nothing;
    ConsoleScreen same = patterned_screen(5);
    EXPECT_FALSE(encode_update(same, same, nothing));
    EXPECT_TRUE(nothing.empty());
}

TEST(MonitorProtocol, KeysAndTheMonitorsOtherMessagesReachTheNode) {
    // The codes run from 0x2E00 to 0x2E95 without repeats, so a lost, doubled or reordered key
    // changes the decoded list. 150 keys exceed the 64 one message may hold and must be divided.
    std::vector<uint16_t> keys;
    for (int i = 0; i < 150; ++i)
        keys.push_back(static_cast<uint16_t>(0x2E00 + i));
    std::string bytes;
    encode_attach(MONITOR_ATTACH_SHOW_STATUS, bytes);
    encode_keys(keys.data(), static_cast<int>(keys.size()), bytes); // more than one message
    encode_detach(bytes);
    // Pieces of 5 bytes do not line up with the four-byte headers or the two-byte key codes, so
    // both get split on the way.
    Collected collected = read_all(bytes, MonitorReader::Direction::to_node, 5);
    ASSERT_FALSE(collected.malformed);
    ASSERT_EQ(collected.messages.size(), 5u); // attach, 64 + 64 + 22 keys, detach
    uint8_t version = 0, flags = 0;
    ASSERT_TRUE(decode_attach(frame_of(collected.messages[0]), version, flags));
    EXPECT_EQ(version, MONITOR_PROTOCOL_VERSION);
    EXPECT_EQ(flags, MONITOR_ATTACH_SHOW_STATUS);
    std::vector<uint16_t> decoded;
    // Messages 1 to 3 hold the keys, between the attach and the detach. Joining their parts in
    // order must restore the original list, with `part` sized for the fullest message.
    for (int m = 1; m <= 3; ++m) {
        uint16_t part[MONITOR_MAX_KEYS];
        int count = 0;
        ASSERT_TRUE(decode_keys(frame_of(collected.messages[m]), part, count));
        decoded.insert(decoded.end(), part, part + count);
    }
    EXPECT_EQ(decoded, keys);
    EXPECT_EQ(collected.messages[4].first, MONITOR_DETACH);
}

// Builds the four header bytes by hand, so that a test can announce what the encoders would not.
// The length goes low byte first: 130 becomes 0x82 0x00. It must not exceed 0xFFFF, as only two
// bytes are kept.
std::string header(uint8_t type, uint8_t zero, size_t length) {
    std::string bytes;
    bytes += static_cast<char>(type);
    bytes += static_cast<char>(zero);
    bytes += static_cast<char>(length & 0xFF);
    bytes += static_cast<char>(length >> 8);
    return bytes;
}

// Refusal has to come from the header alone. The keys case announces 130 bytes, yet only a
// four-byte detach follows, so a reader that waited for the payload would end incomplete and the
// malformed check would fail.
TEST(MonitorProtocol, MalformedHeadersAreRefusedAndStayRefused) {
    const struct {
        const char *what;
        std::string bytes;
        MonitorReader::Direction direction;
    } cases[] = {
        {"unknown type", header(0x42, 0, 0), MonitorReader::Direction::to_node},
        {"a node's message sent to a node", header(MONITOR_SCREEN, 0, 10),
         MonitorReader::Direction::to_node},
        {"a monitor's message sent to a monitor", header(MONITOR_KEYS, 0, 2),
         MonitorReader::Direction::to_monitor},
        {"second header byte not zero", header(MONITOR_DETACH, 1, 0),
         MonitorReader::Direction::to_node},
        {"keys longer than 64 codes", header(MONITOR_KEYS, 0, 130),
         MonitorReader::Direction::to_node},
        {"detach with a payload", header(MONITOR_DETACH, 0, 1) + "x",
         MonitorReader::Direction::to_node},
        {"a screen longer than a screen", header(MONITOR_SCREEN, 0, MONITOR_SCREEN_PAYLOAD + 1),
         MonitorReader::Direction::to_monitor},
        {"the largest length", header(MONITOR_UPDATE, 0, 0xFFFF),
         MonitorReader::Direction::to_monitor},
        {"text a person typed", "hello node\r\n", MonitorReader::Direction::to_node},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A good message after the bad one is not taken: the stream has lost its framing.
        std::string good;
        if (c.direction == MonitorReader::Direction::to_node)
            encode_detach(good);
        else
            encode_bell(good);
        // Single bytes are fed so that the reader passes through each partly received header
        // before it can judge it.
        Collected collected = read_all(c.bytes + good, c.direction, 1);
        EXPECT_TRUE(collected.malformed);
        EXPECT_TRUE(collected.messages.empty());
    }
}

TEST(MonitorProtocol, MalformedPayloadsAreRefused) {
    auto frame = [](uint8_t type, const std::string &payload) {
        MonitorFrame f;
        f.type = type;
        // The static string keeps the payload alive after the lambda returns. Each call overwrites
        // it, so a frame is valid only until the next one is made and two of them cannot be used
        // side by side.
        static std::string kept;
        kept = payload;
        f.payload = reinterpret_cast<const uint8_t *>(kept.data());
        f.length = kept.size();
        return f;
    };
    std::string good_screen;
    encode_screen(patterned_screen(2), good_screen);
    // Without its header the payload can be damaged at known places: byte 0 is the cursor column,
    // byte 1 the row, byte 2 the caret.
    std::string screen_payload = good_screen.substr(MONITOR_HEADER_SIZE);
    ConsoleScreen screen = patterned_screen(2);
    const ConsoleScreen unchanged = screen;

    std::string cursor_ok = std::string("\x01\x01\x01", 3);
    // An update run is row, column and count, then two bytes per cell. Row 1, column 80, count 2
    // would end in column 81; count 3 needs six bytes and gets three. The explicit string lengths
    // keep zero bytes that a plain literal would end at.
    const struct {
        const char *what;
        uint8_t type;
        std::string payload;
    } bad_screens[] = {
        {"screen one byte short", MONITOR_SCREEN,
         screen_payload.substr(0, screen_payload.size() - 1)},
        {"screen cursor column 81", MONITOR_SCREEN, "\x51" + screen_payload.substr(1)},
        {"screen cursor row 0", MONITOR_SCREEN,
         screen_payload.substr(0, 1) + std::string(1, '\0') + screen_payload.substr(2)},
        {"screen caret 2", MONITOR_SCREEN,
         screen_payload.substr(0, 2) + "\x02" + screen_payload.substr(3)},
        {"update run past column 80", MONITOR_UPDATE,
         cursor_ok + std::string("\x01\x50\x02", 3) + "aAbB"},
        {"update row 26", MONITOR_UPDATE, cursor_ok + std::string("\x1A\x01\x01", 3) + "aA"},
        {"update run of no cells", MONITOR_UPDATE, cursor_ok + std::string("\x01\x01\x00", 3)},
        {"update cells cut short", MONITOR_UPDATE,
         cursor_ok + std::string("\x01\x01\x03", 3) + "aAb"},
        {"update without cursor", MONITOR_UPDATE, std::string("\x01\x01", 2)},
    };
    for (const auto &c : bad_screens) {
        SCOPED_TRACE(c.what);
        MonitorFrame f = frame(c.type, c.payload);
        // The updates with a valid cursor part would move the cursor to 1,1, while `screen` has it
        // at 3,3, so applying even that part before refusing the run would be noticed.
        bool applied = c.type == MONITOR_SCREEN ? apply_screen(f, screen) : apply_update(f, screen);
        EXPECT_FALSE(applied);
        EXPECT_TRUE(screen == unchanged); // nothing of a refused message is applied
    }

    std::string hello_bytes;
    NodeHello hello;
    hello.name = "Name";
    hello.location = "Place";
    encode_hello(hello, hello_bytes);
    std::string hello_payload = hello_bytes.substr(MONITOR_HEADER_SIZE);
    NodeHello decoded;
    EXPECT_TRUE(decode_hello(frame(MONITOR_HELLO, hello_payload), decoded));
    // Only the first four bytes are replaced and the length stays the same, so the refusal must
    // come from the opening mark and not from a size check.
    EXPECT_FALSE(decode_hello(frame(MONITOR_HELLO, "JXVN" + hello_payload.substr(4)), decoded));
    EXPECT_FALSE(decode_hello(frame(MONITOR_HELLO, hello_payload + "x"), decoded));
    EXPECT_FALSE(decode_hello(
        frame(MONITOR_HELLO, hello_payload.substr(0, hello_payload.size() - 1)), decoded));

    uint16_t keys[MONITOR_MAX_KEYS];
    int count = 0;
    // Three bytes are not a whole number of two-byte codes.
    EXPECT_FALSE(decode_keys(frame(MONITOR_KEYS, "abc"), keys, count));
    EXPECT_FALSE(decode_keys(frame(MONITOR_KEYS, ""), keys, count)) << "no key at all";
    EXPECT_FALSE(decode_keys(frame(MONITOR_KEYS, std::string("\x48\0\0\0", 4)), keys, count))
        << "a key code 0";
    // Either half of a code may be zero as long as the whole is not: these bytes are the codes
    // 0x0048 and 0x4800.
    EXPECT_TRUE(decode_keys(frame(MONITOR_KEYS, std::string("\x48\0\0\x48", 4)), keys, count));
    EXPECT_EQ(count, 2);
    uint8_t version, flags;
    EXPECT_FALSE(decode_attach(frame(MONITOR_ATTACH, "\x01"), version, flags));
}

TEST(MonitorProtocol, SocketNamesAndTheNodesTheyName) {
    EXPECT_EQ(monitor_socket_name(1), "jxvmon-1.sock");
    EXPECT_EQ(monitor_socket_name(65535), "jxvmon-65535.sock");
    // A name counts only in the exact spelling monitor_socket_name gives, so a leading zero, other
    // letter case or a suffix yields -1. Node 0 is a valid answer, which is why failure is -1 and
    // must not be tested as zero.
    const struct {
        const char *name;
        int node;
    } cases[] = {
        {"jxvmon-1.sock", 1},       {"jxvmon-0.sock", 0},   {"jxvmon-65535.sock", 65535},
        {"jxvmon-65536.sock", -1},  {"jxvmon-01.sock", -1}, {"jxvmon-.sock", -1},
        {"jxvmon-1.sock.4242", -1}, {"jxvmon-1x.sock", -1}, {"JXVMON-1.SOCK", -1},
        {"jxvmon-123456.sock", -1}, {"xjxvmon-1.sock", -1}, {"JXV30.QST", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(monitor_socket_node(c.name), c.node) << c.name;
}

} // namespace
