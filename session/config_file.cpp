// The configuration file reader: the keyword tables, the per-line parser and the reading run
// inside start-up. A line is cut at its first CR, LF or ";", split into a keyword (first 32
// characters count, any case) and a value (trailing blanks removed), and applied by the
// keyword's row; unknown keywords go to the door's handler. Values that must win over the drop
// file are kept in the reader state and applied after start-up has finished. How a value text
// reads as its kind lives in config_values; the custom drop file's items in custom_drop_file.
#include "session/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "session/config_values.h"
#include "session/drop_files/custom_layout.h"
#include "session/monitor_socket.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "session/system_log.h"
#include "terminal/clock.h"

const char *const DEFAULT_CONFIG_KEYWORDS[CONFIG_KEYWORD_COUNT] = {
    "Node",
    "BBSDir",
    "DoorDir",
    "LogFileName",
    "DisableLogging",
    "SundayPagingHours",
    "MondayPagingHours",
    "TuesdayPagingHours",
    "WednesdayPagingHours",
    "ThursdayPagingHours",
    "FridayPagingHours",
    "SaturdayPagingHours",
    "MaximumDoorTime",
    "SysopName",
    "SystemName",
    "SwappingDisable",
    "SwappingDir",
    "SwappingNoEMS",
    "LockedBPS",
    "SerialPort",
    "CustomFileName",
    "CustomFileLine",
    "InactivityTimeout",
    "PageDuration",
    "ChatUserColour",
    "ChatSysopColour",
    "FileListTitleColour",
    "FileListNameColour",
    "FileListSizeColour",
    "FileListDescriptionColour",
    "FileListOfflineColour",
    "Personality",
    "NoFossil",
    "PortAddress",
    "PortIRQ",
    "ReceiveBuffer",
    "TransmitBuffer",
    "PagePromptColour",
    "LocalMode",
    "PopupMenuTitleColour",
    "PopupMenuBorderColour",
    "PopupMenuTextColour",
    "PopupMenuKeyColour",
    "PopupMenuHighlightColour",
    "PopupMenuHighKeyColour",
    "NoFIFO",
    "FIFOTriggerSize",
    "DisableDTR",
    "NoDTRDisable",
    "Charset",
    "UseAlias",
};

const char *const DEFAULT_CUSTOM_LINE_NAMES[CUSTOM_LINE_COUNT] = {
    "Ignore",       "ComPort",        "FossilPort",    "ModemBPS",   "LocalMode",
    "UserName",     "UserFirstName",  "UserLastName",  "Alias",      "HoursLeft",
    "MinutesLeft",  "SecondsLeft",    "ANSI",          "AVATAR",     "PagePausing",
    "ScreenLength", "ScreenClearing", "Security",      "City",       "Node",
    "SysopName",    "SysopFirstName", "SysopLastName", "SystemName", "RIP",
};

