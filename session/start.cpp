// Session start-up: from the settings the door put into the session record to a running
// session with its caller, link, console, status line, supervision and log. The configuration
// reader runs in the middle of it and hands control back for the second half; a start that has
// begun returns at once when reached again.
#include "session/start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "session/charset.h"
#include "session/config_file.h"
#include "session/door_control.h"
#include "session/drop_files/drop_files.h"
#include "session/input.h"
#include "session/log.h"
#include "session/monitor_socket.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/status_line.h"
#include "session/supervise.h"
#include "session/system_log.h"
#include "terminal/clock.h"
#include "terminal/colour.h"
#include "terminal/console.h"
#include "terminal/console_terminal.h"
#include "terminal/input_queue.h"
#include "terminal/link.h"

namespace {

StartUpRecord start_record;
PendingSettings pending;
bool at_exit_registered = false;
bool login_due = false;
ConsoleFrontEnd *owned_front_end = nullptr;
int owned_terminal_fd = -1;

const char MEMORY_MESSAGE[] = "Insufficient memory available to start up program.";

[[noreturn]] void fail_start_up(const char *message, const std::string &log_detail = {}) {
    init_error(message, log_detail);
    // A failed start-up writes nothing back; it releases what it made so far.
    DoorControl &d = door_control;
    if (d.remote_link != nullptr) {
        link_close(d.remote_link);
        link_destroy(d.remote_link);
        d.remote_link = nullptr;
    }
    if (d.input_queue != nullptr) {
        input_queue_destroy(d.input_queue);
        d.input_queue = nullptr;
    }
    d.session_started = 0;
    program_exit(start_up_failure_exit_code());
}

// What the system log says besides the missing drop file: where the door looked, or which file
// it found and could not read, or that the drop-file path was refused.
// `node` is the one start-up chose: a drop file that failed may have set another from its own
// bytes, and nothing of a drop file goes to the log.
std::string drop_file_failure_detail(unsigned node) {
    const DoorControl &d = door_control;
    std::string detail = "(node " + std::to_string(node) + ")";
    if (drop_file_path_refused())
        return detail + " The BBSDir or -D path is too long for the system (" +
               std::to_string(drop_file_path_length()) + " characters).";
    if (drop_file_read_path()[0] != '\0')
        return detail + " \"" + system_log_escape(drop_file_read_path()) +
               "\" was found but could not be read as a drop file.";
    detail += " No drop file was found in";
    if (d.drop_file_path[0] != '\0') detail += " \"" + system_log_escape(d.drop_file_path) + "\",";
    detail += " the current directory";
    std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), &free);
    if (here != nullptr) detail += " \"" + system_log_escape(here.get()) + "\"";
    for (const char *variable : {"RA", "QUICK", "PCB", "BBS"}) {
        const char *value = getenv(variable);
        if (value != nullptr && *value != '\0')
            detail += std::string(", $") + variable + " \"" + system_log_escape(value) + "\"";
    }
    return detail + ".";
}

template <size_t N, size_t M> void fill_empty(char (&table)[N][M], const char *const *defaults) {
    for (size_t i = 0; i < N; ++i)
        if (table[i][0] == '\0') copy_text(table[i], M, defaults[i]);
}

