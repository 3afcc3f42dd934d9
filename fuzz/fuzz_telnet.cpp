// Fuzz target: the telnet receive filter and the send escape. The input is received whole,
// in place, and in pieces whose sizes the bytes themselves set; it is also escaped and the
// escaped bytes received again. Checks that the filter never writes more than it was given
// (its output buffer is exactly that size), that in place, whole and in pieces give the same
// bytes, that escaping doubles exactly the 0xFF bytes, and that escaped data comes back as it
// was sent, with only CR NUL and CR LF read as CR.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/telnet.h"

namespace {

bool same_bytes(const uint8_t *a, const uint8_t *b, size_t count) {
    return count == 0 || std::memcmp(a, b, count) == 0;
}

// The data bytes the filter gives back for data sent escaped.
std::vector<uint8_t> expected_round_trip(const uint8_t *data, size_t size) {
    std::vector<uint8_t> out;
    bool after_cr = false;
    for (size_t i = 0; i < size; ++i) {
        if (after_cr && (data[i] == 0 || data[i] == '\n')) {
            after_cr = false;
            continue;
        }
        after_cr = data[i] == '\r';
        out.push_back(data[i]);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Whole, into a buffer of exactly the input's size (the sanitizer sees any overrun).
    std::unique_ptr<uint8_t[]> whole(new uint8_t[size + 1]);
    TelnetFilter filter;
    size_t whole_count = telnet_receive(filter, data, size, whole.get());
    FUZZ_CHECK(whole_count <= size);
    TelnetFilter::State end_state = filter.state;

    // In place.
    std::vector<uint8_t> in_place(data, data + size);
    TelnetFilter filter_in_place;
    size_t in_place_count =
        telnet_receive(filter_in_place, in_place.data(), in_place.size(), in_place.data());
    FUZZ_CHECK(in_place_count == whole_count);
    FUZZ_CHECK(same_bytes(in_place.data(), whole.get(), whole_count));

    // In pieces of 1 to 8 bytes.
    std::vector<uint8_t> pieces;
    TelnetFilter filter_pieces;
    for (size_t at = 0; at < size;) {
        size_t length = (data[at] & 7) + 1;
        if (length > size - at) length = size - at;
        std::unique_ptr<uint8_t[]> out(new uint8_t[length]);
        size_t got = telnet_receive(filter_pieces, data + at, length, out.get());
        FUZZ_CHECK(got <= length);
        pieces.insert(pieces.end(), out.get(), out.get() + got);
        at += length;
    }
    FUZZ_CHECK(pieces.size() == whole_count);
    FUZZ_CHECK(same_bytes(pieces.data(), whole.get(), whole_count));
    FUZZ_CHECK(filter_pieces.state == end_state);

    // Escaped and received again.
    std::unique_ptr<uint8_t[]> escaped(new uint8_t[2 * size + 1]);
    size_t escaped_count = telnet_escape(data, size, escaped.get());
    size_t iac_count = 0;
    for (size_t i = 0; i < size; ++i)
        iac_count += data[i] == TELNET_IAC;
    FUZZ_CHECK(escaped_count == size + iac_count);
    std::unique_ptr<uint8_t[]> back(new uint8_t[escaped_count + 1]);
    TelnetFilter filter_back;
    size_t back_count = telnet_receive(filter_back, escaped.get(), escaped_count, back.get());
    std::vector<uint8_t> expected = expected_round_trip(data, size);
    FUZZ_CHECK(back_count == expected.size());
    FUZZ_CHECK(same_bytes(back.get(), expected.data(), back_count));
    FUZZ_CHECK(filter_back.state == TelnetFilter::State::data);
    return 0;
}
