// The session record: the one static record through which the door and every part of the kit
// share settings and state. Text fields are fixed arrays of the sizes the record defines
// (size includes the terminating NUL), so every copy into them cuts at the same place.
// Use copy_text() to store into them. This file holds data only; the code that fills the
// defaults at start-up lives in session/start.cpp.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "terminal/colour.h"
#include "terminal/link.h"

struct RemoteLink;
struct InputQueue;

// Option bits of DoorControl::options.
enum : uint16_t {
    OPTION_NO_DROP_FILE = 0x01,
    OPTION_NO_CARRIER_CHECK = 0x02,
    OPTION_NO_TIME_LIMIT = 0x04,
    OPTION_LOCK_SPEED_WHEN_LOCAL = 0x08,
    OPTION_KEEP_PORT_SPEED = 0x10,
    OPTION_LOCAL_KEYS_NOT_QUEUED = 0x20,
    OPTION_NO_LOCAL_KEYBOARD = 0x40,
    OPTION_NO_DTR_DISABLE = 0x80,
    OPTION_NO_LOCAL_LOGIN = 0x100,
};

// DoorControl::charset_setting.
enum : uint8_t {
    CHARSET_CP437 = 0, // every byte as the door writes it (the default)
    CHARSET_UTF8 = 1,  // glyphs sent in UTF-8, UTF-8 typed turned into CP437
    CHARSET_AUTO = 2   // the terminal is asked at start-up
};

constexpr int CONFIG_KEYWORD_COUNT = 51;
constexpr int CUSTOM_LINE_COUNT = 25;
constexpr int LOG_TEXT_COUNT = 14;
constexpr int HOTKEY_MAX = 16;

using HookFunction = void (*)();

struct DoorControl {
    uint8_t session_started;
    uint8_t config_reader_active;
    uint8_t callback_running;
    bool (*log_event_hook)(int index);
    void (*log_exit_hook)(int exit_code);
    uint8_t print_formatted_working;
    uint8_t status_page; // 0-8, 8 = none
    void (*status_line_function)(int command);
    char personality_name[33];
    bool (*personality_chooser)(const char *name);
    uint8_t status_window_top;    // window rows while a status line is shown
    uint8_t status_window_bottom; //
    char scratch_text[120];
    RemoteLink *remote_link;
    InputQueue *input_queue;
    // Kept whole: as long as a path the system takes (the record's other texts keep their
    // sizes).
    char drop_file_path[PATH_MAX];
    uint32_t bps;
    uint32_t connect_bps;
    uint16_t port_address;
    uint8_t port_irq;
    uint8_t serial_method;
    uint8_t flow_control_choice;
    uint16_t receive_buffer_size;
    uint16_t transmit_buffer_size;
    uint8_t fifo_trigger;
    uint8_t no_fifo;
    uint8_t no_fossil;
    int16_t port;
    int32_t port_handle;
    char system_name[40];
    char sysop_name[40];
    char user_name[36];
    char user_location[26];
    char user_password[16];
    char user_data_phone[16];
    char user_home_phone[16];
    char user_last_time[6];
    char user_last_date[9];
    uint8_t user_attribute;
    uint16_t user_messages;
    uint16_t user_security;
    uint32_t user_calls;
    uint32_t user_uploads;
    uint32_t user_downloads;
    uint32_t user_upload_k;
    uint32_t user_download_k;
    uint32_t user_today_k;
    uint16_t user_minutes_used;
    uint16_t user_screen_length;
    uint8_t user_attribute_2;
    char event_time[6];
    char user_login_time[6];
    int16_t user_time_left;
    uint16_t user_record_number;
    uint8_t user_wants_chat;
    uint8_t user_ansi;
    char user_alias[36];
    char user_comment[80];
    char user_birthday[9];
    char user_expiry_date[9];
    uint8_t user_screen_width;
    uint8_t error_free_connection;
    uint8_t sysop_next;
    char chat_reason[78];
    char user_callsign[12];
    uint8_t user_sex;
    uint8_t user_avatar;
    uint8_t user_rip;
    uint8_t drop_file_type;
    uint8_t exitinfo_writeback;
    uint16_t node;
    uint8_t always_clear_screen;
    uint8_t local_mode;
    uint8_t chat_active;
    uint16_t last_error;
    uint8_t last_input_local;
    uint8_t logging_disabled;
    char log_file_name[80];
    uint16_t max_door_time;
    uint16_t withheld_minutes;
    uint8_t paging_mode;
    uint16_t paging_start; // minutes after midnight
    uint16_t paging_end;
    uint8_t page_pausing;
    uint8_t user_keyboard_on;
    uint8_t status_redraw;
    uint16_t current_attribute; // 0xFFFF = unknown
    uint8_t box_characters[6];
    char ConfigKeywordTexts[CONFIG_KEYWORD_COUNT][33];
    char CustomLineTexts[CUSTOM_LINE_COUNT][33];
    void (*config_file_reader)();
    const char *config_file_name;
    void (*custom_keyword_handler)(const char *keyword, const char *value);
    uint8_t raw_attribute_prefix;
    char colour_delimiter;
    ColourWords colour_words;
    uint8_t clear_on_exit;
    void (*default_status_function)(int command);
    uint16_t options;
    char disable_dtr_string[40];
    uint8_t inactivity_suspended;
    uint8_t custom_errorlevels[8];
    uint16_t input_queue_size;
    int16_t inactivity_timeout;
    uint16_t inactivity_warning;
    uint8_t send_file_flags[2];
    bool (*log_open_hook)();
    const char *log_texts[LOG_TEXT_COUNT];
    HookFunction before_start_hook;
    uint8_t no_program_exit;
    uint8_t emulation_echo_mode;
    uint8_t page_duration;
    char program_name[80];
    uint8_t silent_mode;
    uint8_t status_line_enabled;
    uint8_t swapping_disabled;
    uint8_t swapping_no_ems;
    char swapping_dir[80];
    HookFunction no_drop_file_hook;
    HookFunction before_exit_hook;
    HookFunction before_chat_hook;
    HookFunction after_chat_hook;
    HookFunction before_shell_hook;
    HookFunction after_shell_hook;
    void (*message_hook)(const char *text);
    HookFunction supervise_hook;
    void (*local_key_hook)(uint16_t key);
    uint16_t key_chat;
    uint16_t key_shell;
    uint16_t key_drop_to_bbs;
    uint16_t key_hangup;
    uint16_t key_keyboard_off;
    uint16_t key_less_time;
    uint16_t key_lockout;
    uint16_t key_more_time;
    uint16_t status_keys[9];
    uint16_t key_sysop_next;
    uint8_t hotkey_count;
    uint16_t hotkeys[HOTKEY_MAX];
    uint16_t last_hotkey;
    HookFunction hotkey_functions[HOTKEY_MAX];