void set_default_texts() {
    DoorControl &d = door_control;
    d.text_chat_ended = "\n\rChat mode ended.\n\r\n\r";
    d.text_after_shell = "\n\r...Thanks for waiting\n\r\n\r";
    d.text_chat_started =
        "\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r";
    d.text_before_shell = "\n\rPlease wait a moment...\n\r";
    d.text_page_prompt = "               Why would you like to chat? (Blank line to cancel)\n\r";
    d.text_pause_prompt = "Continue? [Y/n/=]";
    d.pause_key_yes = 'y';
    d.pause_key_no = 'n';
    d.pause_key_nonstop = '=';
    for (int i = 0; i < 7; ++i)
        d.text_day_names[i] = DEFAULT_DAY_NAMES[i];
    d.text_ending_call = "Ending call...";
    d.text_exiting = "Program is exiting...";
    d.text_help_row24 =
        "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";
    d.text_help_row25 =
        "  JaXL VoTe v3.0 door kit     [Up/Down] Time +/-   [N] SysOp next   [F1] Status ";
    d.text_inactivity_timeout =
        "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
    d.text_inactivity_warning = "\n\rWARNING: Inactivity timeout in 10 seconds, press a key now "
                                "to remain online.\n\r\n\r";
    for (int i = 0; i < 12; ++i)
        d.text_month_names[i] = DEFAULT_MONTH_NAMES[i];
    d.text_status_keyboard = "[Keyboard]";
    d.text_not_available = "\n\rSorry, the system operator is not available at this time.\n\r";
    d.text_no_response = " No response.\n\r\n\r";
    d.text_time_expired = "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
    d.text_offline = "[OFFLINE] ";
    d.text_paging = "\n\rPaging system operator for chat";
    d.text_press_enter = "Press [Enter] to continue";
    d.text_sending_rip = "Sending RIP file: ";
    d.text_status_node =
        "                                                                     [Node:     ";
    d.text_status_caller = "%s of %s at %lu BPS";
    d.text_status_row25 =
        "Security:        Time:                                               [F9]=Help ";
    d.text_status_sysop_next = "[SN] ";
    d.text_status_minutes = "%d mins   ";
    d.text_time_warning =
        "\n\rWARNING: You only have %d minute(s) remaining for this session.\n\r\n\r";
    d.text_status_want_chat = "[Want-Chat]";
}

void set_default_colours() {
    DoorControl &d = door_control;
    struct {
        uint8_t *field;
        uint8_t value;
    } colours[] = {
        {&d.chat_sysop_colour, 0x0C},
        {&d.chat_user_colour, 0x0F},
        {&d.page_prompt_colour, 0x0F},
        {&d.file_list_title_colour, 0x0F},
        {&d.file_list_name_colour, 0x0E},
        {&d.file_list_size_colour, 0x0D},
        {&d.file_list_description_colour, 0x03},
        {&d.file_list_offline_colour, 0x0C},
        {&d.popup_title_colour, 0x74},
        {&d.popup_border_colour, 0x70},
        {&d.popup_text_colour, 0x70},
        {&d.popup_key_colour, 0x7F},
        {&d.popup_highlight_colour, 0x07},
        {&d.popup_highlight_key_colour, 0x0F},
    };
    for (auto &colour : colours)
        if (*colour.field == 0) *colour.field = colour.value;
}

// A local session without drop file or serial port.
void prepare_local_session() {
    DoorControl &d = door_control;
    d.drop_file_type = DROP_NONE;
    d.bps = 0;
    if (!d.command_line_parsed) {
        d.user_ansi = 1;
        d.user_time_left = 60;
    }
    if (pending.system_name_set)
        copy_text(d.user_location, pending.system_name);
    else if (d.system_name[0] != '\0')
        copy_text(d.user_location, d.system_name);
    else
        copy_text(d.user_location, "Unknown Location");
}

// Whether a descriptor is this process's controlling terminal (tcgetpgrp answers only for it).
bool is_controlling_terminal(int fd) {
    return fd >= 0 && isatty(fd) && tcgetpgrp(fd) != -1;
}

// The sysop's terminal: in a local session the terminal the door runs on; in a remote session
// the controlling terminal, when there is one and it is not the caller's link itself.
void open_local_front_end() {
    DoorControl &d = door_control;
    if (console_front_end() != nullptr || d.silent_mode) return;
    if (d.bps == 0) {
        owned_front_end = console_open_terminal(0, 1);
    } else {
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) return;
        bool link_is_tty = false;
        RemoteLink *link = d.remote_link;
        if (link != nullptr) {
            // The descriptors themselves: the waiting descriptors are -1 at times.
            int in = -1, out = -1;
            link_descriptors(link, &in, &out);
            link_is_tty = is_controlling_terminal(in) || is_controlling_terminal(out);
        }
        // A door in the terminal's background (a BBS left running with "&" from a shell)
        // may not take that terminal: setting it up would stop the door with SIGTTOU.
        if (link_is_tty || tcgetpgrp(tty) != getpgrp()) {
            close(tty);
            return;
        }
        owned_front_end = console_open_terminal(tty, tty);
        if (owned_front_end == nullptr) {
            close(tty);
            return;
        }
        owned_terminal_fd = tty;
    }
    if (owned_front_end != nullptr) console_set_front_end(owned_front_end);
}

