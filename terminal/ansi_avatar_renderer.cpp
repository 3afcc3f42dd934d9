// The local ANSI and AVATAR renderer as tables: each parser state has a list of byte ranges,
// each with an action and the state that follows (an action may choose another). ANSI control
// sequences are dispatched through a table of final characters, AVATAR commands through a
// table of command bytes with their argument counts. Positions are relative to the console's
// output window, like the console cursor; the console keeps the cursor inside the window.
#include "terminal/ansi_avatar_renderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "terminal/byte_runs.h"
#include "terminal/console.h"

namespace {

enum RendererState : uint8_t {
    GROUND,
    ESCAPE,           // after ESC
    CSI,              // after ESC [
    CSI_IGNORE,       // an overlong sequence, dropped up to its final character
    AVATAR_COMMAND,   // after Ctrl-V
    AVATAR_ARGUMENTS, // gathering the argument bytes of an AVATAR command
};

struct Context {
    AnsiAvatarRenderer &renderer;
    void (*attribute_applied)(uint8_t);
};

using Action = void (*)(Context &, uint8_t byte);

struct Transition {
    uint8_t first, last;
    Action action; // may be null
    RendererState next;
};

void feed(Context &context, uint8_t byte);

// ---- console helpers ---------------------------------------------------------------------

struct Window {
    int left, top, right, bottom;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Window current_window() {
    TextInfo info = console_get_text_info();
    return Window{info.window_left, info.window_top, info.window_right, info.window_bottom};
}

void cursor(int *column, int *row) {
    console_get_cursor(column, row);
}

void apply_attribute(Context &context, uint8_t attribute) {
    console_set_attribute(attribute);
    if (context.attribute_applied != nullptr) context.attribute_applied(attribute);
}

bool is_console_control(uint8_t byte) {
    return byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13;
}

// Pushes the rest of the cursor's line one cell right (the last cell falls off the window).
void open_gap_at_cursor() {
    Window window = current_window();
    int column, row;
    cursor(&column, &row);
    int screen_column = window.left + column - 1, screen_row = window.top + row - 1;
    if (screen_column < window.right)
        console_copy_block(screen_column, screen_row, window.right - 1, screen_row,
                           screen_column + 1, screen_row);
}

void draw_byte(Context &context, uint8_t byte) {
    if (context.renderer.insert_mode && !is_console_control(byte)) open_gap_at_cursor();
    console_write(&byte, 1);
}

// A rectangle given relative to the window, clipped to it; false when nothing is left.
bool window_area(int left, int top, int right, int bottom, Window *area) {
    Window window = current_window();
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, window.width());
    bottom = std::min(bottom, window.height());
    if (left > right || top > bottom) return false;
    *area = Window{window.left + left - 1, window.top + top - 1, window.left + right - 1,
                   window.top + bottom - 1};
    return true;
}

// The area of `rows` by `columns` cells from the cursor, clipped to the window, filled with one
// character in one attribute.
void fill_from_cursor(uint8_t character, uint8_t attribute, int rows, int columns) {
    if (rows <= 0 || columns <= 0) return;
    int column, row;
    cursor(&column, &row);
    Window area;
    if (!window_area(column, row, column + columns - 1, row + rows - 1, &area)) return;
    console_fill(area.left, area.top, area.right, area.bottom, Cell{character, attribute});
}

void scroll_area(int lines, int top, int left, int bottom, int right, bool up) {
    Window area;
    if (lines <= 0 || !window_area(left, top, right, bottom, &area)) return;
    Cell blank{' ', console_get_attribute()};
    if (lines >= area.height()) {
        console_fill(area.left, area.top, area.right, area.bottom, blank);
        return;
    }
    if (up) {
        console_copy_block(area.left, area.top + lines, area.right, area.bottom, area.left,
                           area.top);
        console_fill(area.left, area.bottom - lines + 1, area.right, area.bottom, blank);
    } else {
        console_copy_block(area.left, area.top, area.right, area.bottom - lines, area.left,
                           area.top + lines);
        console_fill(area.left, area.top, area.right, area.top + lines - 1, blank);
    }
}

void move_cursor(int columns, int rows) {
    int column, row;
    cursor(&column, &row);
    column = std::clamp(column + columns, 1, SCREEN_COLUMNS);
    row = std::clamp(row + rows, 1, SCREEN_ROWS);
    console_set_cursor(column, row);
}

// ---- ANSI ----------------------------------------------------------------------------------

// A parameter's value: `fallback` when absent or empty (or 0 where zero means the default),
// -1 when it holds "?".
int parameter(const AnsiAvatarRenderer &renderer, int index, int fallback,
              bool zero_is_default = false) {
    if (index >= renderer.parameter_count) return fallback;
    const char *text = renderer.parameters[index];
    if (text[0] == '\0') return fallback;
    if (strchr(text, '?') != nullptr) return -1;
    int value = 0;
    for (const char *p = text; *p != '\0'; ++p)
        value = value * 10 + (*p - '0');
    return value == 0 && zero_is_default ? fallback : value;
}

// The attribute colour of an ANSI colour number (the two orders map onto each other).
constexpr uint8_t ANSI_TO_ATTRIBUTE_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Moves the cursor by the count of the first parameter times the direction; a "?" count
// names no distance, so the sequence is ignored.
void csi_cursor_move(Context &c, int columns, int rows) {
    int count = parameter(c.renderer, 0, 1, true);
    if (count < 0) return;
    move_cursor(columns * count, rows * count);
}
void csi_cursor_up(Context &c) {
    csi_cursor_move(c, 0, -1);
}
void csi_cursor_down(Context &c) {
    csi_cursor_move(c, 0, 1);
}
void csi_cursor_right(Context &c) {
    csi_cursor_move(c, 1, 0);
}
void csi_cursor_left(Context &c) {
    csi_cursor_move(c, -1, 0);
}

void csi_position(Context &c) {
    int row = parameter(c.renderer, 0, 1, true), column = parameter(c.renderer, 1, 1, true);
    if (row < 0 || column < 0) return;
    console_set_cursor(std::min(column, SCREEN_COLUMNS), std::min(row, SCREEN_ROWS));
}

void csi_erase_display(Context &c) {
    if (c.renderer.parameter_count == 1 && parameter(c.renderer, 0, 0) == 2) console_clear();
}

void csi_erase_line(Context &c) {
    if (c.renderer.parameter_count == 0 ||
        (c.renderer.parameter_count == 1 && parameter(c.renderer, 0, 0) == 0))
        console_clear_to_end_of_line();
}

void csi_save_cursor(Context &c) {
    cursor(&c.renderer.saved_column, &c.renderer.saved_row);
}
void csi_restore_cursor(Context &c) {
    console_set_cursor(c.renderer.saved_column, c.renderer.saved_row);
}

void csi_set_mode(Context &c) {
    if (c.renderer.parameter_count == 1 && strcmp(c.renderer.parameters[0], "?9") == 0)
        console_set_cursor(1, 1);
}

void csi_graphic_rendition(Context &c) {
    uint8_t attribute = console_get_attribute();
    int count = std::max<int>(c.renderer.parameter_count, 1); // ESC [ m means ESC [ 0 m
    for (int i = 0; i < count; ++i) {
        int value = parameter(c.renderer, i, 0);
        if (value == 0)
            attribute = 7;
        else if (value == 1)
            attribute |= 0x08;
        else if (value == 2)
            attribute &= ~0x08;
        else if (value == 4)
            attribute = (attribute & 0xF8) | 0x01;
        else if (value == 5)
            attribute |= 0x80;
        else if (value == 7)
            attribute = static_cast<uint8_t>((attribute << 4) | (attribute >> 4));
        else if (value == 8)
            attribute = (attribute & 0xF0) | ((attribute >> 4) & 0x07);
        else if (value >= 30 && value <= 37)
            attribute = (attribute & 0xF8) | ANSI_TO_ATTRIBUTE_COLOUR[value - 30];
        else if (value >= 40 && value <= 47)
            attribute = (attribute & 0x8F) | (ANSI_TO_ATTRIBUTE_COLOUR[value - 40] << 4);
    }
    apply_attribute(c, attribute);
}

struct CsiCommand {
    uint8_t final;
    void (*run)(Context &);
};

// Sorted by final character; finals not listed are ignored.
constexpr CsiCommand CSI_COMMANDS[] = {
    {'A', csi_cursor_up},         {'B', csi_cursor_down}, {'C', csi_cursor_right},
    {'D', csi_cursor_left},       {'H', csi_position},    {'J', csi_erase_display},
    {'K', csi_erase_line},        {'f', csi_position},    {'h', csi_set_mode},
    {'m', csi_graphic_rendition}, {'s', csi_save_cursor}, {'u', csi_restore_cursor},
};

void begin_csi(Context &c, uint8_t) {
    c.renderer.parameter_count = 1;
    memset(c.renderer.parameters, 0, sizeof c.renderer.parameters);
}

void collect_parameter(Context &c, uint8_t byte) {
    AnsiAvatarRenderer &r = c.renderer;
    char *text = r.parameters[r.parameter_count - 1];
    size_t length = strlen(text);
    if (length >= ANSI_MAX_PARAMETER_LENGTH) {
        r.state = CSI_IGNORE;
        return;
    }
    text[length] = static_cast<char>(byte);
    text[length + 1] = '\0';
}

void next_parameter(Context &c, uint8_t) {
    if (c.renderer.parameter_count >= ANSI_MAX_PARAMETERS) {
        c.renderer.state = CSI_IGNORE;
        return;
    }
    ++c.renderer.parameter_count;
}

void dispatch_csi(Context &c, uint8_t final) {
    // "ESC [ m" has no parameter at all; a lone empty one is the same.
    if (c.renderer.parameter_count == 1 && c.renderer.parameters[0][0] == '\0')
        c.renderer.parameter_count = 0;
    auto end = std::end(CSI_COMMANDS);
    auto found =
        std::lower_bound(std::begin(CSI_COMMANDS), end, final,
                         [](const CsiCommand &row, uint8_t key) { return row.final < key; });
    if (found != end && found->final == final) found->run(c);
}

void draw_escape_and_byte(Context &c, uint8_t byte) {
    draw_byte(c, 0x1B);
    draw_byte(c, byte);
}

// A control character inside a sequence ends it and then acts as it would on its own.
void abandon_and_redispatch(Context &c, uint8_t byte) {
    c.renderer.state = GROUND;
    feed(c, byte);
}

// ---- AVATAR --------------------------------------------------------------------------------

constexpr uint8_t REPEAT_CHARACTER = 0x99; // Ctrl-Y on its own; not an AVATAR command byte
constexpr uint8_t REPEAT_PATTERN = 0x19;   // Ctrl-V Ctrl-Y

void avatar_attribute(Context &c) {
    apply_attribute(c, c.renderer.arguments[0]);
}
void avatar_flashing(Context &c) {
    apply_attribute(c, console_get_attribute() | 0x80);
}
void avatar_up(Context &) {
    move_cursor(0, -1);
}
void avatar_down(Context &) {
    move_cursor(0, 1);
}
void avatar_left(Context &) {
    move_cursor(-1, 0);
}
void avatar_right(Context &) {
    move_cursor(1, 0);
}
void avatar_clear_to_end_of_line(Context &) {
    console_clear_to_end_of_line();
}
void avatar_position(Context &c) {
    console_set_cursor(std::max<int>(c.renderer.arguments[1], 1),
                       std::max<int>(c.renderer.arguments[0], 1));
}
void avatar_insert_on(Context &c) {
    c.renderer.insert_mode = true;
}

void avatar_scroll_up(Context &c) {
    const uint8_t *a = c.renderer.arguments;
    scroll_area(a[0], a[1], a[2], a[3], a[4], true);
}
void avatar_scroll_down(Context &c) {
    const uint8_t *a = c.renderer.arguments;
    scroll_area(a[0], a[1], a[2], a[3], a[4], false);
}

void avatar_clear_area(Context &c) {
    const uint8_t *a = c.renderer.arguments;
    apply_attribute(c, a[0]);
    fill_from_cursor(' ', a[0], a[1], a[2]);
}

void avatar_fill_area(Context &c) {
    const uint8_t *a = c.renderer.arguments;
    apply_attribute(c, a[0]);
    fill_from_cursor(a[1], a[0], a[2], a[3]);
}

void avatar_delete_character(Context &) {
    Window window = current_window();
    int column, row;
    cursor(&column, &row);
    int screen_column = window.left + column - 1, screen_row = window.top + row - 1;
    if (screen_column < window.right)
        console_copy_block(screen_column + 1, screen_row, window.right, screen_row, screen_column,
                           screen_row);
    console_fill(window.right, screen_row, window.right, screen_row,
                 Cell{' ', console_get_attribute()});
}

// Outside insert mode the repeats draw as console_write of the repeated bytes would; in insert
// mode every byte opens its own gap first.
void avatar_repeat_character(Context &c) {
    const uint8_t character = c.renderer.arguments[0], count = c.renderer.arguments[1];
    if (!c.renderer.insert_mode) {
        uint8_t copies[255];
        memset(copies, character, count);
        console_write(copies, count);
        return;
    }
    for (int i = 0; i < count; ++i)
        draw_byte(c, character);
}

void avatar_repeat_pattern(Context &c) {
    const uint8_t *a = c.renderer.arguments;
    int length = a[0];
    int count = a[1 + length];
    for (int i = 0; i < count; ++i) {
        if (!c.renderer.insert_mode) {
            console_write(a + 1, static_cast<size_t>(length));
            continue;
        }
        for (int j = 0; j < length; ++j)
            draw_byte(c, a[1 + j]);
    }
}

struct AvatarCommand {
    uint8_t code;
    uint8_t arguments; // the pattern repeat gathers more once its length is known
    void (*run)(Context &);
    bool keeps_insert_mode; // AVATAR/0+: only the two repeats leave insert mode on
};

constexpr AvatarCommand AVATAR_COMMANDS[] = {
    {0x01, 1, avatar_attribute, false},
    {0x02, 0, avatar_flashing, false},
    {0x03, 0, avatar_up, false},
    {0x04, 0, avatar_down, false},
    {0x05, 0, avatar_left, false},
    {0x06, 0, avatar_right, false},
    {0x07, 0, avatar_clear_to_end_of_line, false},
    {0x08, 2, avatar_position, false},
    {0x09, 0, avatar_insert_on, true},
    {0x0A, 5, avatar_scroll_up, false},
    {0x0B, 5, avatar_scroll_down, false},
    {0x0C, 3, avatar_clear_area, false},
    {0x0D, 4, avatar_fill_area, false},
    {0x0E, 0, avatar_delete_character, false},
    {REPEAT_PATTERN, 1, avatar_repeat_pattern, true},
    {REPEAT_CHARACTER, 2, avatar_repeat_character, true},
};

const AvatarCommand *find_avatar_command(uint8_t code) {
    for (const AvatarCommand &command : AVATAR_COMMANDS)
        if (command.code == code) return &command;
    return nullptr;
}

void run_avatar_command(Context &c) {
    const AvatarCommand *command = find_avatar_command(c.renderer.command);
    c.renderer.state = GROUND;
    if (command == nullptr) return;
    if (!command->keeps_insert_mode) c.renderer.insert_mode = false;
    command->run(c);
}

void begin_avatar_command(Context &c, uint8_t code) {
    AnsiAvatarRenderer &r = c.renderer;
    const AvatarCommand *command = find_avatar_command(code);
    if (command == nullptr || code == REPEAT_CHARACTER) return; // unknown: dropped
    r.command = code;
    r.argument_count = 0;
    r.arguments_needed = command->arguments;
    if (r.arguments_needed == 0)
        run_avatar_command(c);
    else
        r.state = AVATAR_ARGUMENTS;
}

void begin_character_repeat(Context &c, uint8_t) {
    c.renderer.command = REPEAT_CHARACTER;
    c.renderer.argument_count = 0;
    c.renderer.arguments_needed = 2;
}

void gather_argument(Context &c, uint8_t byte) {
    AnsiAvatarRenderer &r = c.renderer;
    if (r.argument_count < AVATAR_MAX_ARGUMENTS) r.arguments[r.argument_count++] = byte;
    // The pattern's length byte tells how many more bytes belong to the command.
    if (r.command == REPEAT_PATTERN && r.argument_count == 1) r.arguments_needed = 1 + byte + 1;
    if (r.argument_count >= r.arguments_needed) run_avatar_command(c);
}

void clear_window_avatar(Context &c, uint8_t) {
    c.renderer.insert_mode = false;
    apply_attribute(c, 7);
    console_clear();
}

// ---- the state tables ---------------------------------------------------------------------

constexpr Transition GROUND_TABLE[] = {
    {0x0C, 0x0C, clear_window_avatar, GROUND},
    {0x16, 0x16, nullptr, AVATAR_COMMAND},
    {0x19, 0x19, begin_character_repeat, AVATAR_ARGUMENTS},
    {0x1B, 0x1B, nullptr, ESCAPE},
    {0x00, 0xFF, draw_byte, GROUND},
};

constexpr Transition ESCAPE_TABLE[] = {
    {'[', '[', begin_csi, CSI},
    {0x00, 0xFF, draw_escape_and_byte, GROUND},
};

constexpr Transition CSI_TABLE[] = {
    {'0', '9', collect_parameter, CSI}, {'?', '?', collect_parameter, CSI},
    {';', ';', next_parameter, CSI},    {0x00, 0x1F, abandon_and_redispatch, GROUND},
    {0x20, 0xFF, dispatch_csi, GROUND},
};

constexpr Transition CSI_IGNORE_TABLE[] = {
    {'0', '9', nullptr, CSI_IGNORE}, {'?', '?', nullptr, CSI_IGNORE},
    {';', ';', nullptr, CSI_IGNORE}, {0x00, 0x1F, abandon_and_redispatch, GROUND},
    {0x20, 0xFF, nullptr, GROUND},
};

constexpr Transition AVATAR_COMMAND_TABLE[] = {
    {0x00, 0xFF, begin_avatar_command, GROUND},
};

constexpr Transition AVATAR_ARGUMENTS_TABLE[] = {
    {0x00, 0xFF, gather_argument, AVATAR_ARGUMENTS},
};

struct StateTable {
    const Transition *rows;
    size_t count;
};

template <size_t N> constexpr StateTable table(const Transition (&rows)[N]) {
    return {rows, N};
}

// Indexed by RendererState.
constexpr StateTable STATE_TABLES[] = {
    table(GROUND_TABLE),     table(ESCAPE_TABLE),         table(CSI_TABLE),
    table(CSI_IGNORE_TABLE), table(AVATAR_COMMAND_TABLE), table(AVATAR_ARGUMENTS_TABLE),
};

// The bytes that the ground state does not simply draw (GROUND_TABLE's own rows).
constexpr uint8_t GROUND_ACTIONS[] = {0x0C, 0x16, 0x19, 0x1B};

void feed(Context &context, uint8_t byte) {
    uint8_t state = context.renderer.state;
    if (state >= sizeof STATE_TABLES / sizeof STATE_TABLES[0]) state = GROUND;
    const StateTable &current = STATE_TABLES[state];
    for (size_t i = 0; i < current.count; ++i) {
        const Transition &row = current.rows[i];
        if (byte < row.first || byte > row.last) continue;
        context.renderer.state = row.next;
        if (row.action != nullptr) row.action(context, byte);
        return;
    }
}

} // namespace

void render_ansi_avatar(AnsiAvatarRenderer &renderer, const uint8_t *bytes, size_t count,
                        void (*attribute_applied)(uint8_t)) {
    if (bytes == nullptr) return;
    Context context{renderer, attribute_applied};
    for (size_t i = 0; i < count;) {
        // Between sequences, text that starts none goes to the console a run at a time: the
        // same drawing as feeding it byte by byte, without a table walk and a call per byte.
        // A single byte takes the table's way.
        if (renderer.state == GROUND && !renderer.insert_mode) {
            const size_t run = plain_run_length(bytes + i, count - i, 256, GROUND_ACTIONS);
            if (run > 1) {
                console_write(bytes + i, run);
                i += run;
                continue;
            }
        }
        feed(context, bytes[i++]);
    }
}
