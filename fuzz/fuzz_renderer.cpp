// Fuzz target: the local ANSI and AVATAR renderer on the headless console. The first byte sets
// how the bytes are cut into pieces; the rest is rendered once whole and once piece by piece.
// Checks after every call that the window lies inside the 80x25 screen and the cursor inside
// the window and the screen, and at the end that the pieces drew the same screen, cursor and
// colour changes as the whole (a sequence split anywhere renders the same).
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/console.h"

namespace {

std::vector<uint8_t> applied;
void record_attribute(uint8_t attribute) {
    applied.push_back(attribute);
}

void check_inside_screen() {
    TextInfo info = console_get_text_info();
    FUZZ_CHECK(info.window_left >= 1 && info.window_left <= info.window_right &&
               info.window_right <= SCREEN_COLUMNS);
    FUZZ_CHECK(info.window_top >= 1 && info.window_top <= info.window_bottom &&
               info.window_bottom <= SCREEN_ROWS);
    FUZZ_CHECK(info.cursor_column >= 1 &&
               info.cursor_column <= info.window_right - info.window_left + 1);
    FUZZ_CHECK(info.cursor_row >= 1 && info.cursor_row <= info.window_bottom - info.window_top + 1);
    const ConsoleScreen &screen = console_screen();
    FUZZ_CHECK(screen.cursor_column >= 1 && screen.cursor_column <= SCREEN_COLUMNS);
    FUZZ_CHECK(screen.cursor_row >= 1 && screen.cursor_row <= SCREEN_ROWS);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t *bytes = data + 1;
    size_t count = size - 1;
    size_t piece = (data[0] & 0x0F) + 1;

    console_initialise(true);
    applied.clear();
    console_emulate(bytes, count, record_attribute);
    check_inside_screen();
    static ConsoleScreen whole;
    whole = console_screen();
    TextInfo whole_info = console_get_text_info();
    std::vector<uint8_t> whole_applied = applied;

    console_initialise(true);
    applied.clear();
    for (size_t at = 0; at < count;) {
        size_t length = count - at < piece ? count - at : piece;
        console_emulate(bytes + at, length, record_attribute);
        check_inside_screen();
        // Pieces of varying size: the next piece is shorter or longer by the byte just drawn.
        piece = (piece + bytes[at]) % 17 + 1;
        at += length;
    }
    FUZZ_CHECK(console_screen() == whole);
    TextInfo info = console_get_text_info();
    FUZZ_CHECK(
        info.window_left == whole_info.window_left && info.window_top == whole_info.window_top &&
        info.window_right == whole_info.window_right &&
        info.window_bottom == whole_info.window_bottom && info.attribute == whole_info.attribute);
    FUZZ_CHECK(applied == whole_applied);
    return 0;
}
