// The custom drop file: finding and opening it, its presets, its line reader and its 25 items.
// Everything a line holds is read leniently with the value kinds of the configuration file.
#include "session/drop_files/custom_layout.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "session/config_file.h"
#include "session/config_values.h"
#include "session/door_control.h"
#include "session/drop_files/drop_files.h"
#include "session/drop_files/formats.h"
#include "session/start.h"
#include "terminal/printable_text.h"

namespace {

using F = DropField;

// Adds minutes to the caller's time left, stopping at the largest time the field holds, so
// that a huge value never wraps into a negative time.
void add_time_left(uint32_t minutes) {
    int64_t total = static_cast<int64_t>(door_control.user_time_left) + minutes;
    if (total > INT16_MAX) total = INT16_MAX;
    door_control.user_time_left = static_cast<int16_t>(total);
}

// Appends a blank and the capitalised name to `field`, the whole cut to `length` characters.
void append_name(char *field, size_t size, size_t length, const char *line) {
    char last[CUSTOM_DROP_LINE_LENGTH + 1];
    read_name(last, sizeof last, CUSTOM_DROP_LINE_LENGTH, line);
    std::string whole = std::string(field) + " " + last;
    if (length + 1 < size) size = length + 1;
    copy_text(field, size, whole.c_str());
}

// The items no plain kind describes.
void local_mode(const char *line) {
    if (read_flag(line)) door_control.bps = 0;
}
void user_last_name(const char *line) {
    append_name(door_control.user_name, sizeof door_control.user_name, 35, line);
}
void sysop_last_name(const char *line) {
    append_name(door_control.sysop_name, sizeof door_control.sysop_name, 39, line);
}
void hours_left(const char *line) {
    add_time_left(static_cast<uint32_t>(read_time(line).numbers[0]) * 60u);
}
void minutes_left(const char *line) {
    TimeReading time = read_time(line);
    if (time.count == 1)
        add_time_left(time.numbers[0]);
    else
        add_time_left(static_cast<uint32_t>(time.numbers[0]) * 60u + time.numbers[1]);
}
void seconds_left(const char *line) {
    TimeReading time = read_time(line);
    const uint16_t *n = time.numbers;
    if (time.count <= 1)
        add_time_left(n[0] / 60u);
    else if (time.count == 2)
        add_time_left(n[0] + n[1] / 60u);
    else
        add_time_left(static_cast<uint32_t>(n[0]) * 60u + n[1] + n[2] / 60u);
}
void screen_clearing(const char *line) {
    if (read_flag(line))
        door_control.user_attribute |= 2;
    else
        door_control.user_attribute &= static_cast<uint8_t>(~2u);
}
void node(const char *line) {
    pending_settings().node = read_number(line);
}

// The kinds of value of the configuration file that the items read.
enum class Kind : uint8_t { ignored, number, long_number, flag, name, text, rule };

// One item: its kind, the field it fills, a name's length, what a number is stored less of, or
// its rule.
struct Item {
    Kind kind;
    F field = F::count;
    uint8_t length = 0;
    int8_t shift = 0;
    void (*rule)(const char *line) = nullptr;
};

// In the order of DEFAULT_CUSTOM_LINE_NAMES and door_control.CustomLineTexts.
const Item ITEMS[CUSTOM_LINE_COUNT] = {
    {Kind::ignored},                               // Ignore
    {Kind::number, F::port, 0, 1},                 // ComPort: COM1 is port 0
    {Kind::number, F::port},                       // FossilPort
    {Kind::long_number, F::bps},                   // ModemBPS: 115200 does not fit 16 bits
    {Kind::rule, F::count, 0, 0, local_mode},      // LocalMode
    {Kind::name, F::user_name, 34},                // UserName
    {Kind::name, F::user_name, 34},                // UserFirstName
    {Kind::rule, F::count, 0, 0, user_last_name},  // UserLastName
    {Kind::name, F::user_alias, 35},               // Alias
    {Kind::rule, F::count, 0, 0, hours_left},      // HoursLeft
    {Kind::rule, F::count, 0, 0, minutes_left},    // MinutesLeft
    {Kind::rule, F::count, 0, 0, seconds_left},    // SecondsLeft
    {Kind::flag, F::user_ansi},                    // ANSI
    {Kind::flag, F::user_avatar},                  // AVATAR
    {Kind::flag, F::page_pausing},                 // PagePausing
    {Kind::number, F::user_screen_length},         // ScreenLength
    {Kind::rule, F::count, 0, 0, screen_clearing}, // ScreenClearing
    {Kind::number, F::user_security},              // Security
    {Kind::name, F::user_location, 25},            // City
    {Kind::rule, F::count, 0, 0, node},            // Node
    {Kind::name, F::sysop_name, 38},               // SysopName
    {Kind::name, F::sysop_name, 38},               // SysopFirstName
    {Kind::rule, F::count, 0, 0, sysop_last_name}, // SysopLastName
    {Kind::text, F::system_name},                  // SystemName
    {Kind::flag, F::user_rip},                     // RIP
};

} // namespace

