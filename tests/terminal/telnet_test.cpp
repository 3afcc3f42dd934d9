// The telnet filter: tables of received byte sequences and what the door must see of them, each
// fed in one piece, split in two at every position, and byte by byte; and the send escape.
#include "terminal/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The extra byte gives the buffer a real address even for empty input. The filter only removes
// bytes, so the output can be no longer than the input, which is checked for each piece fed.
std::string feed(TelnetFilter &filter, const std::string &bytes) {
    std::vector<uint8_t> out(bytes.size() + 1);
    size_t n = telnet_receive(filter, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                              out.data());
    EXPECT_LE(n, bytes.size());
    return std::string(reinterpret_cast<const char *>(out.data()), n);
}

// Comparing hex text keeps control bytes readable in a failure message. The loop variable must be
// unsigned: as a negative char, 0xFF would shift to a negative index into the digits.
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
// The count is needed because a string built from a literal zero byte would end before it and be
// empty.
const std::string NUL(1, '\0');

// A CR is passed on at once, and an LF or NUL right after it is dropped, so CR LF LF gives CR LF.
// A removed command between the two does not break the pair, but an escaped 0xFF does, since it is
// data. Some literals are cut in two because a hex escape would take a following letter such as b
// as one more digit.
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
            // The filter remembers an unfinished command and a preceding CR, so each way of
            // feeding starts with a new one. Otherwise a case that ends in the middle of a command
            // would spoil the next.
            TelnetFilter filter;
            EXPECT_EQ(hex(feed(filter, c.in)), hex(c.out)) << "in one piece";
        }
        // The first and last split hand over an empty piece, which must change nothing. The ones
        // between cut each sequence at each of its places, for example between IAC and its command
        // or between CR and NUL.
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
    // Input and output are the same buffer. This works as long as the filter never writes beyond
    // what it has already read; here 11 bytes shrink to 6.
    size_t n = telnet_receive(filter, buffer.data(), buffer.size(), buffer.data());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(n)), "a\xFF"
                                                                                  "bc\rd");
}

TEST(TelnetFilter, StateCarriesOverAfterIncompleteCommand) {
    TelnetFilter filter;
    // The data byte comes out at once, while the IAC is held back as state. The command and its
    // option then arrive in separate calls, and only the option byte ends the sequence.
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
    // The option byte counts towards the limit. The opening above the rest has used one byte of
    // it, so one character is taken off the body to reach the limit exactly.
    std::string body(TELNET_SUBNEGOTIATION_LIMIT, 'z');
    EXPECT_EQ(feed(filter, IAC + SB + "\x18"), "");
    EXPECT_EQ(feed(filter, body.substr(1)), ""); // option byte plus the rest: exactly the limit
    // The first byte beyond the limit ends the subnegotiation and is itself delivered as data, so
    // the whole word arrives and not just "fter".
    EXPECT_EQ(feed(filter, "after"), "after");
    EXPECT_EQ(filter.state, TelnetFilter::State::data);
    // A subnegotiation of exactly the limit is still removed whole.
    TelnetFilter second;
    // Here the first character of the body acts as the option byte. The closing IAC SE comes just
    // as the limit is reached and must still be recognised as the end.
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
        // In the worst case each byte is 0xFF and doubles, so the caller has to provide twice the
        // input length. The one byte more is for the empty row.
        std::vector<uint8_t> out(row.in.size() * 2 + 1);
        size_t n = telnet_escape(reinterpret_cast<const uint8_t *>(row.in.data()), row.in.size(),
                                 out.data());
        EXPECT_EQ(hex(std::string(out.begin(), out.begin() + static_cast<long>(n))), hex(row.out));
    }
}

