// The link over a scripted transport: creation values, the rings and their sizes, output that
// waits for room (never dropped, supervision running meanwhile), input beyond the ring left
// with the transport, telnet and Enter handling on the way in and out, and carrier loss.
#include "terminal/link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "terminal/clock.h"

namespace {

// A transport whose peer the test plays: bytes waiting to be read, bytes taken, and how much
// room the peer gives each time the door waits.
class ScriptTransport final : public LinkTransport {
  public:
    int read_some(uint8_t *buffer, int capacity) override {
        largest_read = std::max(largest_read, capacity);
        if (incoming.empty()) return gone ? -1 : 0;
        const size_t n = std::min(incoming.size(), static_cast<size_t>(capacity));
        std::copy(incoming.begin(), incoming.begin() + static_cast<long>(n), buffer);
        incoming.erase(0, n);
        return static_cast<int>(n);
    }
    int write_some(const uint8_t *bytes, int count) override {
        ++writes;
        if (gone) return -1;
        int n = room < 0 ? count : std::min(room, count);
        if (room >= 0) room -= n;
        sent.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
        return n;
    }
    bool carrier() override { return !gone; }
    void set_dtr(bool on) override {
        dtr.push_back(on);
        sent_at_dtr = sent.size();
    }
    int read_fd() override { return 40; }
    int write_fd() override { return 41; }
    bool input_ready() override { return !incoming.empty(); }
    void close() override { ++closes; }

    std::string incoming;
    std::string sent;
    int room = -1; // bytes the peer still takes (-1: any amount)
    bool gone = false;
    int largest_read = 0;
    int writes = 0;         // calls of write_some
    size_t sent_at_dtr = 0; // bytes taken when DTR last changed
    std::vector<bool> dtr;
    int closes = 0;
};

// A clock whose wait lets time pass at once and runs the test's peer.
class StepClock final : public Clock {
  public:
    int64_t now() override { return 1700000000 + ms_ / 1000; }
    int64_t ticks_ms() override { return ms_; }
    void wait(int timeout_ms, const int *, int read_count, const int *, int write_count) override {
        ++waits;
        read_waits += read_count;
        write_waits += write_count;
        ms_ += timeout_ms > 0 ? timeout_ms : 0;
        if (on_wait) on_wait();
    }
    std::function<void()> on_wait;
    int waits = 0, read_waits = 0, write_waits = 0;

  private:
    int64_t ms_ = 5000;
};

int idle_runs = 0;
void count_idle() {
    ++idle_runs;
}

class LinkRings : public ::testing::Test {
  protected:
    void SetUp() override {
        idle_runs = 0;
        set_clock(&clock);
        link_use_transport_for_tests(&transport);
        link = link_create();
        ASSERT_NE(link, nullptr);
        link->idle_callback = count_idle;
    }
    void TearDown() override {
        link_destroy(link);
        link_use_transport_for_tests(nullptr);
        set_clock(nullptr);
    }
    void open(uint16_t receive_size = 1024, uint16_t transmit_size = 1024, bool telnet = false) {
        link->receive_buffer_size = receive_size;
        link->transmit_buffer_size = transmit_size;
        link->telnet = telnet ? 1 : 0;
        ASSERT_EQ(link_open(link), LinkResult::ok);
    }
    void send(const std::string &bytes) { link_send_buffer(link, bytes.data(), bytes.size()); }
    // Every byte received now, without waiting.
    std::string receive_all() {
        std::string got;
        for (int byte; (byte = link_get_byte(link, false)) != -1;)
            got += static_cast<char>(byte);
        return got;
    }

