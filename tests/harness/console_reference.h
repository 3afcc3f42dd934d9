// A plain model of console_write, for checking the console's drawing against: it takes one
// byte at a time and scrolls by moving every cell of the window up a row, the most direct
// reading of the rules (bell, backspace, tab, line feed and carriage return act, every other
// byte is stored with the drawing attribute and moves the cursor on, wrapping past the
// window's right edge). It draws into its own copy of the screen and never touches the
// console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/console.h"

struct ReferenceConsole {
    Cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    int left = 1, top = 1, right = SCREEN_COLUMNS, bottom = SCREEN_ROWS; // window, screen
    int column = 1, row = 1; // cursor, relative to the window
    uint8_t attribute = 7;
    bool scrolling = true;
    int beeps = 0;

    // The live console's cells, window, cursor and attribute, with the scrolling given (the
    // console has no getter for it).
    static ReferenceConsole of_console(bool scrolling) {
        ReferenceConsole model;
        const ConsoleScreen &screen = console_screen();
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLUMNS; ++c)
                model.cells[r][c] = screen.cells[r][c];
        const TextInfo info = console_get_text_info();
        model.left = info.window_left;
        model.top = info.window_top;
        model.right = info.window_right;
        model.bottom = info.window_bottom;
        model.column = info.cursor_column;
        model.row = info.cursor_row;
        model.attribute = info.attribute;
        model.scrolling = scrolling;
        return model;
    }

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }

    void write(const uint8_t *bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            write_byte(bytes[i]);
    }

    void line_feed() {
        if (row < height()) {
            ++row;
            return;
        }
        if (!scrolling) return;
        for (int r = top; r < bottom; ++r)
            for (int c = left; c <= right; ++c)
                cells[r - 1][c - 1] = cells[r][c - 1];
        for (int c = left; c <= right; ++c)
            cells[bottom - 1][c - 1] = Cell{' ', attribute};
    }

    void write_byte(uint8_t byte) {
        switch (byte) {
        case 7:
            ++beeps;
            return;
        case 8:
            if (column > 1) --column;
            return;
        case 9: {
            const int next = ((column - 1) / 8 + 1) * 8;
            if (next >= width()) {
                column = 1;
                line_feed();
            } else {
                column = next + 1;
            }
            return;
        }
        case 10:
            line_feed();
            return;
        case 13:
            column = 1;
            return;
        default:
            cells[top + row - 2][left + column - 2] = Cell{byte, attribute};
            if (++column > width()) {
                column = 1;
                line_feed();
            }
        }
    }

    // Whether the live console shows the same cells, cursor and attribute.
    bool matches_console() const {
        const ConsoleScreen &screen = console_screen();
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLUMNS; ++c)
                if (screen.cells[r][c] != cells[r][c]) return false;
        const TextInfo info = console_get_text_info();
        return info.cursor_column == column && info.cursor_row == row &&
               info.attribute == attribute && info.window_left == left && info.window_top == top &&
               info.window_right == right && info.window_bottom == bottom;
    }
};