TEST(TelnetEscape, EscapedOutputReadsBackUnchanged) {
    // NUL, LF and CR are left out because the receiving filter may drop an LF or NUL after a CR,
    // and telnet_escape does not guard against that. Of the 253 bytes left only 0xFF is doubled,
    // which makes 254 on the wire.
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

TEST(TelnetOpen, OffersEchoSuppressGoAheadAndBinaryAndAsksForBinary) {
    TelnetFilter filter;
    // telnet_open returns the bytes to send and also notes in the filter what was offered. That
    // note is why a client's later agreement counts as a reply and gets no answer.
    EXPECT_EQ(hex(telnet_open(filter)),
              hex(IAC + WILL + "\x01" + IAC + WILL + "\x03" + IAC + WILL + std::string(1, '\0') +
                  IAC + DO + std::string(1, '\0')));
}

// What the door answers to a client's negotiation after its own offer, option by option: the
// door's requests are answered by the client and not answered again; the client's own requests
// are answered once, accepted for BINARY and SUPPRESS-GO-AHEAD from the client and for ECHO,
// SUPPRESS-GO-AHEAD and BINARY from the door, refused for everything else; a request for what
// already is gets no answer.
struct NegotiationCase {
    const char *name;
    std::string received;
    std::string answers;
};

const std::string BINARY(1, '\0');
const std::string ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1F", LINEMODE = "\x22";

// An answer is due only when a request changes something or is refused for the first time. With DO
// ECHO, DONT ECHO, DONT ECHO, the first agrees to the offer, the second turns the option off and
// gets WONT, and the third finds it off already. A refusal is remembered too, so asking for the
// terminal type again after withdrawing the request brings no second WONT.
const NegotiationCase negotiation_cases[] = {
    {"client agrees to every offer",
     IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY, ""},
    {"client refuses the offers", IAC + DONT + ECHO_ + IAC + DONT + BINARY + IAC + WONT + BINARY,
     ""},
    {"agreement repeated is not answered", IAC + DO + ECHO_ + IAC + DO + ECHO_ + IAC + DO + ECHO_,
     ""},
    {"client offers SGA: accepted once", IAC + WILL + SGA + IAC + WILL + SGA, IAC + DO + SGA},
    {"client offers to echo: refused once", IAC + WILL + ECHO_ + IAC + WILL + ECHO_,
     IAC + DONT + ECHO_},
    {"client offers NAWS and terminal type: refused", IAC + WILL + NAWS + IAC + WILL + TTYPE,
     IAC + DONT + NAWS + IAC + DONT + TTYPE},
    {"client asks the door for terminal type and linemode: refused",
     IAC + DO + TTYPE + IAC + DO + LINEMODE, IAC + WONT + TTYPE + IAC + WONT + LINEMODE},
    {"refusal of what is off is not answered", IAC + WONT + NAWS + IAC + DONT + TTYPE, ""},
    {"refused request, its withdrawal and the request again: one answer",
     IAC + DO + TTYPE + IAC + DONT + TTYPE + IAC + DO + TTYPE, IAC + WONT + TTYPE},
    {"client turns an agreed option off: agreed once",
     IAC + DO + ECHO_ + IAC + DONT + ECHO_ + IAC + DONT + ECHO_, IAC + WONT + ECHO_},
    {"client turns it on again after a refusal",
     IAC + DONT + ECHO_ + IAC + DO + ECHO_ + IAC + DO + ECHO_, IAC + WILL + ECHO_},
    {"client's BINARY off then on again",
     IAC + WILL + BINARY + IAC + WONT + BINARY + IAC + WILL + BINARY,
     IAC + DONT + BINARY + IAC + DO + BINARY},
    {"negotiation between data is removed from it",
     "a" + IAC + WILL + NAWS + "b" + IAC + DO + TTYPE + "c",
     IAC + DONT + NAWS + IAC + WONT + TTYPE},
};

TEST(TelnetNegotiation, EachRequestAnsweredOnceWhateverTheSplit) {
    for (const NegotiationCase &c : negotiation_cases) {
        for (size_t split = 0; split <= c.received.size(); ++split) {
            TelnetFilter filter;
            // The offer must be made first, because these cases depend on it: without it, DO ECHO
            // would be a new request instead of the reply to an offer.
            telnet_open(filter);
            std::string answers;
            std::vector<uint8_t> out(c.received.size() + 1);
            const auto *in = reinterpret_cast<const uint8_t *>(c.received.data());
            size_t n = telnet_receive(filter, in, split, out.data(), &answers);
            // The second piece is written behind the data of the first and adds to the same
            // answers string, so both results can be checked as if the input had come whole.
            n += telnet_receive(filter, in + split, c.received.size() - split, out.data() + n,
                                &answers);
            EXPECT_EQ(hex(answers), hex(c.answers)) << c.name << ", split at " << split;
            // A request has three bytes and gets at most one answer of three bytes, so the answers
            // cannot outgrow what was received.
            EXPECT_LE(answers.size(), c.received.size()) << c.name;
            std::string data(reinterpret_cast<const char *>(out.data()), n);
            // None of the cases contains an escaped 0xFF, so such a byte in the data could only be
            // a piece of a command that got through.
            EXPECT_EQ(data.find('\xFF'), std::string::npos) << c.name;
        }
    }
}

// A storm of requests is answered with no more bytes than it had, and two doors answering each
// other's answers stop at once: what one door answers, fed to a filter in the state the client
// would be in, brings no new answer.
TEST(TelnetNegotiation, AnOptionStormIsBoundedAndAnswersDoNotLoop) {
    TelnetFilter filter;
    telnet_open(filter);
    std::string storm;
    // The command goes round WILL, WONT, DO and DONT from one round to the next, and each round
    // covers 37 options from 0 to 252. That makes 7400 requests or 22200 bytes, without a single
    // byte of data.
    for (int round = 0; round < 200; ++round)
        for (int option = 0; option < 256; option += 7)
            storm += IAC + std::string(1, static_cast<char>(0xFB + round % 4)) +
                     std::string(1, static_cast<char>(option));
    std::string answers;
    std::vector<uint8_t> out(storm.size());
    EXPECT_EQ(telnet_receive(filter, reinterpret_cast<const uint8_t *>(storm.data()), storm.size(),
                             out.data(), &answers),
              0u);
    EXPECT_LE(answers.size(), storm.size());

    // Two filters facing each other: the door's offer and every answer go back and forth until
    // neither side has anything more to say.
    TelnetFilter door, client;
    // The added request for the terminal type is one the other side refuses, so a refusal also
    // travels between the two filters.
    std::string to_client = telnet_open(door) + IAC + DO + TTYPE;
    std::string to_door = telnet_open(client);
    int exchanges = 0;
    // The cap of 10 turns an endless exchange into a failed check below instead of a test that
    // hangs.
    while ((!to_client.empty() || !to_door.empty()) && exchanges < 10) {
        std::string from_door, from_client;
        // Only the answers matter here, so both calls write their data to the same buffer, which
        // is large enough for either input.
        std::vector<uint8_t> scratch(to_client.size() + to_door.size() + 1);
        telnet_receive(client, reinterpret_cast<const uint8_t *>(to_client.data()),
                       to_client.size(), scratch.data(), &from_client);
        telnet_receive(door, reinterpret_cast<const uint8_t *>(to_door.data()), to_door.size(),
                       scratch.data(), &from_door);
        // Both sides must have read the old strings before these are replaced, as if the messages
        // had crossed on the line.
        to_client = from_door;
        to_door = from_client;
        ++exchanges;
    }
    // The first exchange carries the offers and the second the answers to them. Those answers only
    // confirm or refuse, so they need no reply and the loop ends early.
    EXPECT_LT(exchanges, 4);
}

} // namespace
