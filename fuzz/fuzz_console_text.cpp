// Fuzz target: console_write, the local console's drawing of text (a caller's bytes echoed on
// the sysop's screen), against the plain byte-at-a-time model of tests/harness. The first five
// bytes choose the window (left, top, width, height), the sixth whether the window scrolls,
// where the cursor starts and how the rest is cut into pieces; the rest is drawn. Checks that
// the cells, the cursor and the attribute are the model's.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "harness/console_reference.h"
#include "terminal/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const int left = 1 + data[0] % SCREEN_COLUMNS, top = 1 + data[1] % SCREEN_ROWS;
    const int right = left + data[2] % (SCREEN_COLUMNS - left + 1);
    const int bottom = top + data[3] % (SCREEN_ROWS - top + 1);
    const uint8_t attribute = data[4];
    const bool scrolling = (data[5] & 1) != 0;
    const bool at_last_cell = (data[5] & 2) != 0;
    size_t piece = (data[5] >> 2) + 1; // 1 to 64
    const uint8_t *bytes = data + 6;
    const size_t count = size - 6;

    console_initialise(true);
    // Cells that differ row from row, so that a row moved wrongly shows.
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const char character = static_cast<char>('0' + (row + column) % 64);
            console_put_text(column, row, &character, 1, static_cast<uint8_t>(row));
        }
    console_set_window(left, top, right, bottom);
    console_set_scrolling(scrolling);
    console_set_attribute(attribute);
    if (at_last_cell)
        console_set_cursor(right - left + 1, bottom - top + 1);
    else
        console_set_cursor(1, 1);

    static ReferenceConsole model;
    model = ReferenceConsole::of_console(scrolling);
    model.write(bytes, count);
    for (size_t at = 0; at < count;) {
        const size_t length = count - at < piece ? count - at : piece;
        console_write(bytes + at, length);
        // Pieces of varying size, from 1 byte to longer than a row.
        piece = (piece * 5 + bytes[at]) % 97 + 1;
        at += length;
    }
    FUZZ_CHECK(model.matches_console());
    return 0;
}
