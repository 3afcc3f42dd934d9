// The Enter filter: one Enter, sent as CR, CR LF, CR NUL or a lone LF, reaches the input as one
// key, whatever the split of the bytes between reads.
#include "terminal/enter_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one chunk through the filter and returns what is left of it. The spare byte in `out` keeps
// data() a usable pointer when the chunk is empty, as it is for the splits at both ends.
std::string feed(EnterFilter &filter, const std::string &bytes) {
    std::vector<uint8_t> out(bytes.size() + 1);
    size_t n = enter_filter(filter, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                            out.data());
    return std::string(reinterpret_cast<const char *>(out.data()), n);
}

// Built with a length because a "\0" literal would convert to an empty string.
const std::string NUL(1, '\0');

struct Case {
    const char *name;
    std::string in;
    std::string out;
};

TEST(EnterFilter, OneEnterIsOneKeyWhateverTheSplit) {
    const Case table[] = {
        {"CR", "y\r", "y\r"},
        {"CR LF", "y\r\n", "y\r"},
        {"CR NUL", "y\r" + NUL, "y\r"},
        {"lone LF", "y\n", "y\n"},
        {"lone NUL", "a" + NUL + "b", "a" + NUL + "b"},
        {"two Enters as CR LF", "\r\n\r\n", "\r\r"},
        {"two Enters as CR", "\r\r", "\r\r"},
        {"CR LF LF: the second LF is an Enter of its own", "\r\n\n", "\r\n"},
        {"LF CR: both pass", "\n\r", "\n\r"},
        {"CR NUL LF: only the NUL goes", "\r" + NUL + "\n", "\r\n"},
        {"text between", "ab\r\ncd\r" + NUL + "ef\n", "ab\rcd\ref\n"},
        {"0xFF and high bytes untouched", "\xFF\r\n\x80", "\xFF\r\x80"},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        // Covers the cut between CR and its LF or NUL: the filter has to remember across calls
        // that the last byte was a CR. Both halves go through the same filter, and each split
        // starts with a new one so that no memory leaks in.
        for (size_t split = 0; split <= c.in.size(); ++split) {
            EnterFilter filter;
            std::string got = feed(filter, c.in.substr(0, split));
            got += feed(filter, c.in.substr(split));
            EXPECT_EQ(got, c.out) << "split at " << split;
        }
        EnterFilter filter;
        std::string got;
        for (char byte : c.in)
            got += feed(filter, std::string(1, byte));
        EXPECT_EQ(got, c.out) << "byte by byte";
    }
}

TEST(EnterFilter, FiltersInPlace) {
    std::string bytes = "a\r\nb\r" + NUL + "c";
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    EnterFilter filter;
    // Input and output are the same buffer. This works because the filter only removes bytes, so
    // writing cannot overtake reading: here 7 bytes become 5.
    size_t n = enter_filter(filter, buffer.data(), buffer.size(), buffer.data());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(n)), "a\rb\rc");
}

} // namespace