namespace {

// Positions in DEFAULT_CONFIG_KEYWORDS and door_control.ConfigKeywordTexts.
enum ConfigKeyword {
    KEY_NODE,
    KEY_BBS_DIR,
    KEY_DOOR_DIR,
    KEY_LOG_FILE_NAME,
    KEY_DISABLE_LOGGING,
    KEY_SUNDAY_PAGING_HOURS, // the seven days follow in order, Sunday first
    KEY_SATURDAY_PAGING_HOURS = KEY_SUNDAY_PAGING_HOURS + 6,
    KEY_MAXIMUM_DOOR_TIME,
    KEY_SYSOP_NAME,
    KEY_SYSTEM_NAME,
    KEY_SWAPPING_DISABLE,
    KEY_SWAPPING_DIR,
    KEY_SWAPPING_NO_EMS,
    KEY_LOCKED_BPS,
    KEY_SERIAL_PORT,
    KEY_CUSTOM_FILE_NAME,
    KEY_CUSTOM_FILE_LINE,
    KEY_INACTIVITY_TIMEOUT,
    KEY_PAGE_DURATION,
    KEY_CHAT_USER_COLOUR,
    KEY_CHAT_SYSOP_COLOUR,
    KEY_FILE_LIST_TITLE_COLOUR,
    KEY_FILE_LIST_NAME_COLOUR,
    KEY_FILE_LIST_SIZE_COLOUR,
    KEY_FILE_LIST_DESCRIPTION_COLOUR,
    KEY_FILE_LIST_OFFLINE_COLOUR,
    KEY_PERSONALITY,
    KEY_NO_FOSSIL,
    KEY_PORT_ADDRESS,
    KEY_PORT_IRQ,
    KEY_RECEIVE_BUFFER,
    KEY_TRANSMIT_BUFFER,
    KEY_PAGE_PROMPT_COLOUR,
    KEY_LOCAL_MODE,
    KEY_POPUP_MENU_TITLE_COLOUR,
    KEY_POPUP_MENU_BORDER_COLOUR,
    KEY_POPUP_MENU_TEXT_COLOUR,
    KEY_POPUP_MENU_KEY_COLOUR,
    KEY_POPUP_MENU_HIGHLIGHT_COLOUR,
    KEY_POPUP_MENU_HIGH_KEY_COLOUR,
    KEY_NO_FIFO,
    KEY_FIFO_TRIGGER_SIZE,
    KEY_DISABLE_DTR,
    KEY_NO_DTR_DISABLE,
    KEY_CHARSET,
    KEY_USE_ALIAS,
    KEY_COUNT
};
static_assert(KEY_COUNT == CONFIG_KEYWORD_COUNT, "one enumerator for each keyword");

// The directory that was current when "DoorDir" was read, for the change back at exit.
char start_up_directory[PATH_MAX];
bool start_up_directory_known = false;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The colour field each colour keyword sets.
uint8_t *colour_field(int keyword) {
    DoorControl &dc = door_control;
    switch (keyword) {
    case KEY_CHAT_USER_COLOUR:
        return &dc.chat_user_colour;
    case KEY_CHAT_SYSOP_COLOUR:
        return &dc.chat_sysop_colour;
    case KEY_FILE_LIST_TITLE_COLOUR:
        return &dc.file_list_title_colour;
    case KEY_FILE_LIST_NAME_COLOUR:
        return &dc.file_list_name_colour;
    case KEY_FILE_LIST_SIZE_COLOUR:
        return &dc.file_list_size_colour;
    case KEY_FILE_LIST_DESCRIPTION_COLOUR:
        return &dc.file_list_description_colour;
    case KEY_FILE_LIST_OFFLINE_COLOUR:
        return &dc.file_list_offline_colour;
    case KEY_PAGE_PROMPT_COLOUR:
        return &dc.page_prompt_colour;
    case KEY_POPUP_MENU_TITLE_COLOUR:
        return &dc.popup_title_colour;
    case KEY_POPUP_MENU_BORDER_COLOUR:
        return &dc.popup_border_colour;
    case KEY_POPUP_MENU_TEXT_COLOUR:
        return &dc.popup_text_colour;
    case KEY_POPUP_MENU_KEY_COLOUR:
        return &dc.popup_key_colour;
    case KEY_POPUP_MENU_HIGHLIGHT_COLOUR:
        return &dc.popup_highlight_colour;
    case KEY_POPUP_MENU_HIGH_KEY_COLOUR:
        return &dc.popup_highlight_key_colour;
    default:
        return nullptr;
    }
}

// "DoorDir": one trailing "/" goes unless it is the whole path; a DOS-written trailing
// backslash goes unless it is the only character or follows a colon ("C:\").
void trim_door_dir(char *path) {
    size_t length = strlen(path);
    if (length < 2) return;
    char last = path[length - 1];
    if (last == '/' || (last == '\\' && path[length - 2] != ':')) path[length - 1] = '\0';
}

void remember_start_up_directory() {
    start_up_directory_known = getcwd(start_up_directory, sizeof start_up_directory) != nullptr;
}

void apply_keyword(ConfigReaderState &state, int keyword, const char *value) {
    DoorControl &dc = door_control;
    PendingSettings &pending = pending_settings();
    if (uint8_t *colour = colour_field(keyword)) {
        *colour = read_colour(value); // 0 leaves the field to its start-up default
        return;
    }
    if (keyword >= KEY_SUNDAY_PAGING_HOURS && keyword <= KEY_SATURDAY_PAGING_HOURS) {
        if (keyword - KEY_SUNDAY_PAGING_HOURS != state.day_of_week) return;
        TimePair window = read_time_pair(value);
        state.paging_set = true;
        state.paging_start = window.start;
        state.paging_end = window.end;
        return;
    }
    switch (keyword) {
    case KEY_NODE:
        pending.node = read_number(value);
        break;
    case KEY_BBS_DIR:
        set_drop_file_path(value);
        break;
    case KEY_DOOR_DIR:
        read_text(state.door_dir, value);
        trim_door_dir(state.door_dir);
        state.door_dir_set = true;
        remember_start_up_directory();
        break;
    case KEY_LOG_FILE_NAME:
        read_text(dc.log_file_name, value);
        break;
    case KEY_DISABLE_LOGGING:
        dc.logging_disabled = 1;
        break;
    case KEY_MAXIMUM_DOOR_TIME:
        dc.max_door_time = read_number(value);
        break;
    case KEY_SYSOP_NAME:
        read_text(state.sysop_name, value);
        state.sysop_name_set = true;
        copy_text(pending.sysop_name, state.sysop_name);
        pending.sysop_name_set = true;
        break;
    case KEY_SYSTEM_NAME:
        read_text(state.system_name, value);
        state.system_name_set = true;
        copy_text(pending.system_name, state.system_name);
        pending.system_name_set = true;
        break;
    case KEY_SWAPPING_DISABLE:
        dc.swapping_disabled = 1;
        break;
    case KEY_SWAPPING_DIR:
        read_text(dc.swapping_dir, value);
        break;
    case KEY_SWAPPING_NO_EMS:
        dc.swapping_no_ems = 1;
        break;
    case KEY_LOCKED_BPS:
        pending.locked_bps = read_long_number(value);
        break;
    case KEY_SERIAL_PORT:
        // A signed 16-bit port: 65535 reads as -1, which leaves the port unlocked.
        pending.forced_port = static_cast<int16_t>(read_number(value));
        break;
    case KEY_CUSTOM_FILE_NAME:
        // The first usable line wins; local mode uses no drop file at all.
        if (state.custom_file != nullptr || dc.local_mode) break;
        state.custom_file = open_custom_drop_file(value);
        break;
    case KEY_CUSTOM_FILE_LINE: {
        if (state.custom_file == nullptr) break;
        char line[CUSTOM_DROP_LINE_LENGTH + 1];
        if (read_custom_drop_line(state.custom_file, line)) apply_custom_drop_item(value, line);
        break;
    }
    case KEY_INACTIVITY_TIMEOUT:
        state.inactivity_timeout = static_cast<int16_t>(read_number(value));
        state.inactivity_timeout_set = true;
        break;
    case KEY_PAGE_DURATION:
        state.page_duration = read_byte_number(value);
        state.page_duration_set = true;
        break;
    case KEY_PERSONALITY:
        read_text(dc.personality_name, value);
        break;
    case KEY_NO_FOSSIL:
        dc.no_fossil = 1;
        break;
    case KEY_PORT_ADDRESS:
        dc.port_address = read_hex_number(value);
        break;
    case KEY_PORT_IRQ:
        dc.port_irq = read_byte_number(value);
        break;
    case KEY_RECEIVE_BUFFER:
        dc.receive_buffer_size = read_number(value);
        break;
    case KEY_TRANSMIT_BUFFER:
        dc.transmit_buffer_size = read_number(value);
        break;
    case KEY_LOCAL_MODE:
        dc.local_mode = 1;
        break;
    case KEY_NO_FIFO:
        dc.no_fifo = 1;
        break;
    case KEY_FIFO_TRIGGER_SIZE:
        dc.fifo_trigger = read_byte_number(value);
        break;
    case KEY_DISABLE_DTR:
        read_text(dc.disable_dtr_string, value);
        break;
    case KEY_NO_DTR_DISABLE:
        dc.options |= OPTION_NO_DTR_DISABLE;
        break;
    case KEY_CHARSET: // CP437, UTF-8 or Auto, in any letter case; anything else changes nothing
        if (equal_ignoring_case(value, "CP437"))
            dc.charset_setting = CHARSET_CP437;
        else if (equal_ignoring_case(value, "UTF-8") || equal_ignoring_case(value, "UTF8"))
            dc.charset_setting = CHARSET_UTF8;
        else if (equal_ignoring_case(value, "Auto"))
            dc.charset_setting = CHARSET_AUTO;
        break;
    case KEY_USE_ALIAS: // Yes: the caller is known by the drop file's alias
        dc.use_alias = read_flag(value) ? 1 : 0;
        break;
    default:
        break;
    }
}

// errno of open_config for a name that is there but is no regular file.
constexpr int NOT_A_REGULAR_FILE = EINVAL;

// Opens the configuration file for reading. Only a regular file counts: a directory, and a
// FIFO or a device (which would block the open for good, or never end), do not. The open
// itself does not wait for a FIFO's writer.
FILE *open_config(const char *name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        bool directory = S_ISDIR(status.st_mode);
        close(fd);
        errno = directory ? EISDIR : NOT_A_REGULAR_FILE;
        return nullptr;
    }
    FILE *file = fdopen(fd, "r");
    if (file == nullptr) close(fd);
    return file;
}

