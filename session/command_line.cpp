// Command-line options into the session record. Options begin with "-" or "/" and are matched
// in any letter case; unknown options and stray words are ignored. Only the help option and a
// missing parameter print anything, and both end the program with exit code 1.
#include "session/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <strings.h>

#include "session/door_control.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "session/system_log.h"
#include "terminal/printable_text.h"

namespace {

enum class Option {
    none,
    config,
    local,
    bps,
    port,
    node,
    help,
    personality,
    max_time,
    address,
    irq,
    no_fossil,
    no_fifo,
    drop_file,
    user_name,
    time_left,
    security,
    location,
    graphics,
    bbs_name,
    handle,
    silent,
    connect,
    telnet,
    drop_info,
    utf8,
    cp437,
};

struct OptionName {
    const char *name;
    Option option;
};

const OptionName OPTION_NAMES[] = {
    {"C", Option::config},
    {"CONFIG", Option::config},
    {"CONFIGFILE", Option::config},
    {"CFGFILE", Option::config},
    {"CFG", Option::config},
    {"L", Option::local},
    {"LOCAL", Option::local},
    {"B", Option::bps},
    {"BPS", Option::bps},
    {"BAUD", Option::bps},
    {"P", Option::port},
    {"PORT", Option::port},
    {"N", Option::node},
    {"NODE", Option::node},
    {"?", Option::help},
    {"H", Option::help},
    {"HELP", Option::help},
    {"PERSONALITY", Option::personality},
    {"MAXTIME", Option::max_time},
    {"ADDRESS", Option::address},
    {"IRQ", Option::irq},
    {"NOFOSSIL", Option::no_fossil},
    {"NOFIFO", Option::no_fifo},
    {"D", Option::drop_file},
    {"DROPFILE", Option::drop_file},
    {"USERNAME", Option::user_name},
    {"TIMELEFT", Option::time_left},
    {"SECURITY", Option::security},
    {"LOCATION", Option::location},
    {"G", Option::graphics},
    {"GRAPHICS", Option::graphics},
    {"BBSNAME", Option::bbs_name},
    {"HANDLE", Option::handle},
    {"SILENT", Option::silent},
    {"CONNECT", Option::connect},
    {"TELNET", Option::telnet},
    {"DROPINFO", Option::drop_info},
    {"UTF8", Option::utf8},
    {"CP437", Option::cp437},
};

// The configuration file name given with -C, kept for the life of the program.
char config_name_buffer[80];

bool is_option(const char *argument) {
    return argument[0] == '-' || argument[0] == '/';
}

Option find_option(const char *argument) {
    if (!is_option(argument)) return Option::none;
    for (const OptionName &entry : OPTION_NAMES)
        if (strcasecmp(argument + 1, entry.name) == 0) return entry.option;
    return Option::none;
}

// The standard decimal conversion: leading blanks, a sign, digits; no digits give 0.
long decimal(const char *text) {
    return strtol(text, nullptr, 10);
}

// A decimal number held at the ends of the field it goes into, never wrapped: 40000 minutes
// left are 32767, not a negative number that ends the session at once.
template <typename Field> Field decimal_in(const char *text) {
    const long value = decimal(text);
    const long lowest = std::numeric_limits<Field>::min();
    const long highest = std::numeric_limits<Field>::max();
    return static_cast<Field>(value < lowest ? lowest : value > highest ? highest : value);
}

[[noreturn]] void missing_parameter(const char *option) {
    printf("Missing parameter for option: %s\n", option);
    fflush(stdout);
    // A BBS command line is written once and run unattended: the system log keeps the reason.
    system_log_error("Missing parameter for option: " + system_log_escape(option, 64));
    program_exit(1);
}

// Joins the words after a words option into a field, up to the next option. The words may be
// the caller's own (a BBS passing the caller's name): their control bytes are left out, and a
// word of nothing else adds nothing.
template <size_t N> int take_words(int index, int count, char **arguments, char (&field)[N]) {
    const char *option = arguments[index];
    if (index + 1 >= count) missing_parameter(option);
    field[0] = '\0';
    bool full = false;
    int next = index + 1;
    while (next < count && !is_option(arguments[next])) {
        const std::string word = without_control_bytes(arguments[next]);
        if (!full && !word.empty()) {
            size_t length = strlen(field);
            if (length >= N - 1) {
                full = true;
            } else {
                if (length > 0) strncat(field, " ", N - 1 - length);
                strncat(field, word.c_str(), N - 1 - strlen(field));
            }
        }
        ++next;
    }
    return next - 1;
}

} // namespace

