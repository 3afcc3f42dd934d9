// plain_run_length, the scan the output filters use to find where a run of plain text ends:
// checked against its definition (the first byte at or above the limit or among the stops)
// for every length around the 16-byte groups it tests at once, with the ending byte at every
// position, and on random bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "terminal/byte_runs.h"

namespace {

struct Rule {
    const char *name;
    unsigned limit;
    std::vector<uint8_t> stops;
};

const Rule RULES[] = {
    {"stops_without_limit", 256, {0x0C, 0x16, 0x19, 0x1B}},
    {"limit_and_stops", 0x7F, {0x1B, 0x16, 0x19}},
    {"limit_alone", 0x80, {}},
    {"stop_at_zero_and_ff", 256, {0x00, 0xFF}},
};

size_t by_definition(const std::vector<uint8_t> &bytes, const Rule &rule) {
    for (size_t n = 0; n < bytes.size(); ++n) {
        if (bytes[n] >= rule.limit) return n;
        for (uint8_t stop : rule.stops)
            if (bytes[n] == stop) return n;
    }
    return bytes.size();
}

size_t scanned(const std::vector<uint8_t> &bytes, const Rule &rule) {
    return plain_run_length(bytes.data(), bytes.size(), rule.limit, rule.stops.data(),
                            rule.stops.size());
}

// Bytes that end a run under the rule: each stop, the limit itself and the highest byte.
std::vector<uint8_t> enders(const Rule &rule) {
    std::vector<uint8_t> out = rule.stops;
    if (rule.limit <= 0xFF) {
        out.push_back(static_cast<uint8_t>(rule.limit));
        out.push_back(0xFF);
    }
    return out;
}

TEST(PlainRunLength, EndsAtTheFirstEndingByteWhereverItIs) {
    for (const Rule &rule : RULES) {
        SCOPED_TRACE(rule.name);
        for (size_t length = 0; length <= 70; ++length) {
            // A plain byte that no rule stops at.
            std::vector<uint8_t> bytes(length, 'a');
            ASSERT_EQ(scanned(bytes, rule), length) << "no ending byte, length " << length;
            for (uint8_t ender : enders(rule))
                for (size_t at = 0; at < length; ++at) {
                    bytes.assign(length, 'a');
                    bytes[at] = ender;
                    if (at + 1 < length) bytes[length - 1] = ender; // a later one does not count
                    ASSERT_EQ(scanned(bytes, rule), at)
                        << "length " << length << ", byte " << int(ender) << " at " << at;
                }
        }
    }
}

TEST(PlainRunLength, AgreesWithTheDefinitionOnRandomBytes) {
    std::mt19937 generator(1407);
    for (const Rule &rule : RULES) {
        SCOPED_TRACE(rule.name);
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> bytes(generator() % 100);
            // Mostly plain text, so that runs get long; now and then any byte.
            for (uint8_t &byte : bytes)
                byte = generator() % 40 == 0 ? static_cast<uint8_t>(generator())
                                             : static_cast<uint8_t>(0x20 + generator() % 0x5F);
            ASSERT_EQ(scanned(bytes, rule), by_definition(bytes, rule)) << "round " << round;
        }
    }
}

} // namespace
