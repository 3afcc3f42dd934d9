// Fuzz target: print_formatted's walk over colour descriptions, in a remote session run by the
// scripted-session harness (fake link, headless console). The first byte picks ANSI or AVATAR
// codes, the second the delimiter, the rest is the text, passed as the value of "%s" so that
// it is never a format. Checks that the caller reads exactly the text outside the delimited
// descriptions, and that the colour both screens are left with is the one the last
// description names. Then the same text as a value of print_formatted_literal: the caller gets
// it byte for byte between the format's own two colours.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "session/output.h"
#include "terminal/colour.h"
#include "terminal/console.h"
#include "tests/harness/session_harness.h"

namespace {

ScriptedSession *session = nullptr;

// What the walk shows and the last description it reads.
struct Expected {
    std::string visible;
    bool described = false;
    std::string last_description;
};

Expected expected_output(const std::string &text, char delimiter) {
    Expected expected;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != delimiter) {
            expected.visible += text[i++];
            continue;
        }
        size_t close = text.find(delimiter, i + 1);
        if (i + 1 < text.size()) {
            expected.described = true;
            expected.last_description =
                text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        }
        if (close == std::string::npos) break;
        i = close + 1;
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    if (session == nullptr) {
        session = new ScriptedSession(ScriptedSession::Mode::remote_ansi);
        session->start();
    }
    door_control.user_avatar = data[0] & 1;
    door_control.user_ansi = 1;
    char delimiter = data[1] != 0 ? static_cast<char>(data[1]) : '`';
    door_control.colour_delimiter = delimiter;

    // The text as the caller would see it: no escape or AVATAR lead-in bytes of its own, and
    // short enough for the expansion buffer.
    std::string text;
    for (size_t i = 2; i < size && data[i] != 0 && text.size() < 500; ++i) {
        char c = static_cast<char>(data[i]);
        text += (c == '\x1b' || c == '\x16') ? '.' : c;
    }
    if (delimiter == '\x1b' || delimiter == '\x16') return 0;

    session->take_sent();
    uint16_t before = door_control.current_attribute;
    int code = run_until_exit([&] { print_formatted("%s", text.c_str()); });
    FUZZ_CHECK(code == -1);

    Expected expected = expected_output(text, delimiter);
    FUZZ_CHECK(visible_text(session->take_sent()) == expected.visible);
    if (expected.described) {
        uint8_t attribute = parse_colour_description(door_control.colour_words,
                                                     expected.last_description.c_str(), '\0');
        FUZZ_CHECK(door_control.current_attribute == attribute);
        FUZZ_CHECK(console_get_attribute() == attribute);
    } else {
        FUZZ_CHECK(door_control.current_attribute == before);
    }

    if (text.size() > 490) return 0; // with the format's 20 bytes, within the expansion buffer
    door_control.colour_delimiter = '`';
    code = run_until_exit([&] { print_formatted_literal("`bright white`%s`grey`", text.c_str()); });
    FUZZ_CHECK(code == -1);
    const std::string sent = session->take_sent();
    FUZZ_CHECK(visible_text(sent) == text);
    FUZZ_CHECK(sent.find(text) != std::string::npos);
    FUZZ_CHECK(door_control.current_attribute == 0x07);
    return 0;
}
