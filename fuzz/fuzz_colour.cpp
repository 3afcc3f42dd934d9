// Fuzz target: the colour description parser and the name casing. The first byte is the stop
// character, the rest the text. Checks that parsing stops exactly at the first stop character
// or the end, that the description read on its own gives the same attribute, that letter case
// does not matter, and that name casing keeps the length (less one trailing line feed) and is
// stable when applied twice.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "terminal/colour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    char stop = static_cast<char>(data[0]);
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const char *begin = text.c_str();
    size_t length = std::strlen(begin);

    const char *end = nullptr;
    uint8_t attribute = parse_colour_description(door_control.colour_words, begin, stop, &end);
    FUZZ_CHECK(end != nullptr && end >= begin && end <= begin + length);
    FUZZ_CHECK(*end == '\0' || (stop != '\0' && *end == stop));
    for (const char *p = begin; p < end; ++p)
        FUZZ_CHECK(stop == '\0' || *p != stop);

    std::string description(begin, static_cast<size_t>(end - begin));
    FUZZ_CHECK(parse_colour_description(door_control.colour_words, description.c_str(), '\0') ==
               attribute);

    std::string flipped = text;
    for (char &c : flipped) {
        if (c == stop) continue;
        if (c >= 'a' && c <= 'z' && c - 'a' + 'A' != stop)
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && c - 'A' + 'a' != stop)
            c = static_cast<char>(c - 'A' + 'a');
    }
    FUZZ_CHECK(parse_colour_description(door_control.colour_words, flipped.c_str(), stop) ==
               attribute);

    std::string name(begin);
    capitalise_name(&name[0]);
    size_t cased = std::strlen(name.c_str());
    bool had_line_feed = length > 0 && begin[length - 1] == '\n';
    FUZZ_CHECK(cased == length - (had_line_feed ? 1 : 0));
    if (cased == 0 || name[cased - 1] != '\n') {
        std::string again = name.c_str();
        capitalise_name(&again[0]);
        FUZZ_CHECK(std::strcmp(again.c_str(), name.c_str()) == 0);
    }
    return 0;
}
