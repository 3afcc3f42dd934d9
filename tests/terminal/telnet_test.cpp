// The telnet filter: tables of received byte sequences and what the door must see of them, each
// fed in one piece, split in two at every position, and byte by byte; and the send escape.
#include "terminal/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string feed(TelnetFilter &filter, const std::string &bytes) {
    std::vector<uint8_t> out(bytes.size() + 1);
    size_t n = telnet_receive(filter, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                              out.data());
    EXPECT_LE(n, bytes.size());
    return std::string(reinterpret_cast<const char *>(out.data()), n);
}

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
        text += ' ';
    }
    return text;
}

struct Case {
    const char *name;
    std::string in;
    std::string out;
};

const std::string IAC = "\xFF";
const std::string WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE";
const std::string SB = "\xFA", SE = "\xF0";
const std::string NUL(1, '\0');

std::vector<Case> cases() {
    return {
        {"plain text", "hello", "hello"},
        {"empty", "", ""},
        {"will echo removed", "a" + IAC + WILL + "\x01" + "b", "ab"},
        {"wont removed", IAC + WONT + "\x03" + "x", "x"},
        {"do removed", "x" + IAC + DO + "\x18", "x"},
        {"dont removed", IAC + DONT + "\x1F" + "y" + IAC + DONT + "\xFF" + "z", "yz"},
        {"option byte 0xFF is an option, not data", IAC + DO + IAC + "q", "q"},
        {"IAC IAC gives one 0xFF", "a" + IAC + IAC + "b",
         "a\xFF"
         "b"},
        {"two escaped 0xFF", IAC + IAC + IAC + IAC, "\xFF\xFF"},
        {"two-byte commands removed (NOP, GA, AYT, IP)",
         "1" + IAC + "\xF1" + "2" + IAC + "\xF9" + "3" + IAC + "\xF6" + IAC + "\xF4" + "4", "1234"},
        {"stray SE removed", "a" + IAC + SE + "b", "ab"},
        {"subnegotiation removed",
         "n" + IAC + SB + "\x1F" + NUL + "\x50" + NUL + "\x18" + IAC + SE + "m", "nm"},
        {"terminal type subnegotiation with text",
         IAC + SB + "\x18" + NUL + "ANSI" + IAC + SE + "ok", "ok"},
        {"escaped 0xFF inside subnegotiation",
         IAC + SB + "\x1F" + IAC + IAC + "\x01" + IAC + SE + "k", "k"},
        {"command inside unfinished subnegotiation ends it",
         IAC + SB + "\x18" + "abc" + IAC + WILL + "\x01" + "d", "d"},
        {"CR NUL gives CR", "a\r" + NUL + "b", "a\rb"},
        {"CR LF gives CR", "a\r\nb", "a\rb"},
        {"lone LF passes", "a\nb", "a\nb"},
        {"lone NUL passes", "a" + NUL + "b", "a" + NUL + "b"},
        {"CR CR LF gives CR CR", "\r\r\n", "\r\r"},
        {"CR LF LF keeps the second LF", "\r\n\n", "\r\n"},
        {"CR, command, NUL still collapses", "\r" + IAC + "\xF1" + NUL + "x", "\rx"},
        {"CR then 0xFF data", "\r" + IAC + IAC + "\n", "\r\xFF\n"},
        {"unfinished command at the end", "ab" + IAC + WILL, "ab"},
        {"unfinished subnegotiation at the end", "ab" + IAC + SB + "\x18" + "xyz", "ab"},
    };
}

TEST(TelnetFilter, RemovesCommandsWhateverTheSplit) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        {
            TelnetFilter filter;
            EXPECT_EQ(hex(feed(filter, c.in)), hex(c.out)) << "in one piece";
        }
        for (size_t split = 0; split <= c.in.size(); ++split) {
            TelnetFilter filter;
            std::string got = feed(filter, c.in.substr(0, split));
            got += feed(filter, c.in.substr(split));
            EXPECT_EQ(hex(got), hex(c.out)) << "split at " << split;
        }
        TelnetFilter filter;
        std::string got;
        for (char byte : c.in)
            got += feed(filter, std::string(1, byte));
        EXPECT_EQ(hex(got), hex(c.out)) << "byte by byte";
    }
}

TEST(TelnetFilter, FiltersInPlace) {
    std::string bytes = "a" + IAC + IAC + "b" + IAC + DO + "\x01" + "c\r" + NUL + "d";
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    TelnetFilter filter;
    size_t n = telnet_receive(filter, buffer.data(), buffer.size(), buffer.data());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(n)), "a\xFF"
                                                                                  "bc\rd");
}

TEST(TelnetFilter, StateCarriesOverAfterIncompleteCommand) {
    TelnetFilter filter;
    EXPECT_EQ(feed(filter, "x" + IAC), "x");
    EXPECT_EQ(filter.state, TelnetFilter::State::command);
    EXPECT_EQ(feed(filter, DO), "");
    EXPECT_EQ(feed(filter, "\x01"
                           "y"),
              "y");
    EXPECT_EQ(filter.state, TelnetFilter::State::data);
}

// A subnegotiation that never ends must not swallow the caller's input for ever.
TEST(TelnetFilter, EndlessSubnegotiationGivesUpAtItsLimit) {
    TelnetFilter filter;
    std::string body(TELNET_SUBNEGOTIATION_LIMIT, 'z');
    EXPECT_EQ(feed(filter, IAC + SB + "\x18"), "");
    EXPECT_EQ(feed(filter, body.substr(1)), ""); // option byte plus the rest: exactly the limit
    EXPECT_EQ(feed(filter, "after"), "after");
    EXPECT_EQ(filter.state, TelnetFilter::State::data);
    // A subnegotiation of exactly the limit is still removed whole.
    TelnetFilter second;
    EXPECT_EQ(feed(second, IAC + SB + body + IAC + SE + "ok"), "ok");
}

TEST(TelnetEscape, DoublesEvery0xFF) {
    struct {
        std::string in, out;
    } table[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xFF", "\xFF\xFF"},
        {"a\xFF\xFF"
         "b",
         "a\xFF\xFF\xFF\xFF"
         "b"},
        {std::string("\x00\xFE\xFF\x0D", 4), std::string("\x00\xFE\xFF\xFF\x0D", 5)},
    };
    for (const auto &row : table) {
        std::vector<uint8_t> out(row.in.size() * 2 + 1);
        size_t n = telnet_escape(reinterpret_cast<const uint8_t *>(row.in.data()), row.in.size(),
                                 out.data());
        EXPECT_EQ(hex(std::string(out.begin(), out.begin() + static_cast<long>(n))), hex(row.out));
    }
}

TEST(TelnetEscape, EscapedOutputReadsBackUnchanged) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        if (i != 0 && i != '\n' && i != '\r') all += static_cast<char>(i);
    std::vector<uint8_t> wire(all.size() * 2);
    size_t n =
        telnet_escape(reinterpret_cast<const uint8_t *>(all.data()), all.size(), wire.data());
    TelnetFilter filter;
    EXPECT_EQ(hex(feed(filter, std::string(wire.begin(), wire.begin() + static_cast<long>(n)))),
              hex(all));
}

TEST(TelnetOpenOffer, OffersEchoAndSuppressGoAhead) {
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(telnet_open_offer), 6),
              IAC + WILL + "\x01" + IAC + WILL + "\x03");
}

} // namespace
