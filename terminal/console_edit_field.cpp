// The local field editor: one line of text edited on the console from a source of key events,
// the first printable key replacing the text, Backspace erasing, Enter ending. The session
// hands it its input queue's waiting reader; a test hands it a queue it filled.
#include "terminal/console.h"

#include <algorithm>
#include <cstring>

#include "terminal/input_queue.h"

namespace {

constexpr uint8_t EDIT_FILL_CHARACTER = 177;

} // namespace

// The field lies on one screen row from `column` on; it is cut at the screen's right edge.
// Editing ends on Enter (CR or LF), or when the event source gives no more events.
void console_edit_field(int column, int row, char *text, int maximum_length,
                        bool (*next_event)(InputEvent *event)) {
    if (text == nullptr || maximum_length <= 0 || column < 1 || column > SCREEN_COLUMNS ||
        row < 1 || row > SCREEN_ROWS)
        return;
    int field = std::min(maximum_length, SCREEN_COLUMNS - column + 1);
    int length = static_cast<int>(strnlen(text, static_cast<size_t>(maximum_length)));
    length = std::min(length, field);
    text[length] = '\0';

    const uint8_t attribute = console_get_attribute();
    auto draw = [&]() {
        console_put_text(column, row, text, static_cast<size_t>(length), attribute);
        console_fill(column + length, row, column + field - 1, row,
                     Cell{EDIT_FILL_CHARACTER, attribute});
        console_set_cursor_on_screen(column + length, row);
    };
    draw();

    bool first_key = true;
    bool skip_next = false;
    for (;;) {
        InputEvent event{};
        if (next_event == nullptr || !next_event(&event)) return;
        bool was_first = first_key;
        first_key = false;
        if (skip_next) {
            skip_next = false;
            continue;
        }
        uint8_t character = event.character;
        if (character == 0) {
            skip_next = true;
        } else if (character == 8) {
            if (length > 0) text[--length] = '\0';
            draw();
        } else if (character == 13 || character == 10) {
            return;
        } else if (character >= 32) {
            if (was_first) {
                length = 0;
                text[0] = '\0';
            }
            if (length < field) {
                text[length++] = static_cast<char>(character);
                text[length] = '\0';
            }
            draw();
        }
    }
}