void parse_command_line(int argument_count, char **arguments) {
    DoorControl &d = door_control;
    if (arguments == nullptr) {
        d.last_error = 3;
        return;
    }
    d.command_line_parsed = 1;
    d.user_ansi = 1;
    d.user_time_left = 60;

    for (int i = 1; i < argument_count; ++i) {
        const char *argument = arguments[i];
        if (argument == nullptr) continue;
        Option option = find_option(argument);
        auto parameter = [&]() -> const char * {
            if (i + 1 >= argument_count || arguments[i + 1] == nullptr) missing_parameter(argument);
            return arguments[++i];
        };
        switch (option) {
        case Option::none:
            break;
        case Option::config:
            copy_text(config_name_buffer, parameter());
            d.config_file_name = config_name_buffer;
            break;
        case Option::local:
            d.local_mode = 1;
            break;
        case Option::bps:
            d.bps = static_cast<uint32_t>(decimal(parameter()));
            d.rate_given = 1;
            break;
        case Option::port: {
            const char *value = parameter();
            // The number is a 16-bit field: it is cut to 16 bits before COM1 becomes port 0,
            // so that no number however large overflows on the way.
            if (strncasecmp(value, "COM", 3) == 0)
                d.port = static_cast<int16_t>(static_cast<int16_t>(decimal(value + 3)) - 1);
            else
                d.port = static_cast<int16_t>(decimal(value));
            d.port_given = 1;
            break;
        }
        case Option::node:
            d.node = static_cast<uint16_t>(decimal(parameter()));
            break;
        case Option::help:
            printf("AVALIABLE COMMAND LINE OPTIONS ");
            if (d.help_text != nullptr) fputs(d.help_text, stdout);
            fflush(stdout);
            program_exit(1);
        case Option::personality:
            break;
        case Option::max_time:
            d.max_door_time = decimal_in<uint16_t>(parameter());
            break;
        case Option::address:
            d.port_address = static_cast<uint16_t>(strtol(parameter(), nullptr, 16));
            break;
        case Option::irq:
            d.port_irq = static_cast<uint8_t>(decimal(parameter()));
            break;
        case Option::no_fossil:
            d.no_fossil = 1;
            break;
        case Option::no_fifo:
            d.no_fifo = 1;
            break;
        case Option::drop_file:
            set_drop_file_path(parameter());
            break;
        case Option::user_name:
            i = take_words(i, argument_count, arguments, d.user_name);
            break;
        case Option::time_left:
            d.user_time_left = decimal_in<int16_t>(parameter());
            break;
        case Option::security:
            d.user_security = decimal_in<uint16_t>(parameter());
            break;
        case Option::location:
            i = take_words(i, argument_count, arguments, d.user_location);
            break;
        case Option::graphics:
            if (i + 1 < argument_count && arguments[i + 1] != nullptr &&
                decimal(arguments[i + 1]) == 0) {
                d.user_ansi = 0;
                ++i;
            } else {
                d.user_ansi = 1;
            }
            break;
        case Option::bbs_name:
            i = take_words(i, argument_count, arguments, d.system_name);
            break;
        case Option::handle:
            // A 16-bit number, sign-extended; the link checks at open that it is a descriptor.
            d.port_handle = static_cast<int16_t>(decimal(parameter()));
            d.link_kind = LINK_KIND_HANDLE;
            break;
        case Option::silent:
            d.silent_mode = 1;
            break;
        case Option::connect:
            d.connect_port = static_cast<uint16_t>(decimal(parameter()));
            d.link_kind = LINK_KIND_CONNECT;
            break;
        case Option::telnet:
            d.link_telnet = 1;
            break;
        case Option::drop_info:
            d.drop_info_only = 1;
            break;
        case Option::utf8:
            d.charset_setting = CHARSET_UTF8;
            break;
        case Option::cp437:
            d.charset_setting = CHARSET_CP437;
            break;
        }
    }
}
