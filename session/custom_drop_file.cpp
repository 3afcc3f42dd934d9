// The custom drop file: finding and opening it, its presets, its line reader and its 25 items.
// Everything a line holds is read leniently with the value kinds of the configuration file.
#include "session/custom_drop_file.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "session/config_file.h"
#include "session/config_values.h"
#include "session/door_control.h"
#include "session/drop_files.h"
#include "session/start.h"
#include "terminal/printable_text.h"

namespace {

// Positions in DEFAULT_CUSTOM_LINE_NAMES and door_control.CustomLineTexts.
enum CustomItem {
    // find_custom_line_item returns these values as table indexes and apply_custom_drop_item
    // switches on them, so adding or moving an entry means changing both tables, and
    // CUSTOM_LINE_COUNT, in step.
    ITEM_IGNORE,
    ITEM_COM_PORT,
    ITEM_FOSSIL_PORT,
    ITEM_MODEM_BPS,
    ITEM_LOCAL_MODE,
    ITEM_USER_NAME,
    ITEM_USER_FIRST_NAME,
    ITEM_USER_LAST_NAME,
    ITEM_ALIAS,
    ITEM_HOURS_LEFT,
    ITEM_MINUTES_LEFT,
    ITEM_SECONDS_LEFT,
    ITEM_ANSI,
    ITEM_AVATAR,
    ITEM_PAGE_PAUSING,
    ITEM_SCREEN_LENGTH,
    ITEM_SCREEN_CLEARING,
    ITEM_SECURITY,
    ITEM_CITY,
    ITEM_NODE,
    ITEM_SYSOP_NAME,
    ITEM_SYSOP_FIRST_NAME,
    ITEM_SYSOP_LAST_NAME,
    ITEM_SYSTEM_NAME,
    ITEM_RIP,
};

// Adds minutes to the caller's time left, stopping at the largest time the field holds, so
// that a huge value never wraps into a negative time.
void add_time_left(uint32_t minutes) {
    // Adding instead of storing lets several time lines build up one total: an hours line of 1 and
    // a minutes line of 30 give 90. The sum is 64 bits wide so that it cannot overflow before the
    // limit is applied.
    int64_t total = static_cast<int64_t>(door_control.user_time_left) + minutes;
    if (total > INT16_MAX) total = INT16_MAX;
    door_control.user_time_left = static_cast<int16_t>(total);
}

// Appends a blank and the capitalised name to `field`, the whole cut to `length` characters.
void append_name(char *field, size_t size, size_t length, const char *line) {
    char last[CUSTOM_DROP_LINE_LENGTH + 1];
    read_name(last, sizeof last, CUSTOM_DROP_LINE_LENGTH, line);
    // The field is both source and target, so the joined text is built apart first. Whatever the
    // field holds is kept in front, so the first-name line has to come before the last-name line;
    // otherwise the name is added to the preset or an earlier value.
    std::string whole = std::string(field) + " " + last;
    if (length + 1 < size) size = length + 1;
    copy_text(field, size, whole.c_str());
}

} // namespace

void preset_custom_drop_file_caller() {
    door_control.drop_file_type = DROP_CUSTOM;
    // Bit 2 is set in 6, so screen clearing starts switched on; a no in ITEM_SCREEN_CLEARING turns
    // 6 into 4.
    door_control.user_attribute = 6;
    door_control.user_screen_length = 23;
    door_control.user_ansi = 1;
    door_control.user_rip = 0;
    door_control.user_avatar = 0;
    door_control.page_pausing = 1;
    door_control.page_duration = 15;
    // The time items add to this field, so it has to start from zero here and the presets must be
    // stored before the first line is applied.
    door_control.user_time_left = 0;
    copy_text(door_control.user_name, "Unknown User");
    copy_text(door_control.user_location, "Unknown Location");
    door_control.user_security = 1;
}

FILE *open_custom_drop_file(const char *name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const char *candidates[1] = {name};
    char full_name[256] = {};
    char directory[256] = {};
    if (find_drop_file(candidates, 1, full_name, directory) < 0) return nullptr;
    // The "e" closes the file on exec, so programs started later do not inherit it. The presets
    // follow only after a successful open, so a failure leaves the record as it was. The caller
    // owns the returned file and has to close it.
    FILE *file = fopen(full_name, "re");
    if (file == nullptr) return nullptr;
    preset_custom_drop_file_caller();
    return file;
}