void open_remote_link() {
    DoorControl &d = door_control;
    RemoteLink *link = link_create();
    if (link == nullptr) fail_start_up(MEMORY_MESSAGE);
    d.remote_link = link;
    if (d.flow_control_choice == 1) link->flow_control = 0x02;
    if (d.flow_control_choice == 2) link->flow_control = 0x00;
    if (pending.forced_port != -1) d.port = static_cast<int16_t>(pending.forced_port);
    link->port_number = static_cast<uint8_t>(d.port);
    if (d.port_address != 0) link->port_address = d.port_address;
    if (d.port_irq >= 1 && d.port_irq <= 14) link->irq = d.port_irq;
    link->speed = (d.options & OPTION_KEEP_PORT_SPEED) ? 0 : d.bps;
    if (d.no_fossil) link->method = 2;
    link->receive_buffer_size = d.receive_buffer_size != 0 ? d.receive_buffer_size : 256;
    link->transmit_buffer_size = d.transmit_buffer_size != 0 ? d.transmit_buffer_size : 3072;
    if (d.no_fifo) {
        link->fifo_control = 0;
    } else {
        switch (d.fifo_trigger) {
        case 1:
            link->fifo_control = 0x01;
            break;
        case 8:
            link->fifo_control = 0x81;
            break;
        case 14:
            link->fifo_control = 0xC1;
            break;
        default:
            link->fifo_control = 0x41;
            break;
        }
    }
    link->idle_callback = session_supervise;
    link->end_requested = end_signal_pending;
    // A handle below 0 is how BBS software says "standard I/O".
    link->kind = d.link_kind;
    if (link->kind == LINK_KIND_AUTO || (link->kind == LINK_KIND_HANDLE && d.port_handle < 0))
        link->kind = LINK_KIND_STDIO;
    link->handle = d.port_handle;
    link->connect_port = d.connect_port;
    // On standard I/O the BBS has already done the telnet part.
    link->telnet = link->kind != LINK_KIND_STDIO && d.link_telnet;

    switch (link_open(link)) {
    case LinkResult::ok:
        break;
    case LinkResult::out_of_memory:
        fail_start_up(MEMORY_MESSAGE);
    case LinkResult::address_unknown:
        fail_start_up("Serial port address is unknown, cannot continue.");
    case LinkResult::no_uart:
        fail_start_up("No UART at specified port address, cannot continue.\n");
    default: {
        // The system log says which line it was.
        std::string line = "(node " + std::to_string(d.node) + ", the caller's line: ";
        if (link->kind == LINK_KIND_HANDLE)
            line += "descriptor " + std::to_string(link->handle) + ")";
        else if (link->kind == LINK_KIND_CONNECT)
            line += "127.0.0.1 port " + std::to_string(link->connect_port) + ")";
        else
            line += "standard input and output)";
        fail_start_up("Unable to access serial port, cannot continue.\n", line);
    }
    }
    link_set_dtr(link, true);
    if (link->method < 1 || link->method > 3)
        fail_start_up("No method of accessing serial port, cannot continue.\n");
    d.serial_method = static_cast<uint8_t>(link->method);
}

// The login field's keys: the input queue's next event, supervision running while it waits.
bool next_queued_event(InputEvent *event) {
    InputQueue *queue = door_control.input_queue;
    return queue != nullptr && input_queue_next(queue, event, 0) == QueueResult::ok;
}