// The part of a name after its last "/", backslash or colon; nullptr when there is none.
const char *last_name_part(const char *name) {
    const char *part = nullptr;
    for (const char *p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
    return (part != nullptr && *part != '\0') ? part : nullptr;
}

} // namespace

void ConfigReaderState::close_custom_file() {
    if (custom_file != nullptr) fclose(custom_file);
    custom_file = nullptr;
}

int find_config_keyword(const char *keyword) {
    if (keyword == nullptr) return -1;
    for (int i = 0; i < CONFIG_KEYWORD_COUNT; ++i) {
        const char *text = door_control.ConfigKeywordTexts[i];
        if (text[0] == '\0') text = DEFAULT_CONFIG_KEYWORDS[i];
        if (equal_ignoring_case(keyword, text)) return i;
    }
    return -1;
}

namespace {

// Cuts, splits and trims one line (it ends at its first CR, LF, ";" or NUL) and applies it.
void apply_line_text(ConfigReaderState &state, const char *line, size_t limit) {
    std::string text(line, strnlen(line, limit));
    text.resize(strcspn(text.c_str(), "\r\n;"));

    const char *p = text.c_str();
    while (is_blank(*p))
        ++p;
    if (*p == '\0') return;

    // Only the first 32 characters of the keyword count; it is kept upper-cased.
    char keyword[33];
    size_t length = 0;
    for (; *p != '\0' && !is_blank(*p); ++p)
        if (length < sizeof keyword - 1) keyword[length++] = upper(*p);
    keyword[length] = '\0';

    while (is_blank(*p))
        ++p;
    std::string value = p;
    while (!value.empty() && is_blank(value.back()))
        value.pop_back();

    int index = find_config_keyword(keyword);
    if (index >= 0)
        apply_keyword(state, index, value.c_str());
    else if (door_control.custom_keyword_handler != nullptr)
        door_control.custom_keyword_handler(keyword, value.c_str());
}

// Whether a piece of a line begins a "BBSDir" line.
bool starts_bbs_dir_line(const char *chunk) {
    const char *p = chunk;
    while (is_blank(*p))
        ++p;
    char keyword[33];
    size_t length = 0;
    for (; *p != '\0' && !is_blank(*p) && strchr("\r\n;", *p) == nullptr; ++p)
        if (length < sizeof keyword - 1) keyword[length++] = upper(*p);
    keyword[length] = '\0';
    return find_config_keyword(keyword) == KEY_BBS_DIR;
}

// Most of a "BBSDir" line that is kept: a value that reaches this far is refused as too long
// in any case (unless a comment cut it earlier), so the rest of the line is skipped.
constexpr size_t LONG_LINE_KEPT = 2 * PATH_MAX;

// Reads the configuration's lines from next_byte (the next byte, or EOF) and applies them. A
// line is looked at in pieces of CONFIG_LINE_CHUNK characters, each piece a line of its own;
// only a "BBSDir" line is taken whole, however long, as a path is used whole or refused, never
// cut.
template <typename NextByte> void apply_lines(ConfigReaderState &state, NextByte next_byte) {
    char chunk[CONFIG_LINE_CHUNK + 1];
    for (;;) {
        size_t length = 0;
        int c = 0;
        while (length < CONFIG_LINE_CHUNK && (c = next_byte()) != EOF) {
            chunk[length++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        chunk[length] = '\0';
        if (length == 0) return;
        bool cut = length == CONFIG_LINE_CHUNK && chunk[length - 1] != '\n';
        if (!cut || !starts_bbs_dir_line(chunk)) {
            apply_line_text(state, chunk, CONFIG_LINE_CHUNK);
            continue;
        }
        std::string line(chunk, length);
        while ((c = next_byte()) != EOF && c != '\n')
            if (line.size() < LONG_LINE_KEPT) line += static_cast<char>(c);
        apply_line_text(state, line.c_str(), line.size());
    }
}

} // namespace

void apply_config_line(ConfigReaderState &state, const char *line) {
    if (line == nullptr) return;
    apply_line_text(state, line, CONFIG_LINE_CHUNK);
}

void apply_config_bytes(ConfigReaderState &state, const uint8_t *data, size_t size) {
    if (data == nullptr) return;
    size_t position = 0;
    apply_lines(state, [&]() -> int { return position < size ? data[position++] : EOF; });
}

void apply_deferred_values(const ConfigReaderState &state) {
    DoorControl &dc = door_control;
    if (state.paging_set) {
        dc.paging_start = state.paging_start;
        dc.paging_end = state.paging_end;
    }
    if (state.inactivity_timeout_set && state.inactivity_timeout > 0)
        dc.inactivity_timeout = state.inactivity_timeout;
    if (state.sysop_name_set) copy_text(dc.sysop_name, state.sysop_name);
    if (state.system_name_set) copy_text(dc.system_name, state.system_name);
    if (state.page_duration_set) dc.page_duration = state.page_duration;
    // A directory that cannot be entered leaves the door where it is.
    if (state.door_dir_set && state.door_dir[0] != '\0') {
        if (chdir(state.door_dir) != 0) {
            dc.last_error = 4;
        } else if (monitor_socket_offered()) {
            // The door's data directory is this one now: the monitor socket goes where a
            // monitor of this directory looks for it (nobody can have attached yet).
            withdraw_monitor_socket();
            offer_monitor_socket();
        }
    }
}

void restore_start_up_directory() {
    if (!start_up_directory_known) return;
    start_up_directory_known = false;
    if (chdir(start_up_directory) != 0) door_control.last_error = 4;
}

void read_config_file() {
    DoorControl &dc = door_control;
    dc.config_reader_active = 1;
    ConfigReaderState state;
    state.day_of_week = clock_local_time(clock_now()).tm_wday;

    const char *name = dc.config_file_name;
    bool named = name != nullptr && name[0] != '\0';
    if (!named) name = "door.cfg";

    FILE *file = open_config(name);
    int open_error = errno;
    if (file == nullptr) {
        // A name written for DOS or another directory: try its last part here.
        if (const char *part = last_name_part(name)) file = open_config(part);
    }
    if (file == nullptr && named) {
        dc.config_reader_active = 0;
        dc.last_error = 4;
        // The system log names the file as given, why it did not open, and where a relative
        // name was looked for.
        std::string detail =
            "\"" + system_log_escape(name) + "\": " +
            (open_error == NOT_A_REGULAR_FILE ? "not a regular file" : strerror(open_error)) + ".";
        if (name[0] != '/') {
            // Asked of the system at its own size, on the heap: a buffer of the longest path
            // here would deepen the stack of every start-up by 4 KiB for good.
            std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), &free);
            if (here != nullptr)
                detail += " Current directory \"" + system_log_escape(here.get()) + "\".";
        }
        init_error("Unable to access configuration file.", detail);
        // The program ends without session_exit, so the at-exit handler must see no session.
        dc.session_started = 0;
        program_exit(start_up_failure_exit_code());
    }
    if (file != nullptr) {
        apply_lines(state, [file]() -> int { return getc(file); });
        fclose(file);
    }
    state.close_custom_file();

    dc.config_reader_active = 0;
    pending_settings().continue_from_reader = true;
    session_start();
    pending_settings().continue_from_reader = false;
    apply_deferred_values(state);
}