bool read_custom_drop_line(FILE *file, char (&line)[CUSTOM_DROP_LINE_LENGTH + 1]) {
    line[0] = '\0';
    if (file == nullptr) return false;
    // Reading one character ahead tells the end of the file (false) from an empty line (true with
    // an empty text). An int is needed to keep EOF apart from the byte 0xFF.
    int c = getc(file);
    if (c == EOF) return false;
    size_t length = 0;
    bool ended = false; // a NUL byte ends the kept text
    // The loop runs on to the line end even when the buffer is full or a NUL was seen. Otherwise
    // the rest of a long line would be taken as the next line and every later item would be read
    // from the wrong one.
    for (; c != EOF && c != '\n'; c = getc(file)) {
        if (c == '\0') ended = true;
        if (!ended && length < CUSTOM_DROP_LINE_LENGTH) line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    return true;
}

int find_custom_line_item(const char *item) {
    if (item == nullptr) return -1;
    for (int i = 0; i < CUSTOM_LINE_COUNT; ++i) {
        const char *name = door_control.CustomLineTexts[i];
        // An empty entry falls back to its default name, so the lookup also works before start-up
        // has filled the table.
        if (name[0] == '\0') name = DEFAULT_CUSTOM_LINE_NAMES[i];
        if (equal_ignoring_case(item, name)) return i;
    }
    return -1;
}

void apply_custom_drop_item(const char *item, const char *line) {
    // An unknown name gives -1, which ends in the default case and changes nothing.
    apply_custom_drop_item(find_custom_line_item(item), line);
}

void apply_custom_drop_item(int index, const char *line) {
    if (line == nullptr) line = "";
    // What the BBS wrote is shown to callers, stored and logged: no control byte stays.
    const std::string kept = without_control_bytes(line);
    // `line` now points into `kept`, which therefore has to live until the switch is done.
    line = kept.c_str();
    DoorControl &dc = door_control;
    switch (index) {
    case ITEM_COM_PORT:
        // The file counts COM ports from 1 and the record from 0: "1" gives 0, and a line without
        // a digit gives -1.
        dc.port = static_cast<int16_t>(read_number(line) - 1);
        break;
    case ITEM_FOSSIL_PORT:
        dc.port = static_cast<int16_t>(read_number(line));
        break;
    case ITEM_MODEM_BPS:
        // Read in 32 bits: rates above 65535 (115200) are common and must not wrap.
        dc.bps = read_long_number(line);
        break;
    case ITEM_LOCAL_MODE:
        // A no keeps the rate already stored. The order of lines counts: a rate line after a yes
        // sets a rate again.
        if (read_flag(line)) dc.bps = 0;
        break;
    case ITEM_USER_NAME:
    case ITEM_USER_FIRST_NAME:
        // Cut to 34, one less than the full name's 35, so the blank that append_name adds still
        // fits. The sysop name does the same with 38 and 39.
        read_name(dc.user_name, sizeof dc.user_name, 34, line);
        break;
    case ITEM_USER_LAST_NAME:
        append_name(dc.user_name, sizeof dc.user_name, 35, line);
        break;
    case ITEM_ALIAS:
        read_name(dc.user_alias, sizeof dc.user_alias, 35, line);
        break;
    case ITEM_HOURS_LEFT:
        add_time_left(static_cast<uint32_t>(read_time(line).numbers[0]) * 60u);
        break;
    case ITEM_MINUTES_LEFT: {
        TimeReading time = read_time(line);
        // A single number is minutes, otherwise the first is hours: "90" and "1:30" both add 90.
        if (time.count == 1)
            add_time_left(time.numbers[0]);
        else
            add_time_left(static_cast<uint32_t>(time.numbers[0]) * 60u + time.numbers[1]);
        break;
    }
    case ITEM_SECONDS_LEFT: {
        TimeReading time = read_time(line);
        const uint16_t *n = time.numbers;
        // The count decides the units: "5400" is seconds, "90:00" minutes and seconds, "1:30:00"
        // hours first, and each adds 90. Left-over seconds are dropped.
        if (time.count <= 1)
            add_time_left(n[0] / 60u);
        else if (time.count == 2)
            add_time_left(n[0] + n[1] / 60u);
        else
            add_time_left(static_cast<uint32_t>(n[0]) * 60u + n[1] + n[2] / 60u);
        break;
    }
    case ITEM_ANSI:
        dc.user_ansi = read_flag(line) ? 1 : 0;
        break;
    case ITEM_AVATAR:
        dc.user_avatar = read_flag(line) ? 1 : 0;
        break;
    case ITEM_PAGE_PAUSING:
        dc.page_pausing = read_flag(line) ? 1 : 0;
        break;
    case ITEM_SCREEN_LENGTH:
        dc.user_screen_length = read_number(line);
        break;
    case ITEM_SCREEN_CLEARING:
        if (read_flag(line))
            dc.user_attribute |= 2;
        else
            dc.user_attribute &= static_cast<uint8_t>(~2u);
        break;
    case ITEM_SECURITY:
        dc.user_security = read_number(line);
        break;
    case ITEM_CITY:
        read_name(dc.user_location, sizeof dc.user_location, 25, line);
        break;
    case ITEM_NODE:
        // The node goes into pending_settings(), not into door_control.node.
        pending_settings().node = read_number(line);
        break;
    case ITEM_SYSOP_NAME:
    case ITEM_SYSOP_FIRST_NAME:
        read_name(dc.sysop_name, sizeof dc.sysop_name, 38, line);
        break;
    case ITEM_SYSOP_LAST_NAME:
        append_name(dc.sysop_name, sizeof dc.sysop_name, 39, line);
        break;
    case ITEM_SYSTEM_NAME:
        read_text(dc.system_name, sizeof dc.system_name, line);
        break;
    case ITEM_RIP:
        dc.user_rip = read_flag(line) ? 1 : 0;
        break;
    case ITEM_IGNORE:
    default:
        break;
    }
}