void preset_custom_drop_file_caller() {
    door_control.drop_file_type = DROP_CUSTOM;
    door_control.user_attribute = 6;
    door_control.user_screen_length = 23;
    door_control.user_ansi = 1;
    door_control.user_rip = 0;
    door_control.user_avatar = 0;
    door_control.page_pausing = 1;
    door_control.page_duration = 15;
    door_control.user_time_left = 0;
    copy_text(door_control.user_name, "Unknown User");
    copy_text(door_control.user_location, "Unknown Location");
    door_control.user_security = 1;
}

FILE *open_custom_drop_file(const char *name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const char *candidates[1] = {name};
    // The search fills in names as long as the system takes.
    std::unique_ptr<char[]> names(new char[2 * DROP_FILE_NAME_SIZE]());
    char *full_name = names.get();
    char *directory = full_name + DROP_FILE_NAME_SIZE;
    if (find_drop_file(candidates, 1, full_name, directory) < 0) return nullptr;
    FILE *file = fopen(full_name, "re");
    if (file == nullptr) return nullptr;
    preset_custom_drop_file_caller();
    return file;
}

bool read_custom_drop_line(FILE *file, char (&line)[CUSTOM_DROP_LINE_LENGTH + 1]) {
    line[0] = '\0';
    if (file == nullptr) return false;
    int c = getc(file);
    if (c == EOF) return false;
    size_t length = 0;
    bool ended = false; // a NUL byte ends the kept text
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
        if (name[0] == '\0') name = DEFAULT_CUSTOM_LINE_NAMES[i];
        if (equal_ignoring_case(item, name)) return i;
    }
    return -1;
}

void apply_custom_drop_item(const char *item, const char *line) {
    apply_custom_drop_item(find_custom_line_item(item), line);
}

void apply_custom_drop_item(int index, const char *line) {
    if (index < 0 || index >= CUSTOM_LINE_COUNT) return;
    if (line == nullptr) line = "";
    // What the BBS wrote is shown to callers, stored and logged: no control byte stays.
    const std::string kept = without_control_bytes(line);
    line = kept.c_str();
    const Item &item = ITEMS[index];
    DoorControl &dc = door_control;
    switch (item.kind) {
    case Kind::ignored:
        break;
    case Kind::number:
        field_info(item.field).assign(dc, static_cast<int64_t>(read_number(line)) - item.shift);
        break;
    case Kind::long_number:
        field_info(item.field).assign(dc, read_long_number(line));
        break;
    case Kind::flag:
        field_info(item.field).assign(dc, read_flag(line) ? 1 : 0);
        break;
    case Kind::name: {
        const DropFieldInfo &info = field_info(item.field);
        read_name(info.text(dc), info.size, item.length, line);
        break;
    }
    case Kind::text: {
        const DropFieldInfo &info = field_info(item.field);
        read_text(info.text(dc), info.size, line);
        break;
    }
    case Kind::rule:
        item.rule(line);
        break;
    }
}