    StepClock clock;
    ScriptTransport transport;
    RemoteLink *link = nullptr;
};

std::string pattern(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return bytes;
}

TEST(LinkCreate, HasTheCreationValues) {
    RemoteLink *link = link_create();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->open, 0);
    EXPECT_EQ(link->reserved, 0);
    EXPECT_EQ(link->flow_control, 0x80);
    EXPECT_EQ(link->speed, 0u);
    EXPECT_EQ(link->port_number, 0);
    EXPECT_EQ(link->port_address, 0x3F8);
    EXPECT_EQ(link->irq, 4);
    EXPECT_EQ(link->line_control, 3);
    EXPECT_EQ(link->receive_buffer_size, 1024);
    EXPECT_EQ(link->transmit_buffer_size, 1024);
    EXPECT_EQ(link->fifo_control, 0x81);
    EXPECT_EQ(link->method, 0);
    EXPECT_EQ(link->idle_callback, nullptr);
    EXPECT_EQ(link->end_requested, nullptr);
    EXPECT_EQ(link->kind, LINK_KIND_AUTO);
    EXPECT_EQ(link->handle, -1);
    EXPECT_EQ(link->telnet, 0);
    EXPECT_EQ(link->carrier_lost, 0);
    link_destroy(link);
}

TEST(LinkSelectPort, SetsAddressAndIrqFromThePortTable) {
    const struct {
        int port;
        uint16_t address;
        uint8_t irq;
    } table[] = {{0, 0x3F8, 4},  {1, 0x2F8, 3},  {2, 0x3E8, 4},  {3, 0x2E8, 3}, {4, 0x4220, 3},
                 {5, 0x4228, 3}, {6, 0x5220, 3}, {7, 0x5228, 3}, {8, 0, 3},     {20, 0, 3}};
    RemoteLink *link = link_create();
    for (const auto &row : table) {
        link_select_port(link, row.port);
        EXPECT_EQ(link->port_number, row.port);
        EXPECT_EQ(link->port_address, row.address) << "COM" << row.port + 1;
        EXPECT_EQ(link->irq, row.irq) << "COM" << row.port + 1;
    }
    link_destroy(link);
}

TEST_F(LinkRings, OpensOverTheTestTransportAndClosesIt) {
    open();
    EXPECT_EQ(link->open, 1);
    EXPECT_EQ(link->method, LINK_METHOD_STDIO);
    EXPECT_TRUE(link_carrier(link));
    link_set_dtr(link, false);
    link_set_dtr(link, true);
    EXPECT_EQ(transport.dtr, (std::vector<bool>{false, true}));
    link_close(link);
    EXPECT_EQ(link->open, 0);
    EXPECT_EQ(transport.closes, 1);
    EXPECT_FALSE(link_carrier(link));
    EXPECT_EQ(link_get_byte(link, false), -1);
    send("ignored"); // a closed link takes nothing and does not wait
    EXPECT_EQ(transport.sent, "");
    // Opening again (as after a shell) works with the same settings.
    ASSERT_EQ(link_open(link), LinkResult::ok);
    send("again");
    link_flush(link);
    EXPECT_EQ(transport.sent, "again");
}

TEST_F(LinkRings, OutputLargerThanTheRingWaitsForRoomAndArrivesWhole) {
    open(1024, 64);
    const std::string text = pattern(1000);
    transport.room = 0;
    clock.on_wait = [&] { transport.room += 50; }; // a slow peer: 50 bytes per wait
    send(text);
    // Returned once the last byte was in the ring: the ring holds what the peer has not taken.
    EXPECT_EQ(transport.sent.size() + link_outbound_count(link), text.size());
    EXPECT_LE(link_outbound_count(link), 64u);
    EXPECT_GT(idle_runs, 0) << "supervision must run while output waits for room";
    EXPECT_EQ(idle_runs, clock.waits);
    EXPECT_EQ(clock.write_waits, clock.waits) << "each wait is for the write descriptor";
    transport.room = -1;
    EXPECT_EQ(link_outbound_count(link), 0u);
    EXPECT_EQ(transport.sent, text);
}