void local_login() {
    DoorControl &d = door_control;
    ConsoleFrame *frame = console_open_frame(10, 8, 70, 15, 0x19, d.program_name, 0x19);
    TextInfo saved = console_get_text_info();
    console_set_attribute(0x19);
    const struct {
        int row;
        const char *text;
    } lines[] = {
        {9, "This program has been started in local mode,"},
        {10, "independently of a BBS system. When operating in this"},
        {11, "mode, you may specify what name you should be known to"},
        {12, "the program by."},
        {14, "Your name:"},
    };
    for (const auto &line : lines) {
        console_set_cursor(12, line.row);
        console_write_string(line.text);
    }
    console_edit_field(23, 14, d.user_name, 35, next_queued_event);
    console_set_text_info(saved);
    console_close_frame(frame);
    console_set_cursor(1, 1);
}

} // namespace

const StartUpRecord &start_up_record() {
    return start_record;
}
PendingSettings &pending_settings() {
    return pending;
}

uint8_t start_up_failure_exit_code() {
    return door_control.custom_errorlevels[0] ? door_control.custom_errorlevels[1]
                                              : START_UP_FAILURE_EXIT_CODE;
}

void init_error(const char *message, const std::string &log_detail) {
    printf("%s: %s\n", door_control.program_name[0] ? door_control.program_name : "Door", message);
    if (door_control.command_line_parsed)
        printf("Use the -HELP command line option for help, or -LOCAL for local mode.\n");
    fflush(stdout);
    std::string text = message;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!log_detail.empty()) text += " " + log_detail;
    system_log_error(text);
}

void session_start() {
    DoorControl &d = door_control;
    if (d.config_reader_active) return;
    // The reader's call with the continue flag is the one way into the second half. The flag
    // is taken at once, so that output during that half (a door hook that prints, the RIP
    // reset) reaches session_start as a started session and returns, instead of starting the
    // second half again from inside itself.
    bool continuing = pending.continue_from_reader;
    pending.continue_from_reader = false;
    if (!continuing) {
        if (d.session_started) return;
        d.session_started = 1;
        if (d.program_name[0] == '\0') copy_text(d.program_name, "Door");
        fill_empty(d.colour_words, DEFAULT_COLOUR_WORDS);
        fill_empty(d.CustomLineTexts, DEFAULT_CUSTOM_LINE_NAMES);
        fill_empty(d.ConfigKeywordTexts, DEFAULT_CONFIG_KEYWORDS);
        if (d.before_start_hook != nullptr) d.before_start_hook();
        // Values the door or the command line set survive the drop file.
        if (d.bps != 0) pending.locked_bps = d.bps;
        if (d.port != 0) pending.forced_port = d.port;
        if (d.config_file_reader != nullptr) {
            d.config_file_reader();
            return;
        }
    }

    start_record = StartUpRecord{};
    start_record.start_time = clock_seconds();

    // TASK wins over the configuration's Node, which wins over -N; only a node that none of
    // them gave turns from 0 into 1.
    const char *task = getenv("TASK");
    if (task != nullptr && *task != '\0')
        d.node = static_cast<uint16_t>(atoi(task));
    else if (pending.node >= 0)
        d.node = static_cast<uint16_t>(pending.node);
    else if (d.node == 0)
        d.node = 1;

    if (d.drop_file_type != DROP_CUSTOM) {
        d.user_avatar = 0;
        d.user_rip = 0;
        d.user_attribute = 6;
        d.user_screen_length = 23;
        d.page_pausing = 1;
        d.page_duration = 15;
    } else {
        if (d.user_time_left == 0) d.user_time_left = 60;
        if (d.port == -1) d.bps = 0;
    }

    if (d.input_queue == nullptr &&
        input_queue_create(d.input_queue_size != 0 ? d.input_queue_size : 128, &d.input_queue) !=
            QueueResult::ok)
        fail_start_up(MEMORY_MESSAGE);
    d.user_keyboard_on = 1;

    if (d.options & OPTION_NO_DROP_FILE) {
        d.drop_file_type = DROP_NONE;
    } else if (d.local_mode) {
        prepare_local_session();
    } else if (d.drop_file_type != DROP_CUSTOM) {
        const uint16_t chosen_node = d.node;
        if (!read_drop_file()) {
            d.drop_file_type = DROP_NONE;
            if (d.no_drop_file_hook != nullptr) d.no_drop_file_hook();
            if (d.local_mode)
                prepare_local_session();
            else if (!(d.rate_given && d.port_given))
                fail_start_up("Unable to read door information (drop) file.",
                              drop_file_failure_detail(chosen_node));
        }
    }
    // -DROPINFO: the sysop's check of what the door found; nothing is started or written.
    if (d.drop_info_only) {
        print_drop_file_report();
        d.session_started = 0;
        program_exit(0);
    }
    apply_session_defaults();
}