    // The kit's texts: start-up points each at the kit's default text, and a door replaces any
    // of them after start-up.
    const char *text_chat_ended;
    const char *text_after_shell;
    const char *text_chat_started;
    const char *text_before_shell;
    const char *text_page_prompt;
    const char *text_pause_prompt;
    char pause_key_yes;
    char pause_key_no;
    char pause_key_nonstop;
    const char *text_day_names[7];
    const char *text_ending_call;
    const char *text_exiting;
    const char *text_help_row24;
    const char *text_help_row25;
    const char *text_inactivity_timeout;
    const char *text_inactivity_warning;
    const char *text_month_names[12];
    const char *text_status_keyboard;
    const char *text_not_available;
    const char *text_no_response;
    const char *text_time_expired;
    const char *text_offline;
    const char *text_paging;
    const char *text_press_enter;
    const char *text_sending_rip;
    const char *text_status_node;
    const char *text_status_caller;
    const char *text_status_row25;
    const char *text_status_sysop_next;
    const char *text_status_minutes;
    const char *text_time_warning;
    const char *text_status_want_chat;
    const char *help_text;

    // Colours (0 = unset: start-up gives every unset one its default).
    uint8_t chat_sysop_colour;
    uint8_t chat_user_colour;
    uint8_t file_list_description_colour;
    uint8_t file_list_name_colour;
    uint8_t file_list_offline_colour;
    uint8_t file_list_size_colour;
    uint8_t file_list_title_colour;
    uint8_t page_prompt_colour;
    uint8_t popup_title_colour;
    uint8_t popup_border_colour;
    uint8_t popup_text_colour;
    uint8_t popup_key_colour;
    uint8_t popup_highlight_colour;
    uint8_t popup_highlight_key_colour;

    // Set by the command-line parser besides the fields of its table.
    uint8_t rate_given;
    uint8_t port_given;
    uint8_t command_line_parsed;

    // Linux link choices: -HANDLE, -CONNECT, -TELNET and DOOR32.SYS.
    uint8_t link_kind;
    uint8_t link_telnet;
    uint16_t connect_port;
    // The caller's character set: CHARSET_* set by -CP437, -UTF8 and "Charset", and whether the
    // session speaks UTF-8 to the caller (chosen at start-up; Auto asks the terminal).
    uint8_t charset_setting;
    uint8_t caller_utf8;
    // "UseAlias": the caller is known by the drop file's alias (see caller_name).
    uint8_t use_alias;
    // -DROPINFO: report the drop file and exit.
    uint8_t drop_info_only;
    // The length of a BBSDir or -D path that drop_file_path cannot hold (0 = none): such a path
    // is refused at start-up, never cut.
    size_t drop_file_path_overlong;
};

// Stores a BBSDir or -D path whole, or records it as too long for drop_file_path.
void set_drop_file_path(const char *path);

// The one record of the program run. Zero-filled at program start except for the fields the
// record itself gives a value (status_page 8).
extern DoorControl door_control;

// Puts the record back into its program-start state (used between sessions in tests).
void door_control_reset();

// The name the caller is known by in the door (the user record, questions' creators, the log,
// the status line): with "UseAlias" the drop file's alias when it gives one, else user_name.
const char *caller_name();

// Copies text into a fixed field of `size` bytes, cutting it so that the terminator fits.
void copy_text(char *field, size_t size, const char *text);
template <size_t N> inline void copy_text(char (&field)[N], const char *text) {
    copy_text(field, N, text);
}