TEST_F(LinkRings, OutputThatFitsIsGatheredWithoutWaitingAndHandedOverWhenFlushed) {
    open(1024, 64);
    transport.room = 10;
    send(pattern(60));
    EXPECT_EQ(clock.waits, 0);
    EXPECT_EQ(idle_runs, 0);
    EXPECT_EQ(transport.writes, 0) << "gathered in the ring, not yet handed over";
    EXPECT_EQ(link_write_fd(link), 41) << "pending output: the waiter must watch for room";
    link_flush(link);
    EXPECT_EQ(transport.sent, pattern(60).substr(0, 10));
    EXPECT_EQ(link_outbound_count(link), 50u);
    EXPECT_EQ(link_write_fd(link), 41) << "pending output: the waiter must watch for room";
    transport.room = -1;
    link_flush(link);
    EXPECT_EQ(transport.sent, pattern(60));
    EXPECT_EQ(link_write_fd(link), -1) << "nothing to send: no reason to wake";
}

// What the door prints is gathered in the transmit ring and handed over in one write before
// the link waits; a ring that fills is handed over at once, and what is left that would fill it
// again goes over directly. Nothing waits while the transport takes everything.
TEST_F(LinkRings, OutputIsGatheredAndHandedOverInOneWriteBeforeAWait) {
    open(1024, 3072);
    std::string printed;
    for (int piece = 0; piece < 40; ++piece) {
        const std::string text = "piece " + std::to_string(piece) + pattern(40);
        send(text);
        printed += text;
    }
    EXPECT_EQ(transport.writes, 0);
    size_t sent_before_wait = 0;
    clock.on_wait = [&] {
        if (clock.waits == 1) sent_before_wait = transport.sent.size();
        transport.incoming = "k";
    };
    EXPECT_EQ(link_get_byte(link, true), 'k');
    EXPECT_EQ(sent_before_wait, printed.size()) << "everything went out before the wait";
    EXPECT_EQ(transport.writes, 1);
    EXPECT_EQ(transport.sent, printed);
}