void apply_session_defaults() {
    DoorControl &d = door_control;
    set_default_colours();

    d.raw_attribute_prefix = 0;
    d.colour_delimiter = '`';
    d.paging_mode = 2;
    d.paging_start = 480;
    d.paging_end = 1320;
    d.inactivity_timeout = 200;
    d.always_clear_screen = 1;
    d.inactivity_warning = 10;
    d.current_attribute = 0xFFFF;
    d.clear_on_exit = 1;
    d.emulation_echo_mode = 1;
    set_default_texts();

    if (d.disable_dtr_string[0] == '\0') copy_text(d.disable_dtr_string, "~+++~  AT&D0|  ATO|");

    start_record.drop_file_time_left = d.user_time_left;
    if (d.max_door_time >= 1 && d.max_door_time <= 1440 && d.user_time_left > d.max_door_time) {
        d.withheld_minutes = static_cast<uint16_t>(d.user_time_left - d.max_door_time);
        d.user_time_left = static_cast<int16_t>(d.max_door_time);
    }

    if (d.sysop_name[0] == '\0') copy_text(d.sysop_name, "Sysop");

    login_due = false;
    if (d.bps == 0 && d.user_name[0] == '\0') {
        login_due = !(d.options & OPTION_NO_LOCAL_LOGIN);
        copy_text(d.user_name, pending.sysop_name_set ? pending.sysop_name : d.sysop_name);
    }

    start_record.drop_file_bps = d.bps;
    // A locked rate of 0 (an empty "LockedBPS" line) locks nothing: it would turn a caller's
    // remote session into a local one.
    if (pending.locked_bps != 1 && pending.locked_bps != 0 &&
        ((d.options & OPTION_LOCK_SPEED_WHEN_LOCAL) || d.bps != 0))
        d.bps = pending.locked_bps;

    if (d.bps != 0) open_remote_link();
    if (d.bps == 0) d.silent_mode = 0;

    install_signal_handlers();
    open_local_front_end();
    if (!console_initialise(d.silent_mode != 0)) fail_start_up(MEMORY_MESSAGE);
    if (!at_exit_registered) {
        at_exit_registered = true;
        std::atexit(at_exit_handler);
    }
    if (d.user_rip) clear_screen();
    supervision_initialise();
    choose_caller_charset(); // with Auto, supervision takes the terminal's answer

    if (login_due) local_login();

    bool chosen = false;
    if (d.personality_chooser != nullptr) chosen = d.personality_chooser(d.personality_name);
    if (!chosen)
        d.status_line_function =
            d.default_status_function != nullptr ? d.default_status_function : builtin_status_line;
    d.status_line_function(20);
    set_status_line(0);

    if (d.connect_bps == 0) d.connect_bps = d.bps;
    const uint8_t box[6] = {218, 196, 191, 179, 192, 217};
    memcpy(d.box_characters, box, sizeof box);
    d.send_file_flags[0] = 1;
    d.send_file_flags[1] = 1;
    for (int i = 0; i < LOG_TEXT_COUNT; ++i)
        if (d.log_texts[i] == nullptr || d.log_texts[i][0] == '\0')
            d.log_texts[i] = DEFAULT_LOG_TEXTS[i];
    if (d.log_file_name[0] == '\0') copy_text(d.log_file_name, "DOOR.LOG");
    if (d.log_open_hook != nullptr) d.log_open_hook();
    offer_monitor_socket();
}

void close_local_console() {
    withdraw_monitor_socket();
    console_shutdown();
    if (owned_front_end != nullptr) {
        console_set_front_end(nullptr);
        delete owned_front_end;
        owned_front_end = nullptr;
    }
    if (owned_terminal_fd >= 0) {
        close(owned_terminal_fd);
        owned_terminal_fd = -1;
    }
}
