// Frames and the message box of the local console: boxes drawn over the screen's cells that,
// taken away, put back what they covered. Drawn with the console model's cell operations.
#include "terminal/console.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int MESSAGE_TOP = 10;
constexpr int MESSAGE_BOTTOM = 14;
constexpr int MESSAGE_TEXT_ROW = 12;
constexpr int MESSAGE_MAX_LENGTH = 74;
constexpr uint8_t MESSAGE_ATTRIBUTE = 0x19;

// Frame characters of the local console: top-left, horizontal, top-right, vertical,
// bottom-left, bottom-right (single lines across, double lines down).
constexpr uint8_t FRAME_CHARACTERS[6] = {214, 196, 183, 186, 211, 189};

// The message box on the screen, and the cells it covers.
struct MessageBox {
    bool shown = false;
    int left = 0, right = 0;
    std::vector<Cell> saved;
};
MessageBox message;

// The cells of a rectangle on the screen, row by row. Throws std::bad_alloc.
void save_cells(int left, int top, int right, int bottom, std::vector<Cell> &saved) {
    saved.resize(static_cast<size_t>((right - left + 1) * (bottom - top + 1)));
    console_get_block(left, top, right, bottom, saved.data());
}

void put_cell(int column, int row, uint8_t character, uint8_t attribute) {
    console_put_text(column, row, reinterpret_cast<const char *>(&character), 1, attribute);
}

// Draws the border and blank interior of a box; the title, when given, sits centred in the
// top edge between blanks.
void draw_frame(int left, int top, int right, int bottom, uint8_t attribute, const char *title,
                uint8_t title_attribute) {
    const uint8_t *c = FRAME_CHARACTERS;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            uint8_t character = ' ';
            bool top_edge = row == top, bottom_edge = row == bottom;
            bool left_edge = column == left, right_edge = column == right;
            if (top_edge)
                character = left_edge ? c[0] : right_edge ? c[2] : c[1];
            else if (bottom_edge)
                character = left_edge ? c[4] : right_edge ? c[5] : c[1];
            else if (left_edge || right_edge)
                character = c[3];
            put_cell(column, row, character, attribute);
        }
    }
    if (title == nullptr || title[0] == '\0') return;
    int room = right - left - 1 - 2; // inside the corners, less the two blanks
    if (room <= 0) return;
    int length = static_cast<int>(strnlen(title, static_cast<size_t>(room)));
    int start = left + 1 + (right - left - 1 - (length + 2)) / 2;
    put_cell(start, top, ' ', title_attribute);
    console_put_text(start + 1, top, title, static_cast<size_t>(length), title_attribute);
    put_cell(start + 1 + length, top, ' ', title_attribute);
}

} // namespace

struct ConsoleFrame {
    int left, top, right, bottom;
    std::vector<Cell> saved;
};

ConsoleFrame *console_open_frame(int left, int top, int right, int bottom, uint8_t attribute,
                                 const char *title, uint8_t title_attribute) {
    if (left < 1 || top < 1 || right > SCREEN_COLUMNS || bottom > SCREEN_ROWS || right - left < 1 ||
        bottom - top < 1)
        return nullptr;
    ConsoleFrame *frame = new (std::nothrow) ConsoleFrame{left, top, right, bottom, {}};
    if (frame == nullptr) return nullptr;
    try {
        save_cells(left, top, right, bottom, frame->saved);
    } catch (const std::bad_alloc &) {
        delete frame;
        return nullptr;
    }
    draw_frame(left, top, right, bottom, attribute, title, title_attribute);
    return frame;
}

void console_close_frame(ConsoleFrame *frame) {
    if (frame == nullptr) return;
    console_put_block(frame->left, frame->top, frame->right, frame->bottom, frame->saved.data());
    delete frame;
}

void console_message(const char *text, const char *title, uint8_t title_attribute) {
    if (console_is_silent()) return;
    console_remove_message();
    if (text == nullptr) text = "";
    int length = static_cast<int>(strnlen(text, MESSAGE_MAX_LENGTH));
    int width = length + 4;
    int left = 40 - width / 2;
    int right = left + width - 1;
    try {
        save_cells(left, MESSAGE_TOP, right, MESSAGE_BOTTOM, message.saved);
    } catch (const std::bad_alloc &) {
        return;
    }
    message.shown = true;
    message.left = left;
    message.right = right;
    draw_frame(left, MESSAGE_TOP, right, MESSAGE_BOTTOM, MESSAGE_ATTRIBUTE, title, title_attribute);
    console_put_text(42 - width / 2, MESSAGE_TEXT_ROW, text, static_cast<size_t>(length),
                     MESSAGE_ATTRIBUTE);
    console_show_caret(false);
}

void console_remove_message() {
    if (!message.shown) return;
    console_put_block(message.left, MESSAGE_TOP, message.right, MESSAGE_BOTTOM,
                      message.saved.data());
    message.shown = false;
    message.saved.clear();
    console_show_caret(true);
}

void console_forget_message() {
    message = MessageBox{};
}