TEST_F(LinkRings, AFullRingIsHandedOverAtOnceAndALargeRestDirectly) {
    struct Case {
        const char *name;
        std::vector<size_t> pieces; // sizes sent one after another into a 64-byte ring
        int writes;                 // write calls by the time the last piece was sent
        size_t gathered;            // bytes left in the ring then
    } cases[] = {
        {"fits", {10, 20, 30}, 0, 60},
        {"fills exactly", {32, 32}, 0, 64},
        {"one byte more", {32, 33}, 1, 1},
        {"ten pieces of ten", std::vector<size_t>(10, 10), 1, 36},
        {"one large piece", {1000}, 2, 0},
        {"large piece after a small one", {10, 1000}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        transport.sent.clear();
        transport.writes = 0;
        open(1024, 64);
        std::string printed;
        for (size_t size : c.pieces) {
            const std::string text = pattern(size + printed.size()).substr(printed.size());
            send(text);
            printed += text;
        }
        EXPECT_EQ(transport.writes, c.writes);
        EXPECT_EQ(printed.size() - transport.sent.size(), c.gathered);
        EXPECT_EQ(clock.waits, 0);
        link_flush(link);
        EXPECT_EQ(transport.sent, printed);
        link_close(link);
    }
}

bool end_asked = false;
bool end_is_asked() {
    return end_asked;
}

// Closing hands the last bytes of the ring to a peer that takes them for up to two seconds, but
// stops as soon as the door has been asked to end (a signal from the BBS), so that a caller who
// reads slowly does not hold up the end.
TEST_F(LinkRings, ClosingStopsHandingOverOnceTheDoorIsAskedToEnd) {
    struct Case {
        const char *name;
        int per_wait;     // bytes the peer takes each time the link waits (-1: everything)
        int64_t asked_ms; // when the end is asked for, after closing began (-1: never)
        int64_t least_ms; // closing lasts at least
        int64_t most_ms;  // and at most
        bool everything;  // every byte reached the peer
    } cases[] = {
        {"takes nothing, not asked", 0, -1, 2000, 2100, false},
        {"takes nothing, asked before", 0, 0, 0, 0, false},
        {"takes nothing, asked after 300 ms", 0, 300, 300, 400, false},
        {"reads slowly, asked after 500 ms", 2, 500, 500, 600, false},
        {"reads slowly, not asked", 2, -1, 2000, 2100, false},
        {"takes all, asked before", -1, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        transport.sent.clear();
        transport.room = 0;
        link->end_requested = end_is_asked;
        open(1024, 256);
        const std::string text = pattern(200);
        send(text);
        int64_t start_ms = clock.ticks_ms();
        end_asked = c.asked_ms == 0;
        clock.on_wait = [&] {
            if (c.per_wait > 0) transport.room += c.per_wait;
            if (c.asked_ms > 0 && clock.ticks_ms() - start_ms >= c.asked_ms) end_asked = true;
        };
        if (c.per_wait < 0) transport.room = -1;
        const int closes = transport.closes;
        link_close(link);
        const int64_t lasted = clock.ticks_ms() - start_ms;
        EXPECT_GE(lasted, c.least_ms);
        EXPECT_LE(lasted, c.most_ms);
        EXPECT_EQ(transport.closes, closes + 1);
        EXPECT_EQ(transport.sent == text, c.everything) << transport.sent.size() << " bytes";
        clock.on_wait = nullptr;
        end_asked = false;
    }
}

TEST_F(LinkRings, GatheredOutputGoesOutBeforeDtrDrops) {
    open();
    send("last words");
    EXPECT_EQ(transport.writes, 0);
    link_set_dtr(link, false);
    EXPECT_EQ(transport.sent, "last words");
    EXPECT_EQ(transport.sent_at_dtr, 10u) << "handed over before the line dropped";
}

TEST_F(LinkRings, SingleBytesKeepTheirOrderBehindQueuedOutput) {
    open(1024, 8);
    transport.room = 0;
    clock.on_wait = [&] { transport.room += 3; };
    const std::string text = "0123456789abcdefghij";
    for (char c : text)
        link_send_byte(link, static_cast<uint8_t>(c));
    transport.room = -1;
    link_flush(link);
    EXPECT_EQ(transport.sent, text);
}

TEST_F(LinkRings, PeerGoneWhileSendingEndsTheWaitAndMarksCarrierLost) {
    open(1024, 16);
    transport.room = 0;
    int waits_before_hang_up = 3;
    clock.on_wait = [&] {
        if (--waits_before_hang_up == 0) transport.gone = true;
    };
    send(pattern(500));
    EXPECT_EQ(link->carrier_lost, 1);
    EXPECT_FALSE(link_carrier(link));
    EXPECT_EQ(link_outbound_count(link), 0u);
    EXPECT_EQ(link_read_fd(link), -1);
    EXPECT_EQ(link_write_fd(link), -1);
    const int waits = clock.waits;
    send("more");
    EXPECT_EQ(clock.waits, waits) << "output to a gone peer is discarded at once";
}

TEST_F(LinkRings, InputBeyondTheRingStaysWithTheTransport) {
    open(8, 1024);
    transport.incoming = pattern(20);
    EXPECT_EQ(link_get_byte(link, false), pattern(20)[0]);
    EXPECT_EQ(transport.largest_read, 8) << "never asks for more than the ring holds";
    EXPECT_EQ(transport.incoming.size(), 12u);
    std::string got = pattern(20).substr(0, 1) + receive_all();
    EXPECT_EQ(got, pattern(20));
    EXPECT_LE(transport.largest_read, 8);
}

TEST_F(LinkRings, ReadDescriptorIsWithheldWhileTheRingIsFull) {
    open(4, 1024);
    transport.incoming = "abcdefgh";
    EXPECT_EQ(link_read_fd(link), 40);
    EXPECT_EQ(link_get_byte(link, false), 'a');
    EXPECT_TRUE(link_input_waiting(link));
    EXPECT_EQ(link_get_byte(link, false), 'b');
    EXPECT_EQ(link_get_byte(link, false), 'c');
    EXPECT_EQ(link_get_byte(link, false), 'd');
    EXPECT_EQ(link_get_byte(link, false), 'e');
    EXPECT_EQ(receive_all(), "fgh");
    EXPECT_FALSE(link_input_waiting(link));
}

TEST_F(LinkRings, EnterAsCrLfOrCrNulIsOneKeyEvenAcrossReads) {
    open();
    transport.incoming = "y\r";
    EXPECT_EQ(receive_all(), "y\r");
    transport.incoming = std::string("\n", 1) + "n\r" + std::string(1, '\0') + "\n";
    EXPECT_EQ(receive_all(), "n\r\n");
}

TEST_F(LinkRings, WithoutTelnetIacBytesPassAndAreNotDoubled) {
    open();
    link_flush(link);
    EXPECT_EQ(transport.sent, "") << "no telnet offer on a link without telnet";
    transport.incoming = "\xFF\xFB\x01";
    EXPECT_EQ(receive_all(), "\xFF\xFB\x01");
    send("\xFF");
    link_flush(link);
    EXPECT_EQ(transport.sent, "\xFF");
}

TEST_F(LinkRings, TelnetLinkOffersEchoFiltersCommandsAndDoubles0xFF) {
    open(1024, 1024, true);
    link_flush(link);
    EXPECT_EQ(transport.sent, std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12));
    transport.sent.clear();
    transport.incoming = "a\xFF\xFD\x01"
                         "b\xFF\xFF"
                         "c\r";
    EXPECT_EQ(receive_all(), "ab\xFF"
                             "c\r");
    transport.incoming = std::string(1, '\0') + "\xFF\xFA\x18";
    EXPECT_EQ(receive_all(), "");
    transport.incoming = std::string(1, '\0') + "VT100\xFF\xF0"
                                                "d";
    EXPECT_EQ(receive_all(), "d");
    link_flush(link);
    EXPECT_EQ(transport.sent, "") << "the client's agreement to an offer is not answered";
    send("x\xFFy");
    link_flush(link);
    EXPECT_EQ(transport.sent, "x\xFF\xFFy");
    // The client's own offer of an option the door does not take is refused, once.
    transport.sent.clear();
    transport.incoming = "\xFF\xFB\x1F"
                         "e\xFF\xFB\x1F";
    EXPECT_EQ(receive_all(), "e");
    link_flush(link);
    EXPECT_EQ(transport.sent, "\xFF\xFE\x1F");
}

// A UTF-8 caller on a telnet link: glyphs are translated first (0xFF, the no-break blank, is then
// no 0xFF at all), and a code byte of 0xFF that passes untranslated is still doubled. What the
// caller sends is not translated by the link (the caller's input does that).
TEST_F(LinkRings, Utf8TranslationComesBeforeTheTelnetEscape) {
    open(1024, 1024, true);
    link->utf8 = 1;
    link_flush(link);
    transport.sent.clear();
    send("\xFF\xC4"
         "a\x16\x01\xFF"
         "b");
    link_flush(link);
    EXPECT_EQ(transport.sent, "\xC2\xA0\xE2\x94\x80"
                              "a\x16\x01\xFF\xFF"
                              "b");
    transport.incoming = "\xC3\xA9";
    EXPECT_EQ(receive_all(), "\xC3\xA9");
}

// A caller who takes 7-bit text only: glyphs above 127 go out as ASCII stand-ins, one byte for
// one, before the telnet escape (0xFF, the no-break blank, is a blank, so nothing is doubled),
// and in place of a UTF-8 translation.
TEST_F(LinkRings, SevenBitStandInsComeBeforeTheTelnetEscape) {
    struct Case {
        const char *name;
        bool telnet;
        bool utf8;
    } cases[] = {{"plain", false, false}, {"telnet", true, false}, {"utf8 set too", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(1024, 1024, c.telnet);
        link->seven_bit = 1;
        link->utf8 = c.utf8 ? 1 : 0;
        link_flush(link);
        transport.sent.clear();
        send("Caf\x82 \xC9\xCD\xBB\xFF\x1b[1m\xB3");
        link_flush(link);
        EXPECT_EQ(transport.sent, "Cafe +-+ \x1b[1m|");
        link_close(link);
        link->seven_bit = 0;
        link->utf8 = 0;
    }
}

TEST_F(LinkRings, TelnetDoublingOfALongBufferIsWhole) {
    open(1024, 100, true);
    link_flush(link);
    transport.sent.clear();
    std::string text(3000, '\xFF');
    text += "end";
    send(text);
    link_flush(link);
    EXPECT_EQ(transport.sent, std::string(6000, '\xFF') + "end");
}

TEST_F(LinkRings, WaitingForAByteRunsSupervisionUntilOneArrives) {
    open();
    int waits = 0;
    clock.on_wait = [&] {
        if (++waits == 3) transport.incoming = "k";
    };
    EXPECT_EQ(link_get_byte(link, true), 'k');
    EXPECT_EQ(clock.waits, 3);
    EXPECT_EQ(clock.read_waits, 3) << "each wait is for the read descriptor";
    EXPECT_EQ(idle_runs, 3);
}

TEST_F(LinkRings, WaitingForAByteFromAGonePeerReturnsNoData) {
    open();
    transport.gone = true;
    EXPECT_EQ(link_get_byte(link, true), -1);
    EXPECT_EQ(link->carrier_lost, 1);
    EXPECT_EQ(idle_runs, 1) << "supervision is given the chance to end the session";
}

TEST_F(LinkRings, BytesSentBeforeThePeerWentAreStillRead) {
    open();
    transport.incoming = "bye";
    transport.gone = true;
    EXPECT_EQ(receive_all(), "bye");
    EXPECT_EQ(link->carrier_lost, 1);
}

TEST_F(LinkRings, ClearInboundDiscardsTheRingAndWhatTheTransportHolds) {
    open(16, 1024);
    transport.incoming = "x" + pattern(3000);
    EXPECT_EQ(link_get_byte(link, false), 'x');
    link_clear_inbound(link);
    EXPECT_EQ(transport.incoming, "");
    EXPECT_EQ(link_get_byte(link, false), -1);
    transport.incoming = "after";
    EXPECT_EQ(receive_all(), "after");
}

TEST_F(LinkRings, ClearInboundKeepsAnEnterWhole) {
    open();
    transport.incoming = "ab\r";
    EXPECT_EQ(link_get_byte(link, false), 'a');
    link_clear_inbound(link);
    transport.incoming = "\nz";
    EXPECT_EQ(receive_all(), "z");
}

TEST_F(LinkRings, ZeroRingSizesOpenWithTheDefault) {
    open(0, 0);
    transport.incoming = pattern(2000);
    EXPECT_EQ(link_get_byte(link, false), pattern(1)[0]);
    EXPECT_EQ(transport.largest_read, 1024);
}

TEST_F(LinkRings, MethodFollowsTheLinkKind) {
    const struct {
        uint8_t kind;
        int32_t handle;
        uint16_t port;
        uint16_t method;
    } table[] = {
        {LINK_KIND_AUTO, -1, 0, LINK_METHOD_STDIO},
        {LINK_KIND_AUTO, 5, 0, LINK_METHOD_HANDLE},
        {LINK_KIND_AUTO, -1, 2323, LINK_METHOD_CONNECT},
        {LINK_KIND_STDIO, 5, 2323, LINK_METHOD_STDIO},
        {LINK_KIND_HANDLE, 5, 0, LINK_METHOD_HANDLE},
        {LINK_KIND_HANDLE, -1, 0, LINK_METHOD_STDIO}, // a handle below 0 is standard I/O
        {LINK_KIND_CONNECT, -1, 2323, LINK_METHOD_CONNECT},
    };
    for (const auto &row : table) {
        link->kind = row.kind;
        link->handle = row.handle;
        link->connect_port = row.port;
        ASSERT_EQ(link_open(link), LinkResult::ok);
        EXPECT_EQ(link->method, row.method) << int(row.kind) << " " << row.handle;
        link_close(link);
    }
}

} // namespace
