// The log file. It opens when start-up (or the door's first write_log) asks for it, stays
// open for the session, and closes with the session's last line. While it is open it
// publishes its event and exit hooks in the session record; the rest of the kit logs only
// through them.
#include "session/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/clock.h"

const char *const DEFAULT_LOG_TEXTS[LOG_TEXT_COUNT] = {
    "Carrier lost, exiting door",
    "System operator terminating call, exiting door",
    "User's time limit expired, exiting door",
    "User keyboard inactivity time limit exceeded, exiting door",
    "System operator returning user to BBS, exiting door",
    "Exiting door with errorlevel %d",
    "Invoking operating system shell",
    "Returning from operating system shell",
    "User paging system operator",
    "Entering sysop chat mode",
    "Terminating sysop chat mode",
    "%s entering door",
    "Reason for chat: %s",
    "Exiting door",
};

const char *const DEFAULT_DAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const DEFAULT_MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// The log's descriptor, opened for appending. Each line goes out in one write of its own:
// nodes sharing one log never mix parts of their lines, and no buffer is kept for it.
int log_fd = -1;

void append_to_log(const char *text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(log_fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a full disk loses the line, never the session
        text += n;
        left -= static_cast<size_t>(n);
    }
}

const char *log_text(int index) {
    const char *text = door_control.log_texts[index];
    return text != nullptr ? text : DEFAULT_LOG_TEXTS[index];
}

const char *name_or(const char *const *names, int index, int count, const char *fallback) {
    if (index < 0 || index >= count || names[index] == nullptr) return fallback;
    return names[index];
}

} // namespace

void format_log_header(char *out, size_t size, const struct tm &local, const char *program_name,
                       unsigned node) {
    const char *day = name_or(door_control.text_day_names, local.tm_wday, 7,
                              DEFAULT_DAY_NAMES[(local.tm_wday % 7 + 7) % 7]);
    const char *month = name_or(door_control.text_month_names, local.tm_mon, 12,
                                DEFAULT_MONTH_NAMES[(local.tm_mon % 12 + 12) % 12]);
    // The whole year, and the node, so that the sessions of nodes sharing one log can be told
    // apart. Day and month words are short; the precision only bounds texts a door replaced.
    snprintf(out, size, "\n----------  %.15s %.2d %.15s %.4d, %.79s, node %u\n", day, local.tm_mday,
             month, local.tm_year + 1900, program_name, node);
}

void format_log_line(char *out, size_t size, const struct tm &local, unsigned node,
                     const char *text) {
    // The node in brackets after the time: nodes share one log, and their sessions' lines
    // interleave under each other's headers.
    if (local.tm_hour < 10)
        snprintf(out, size, ">  %1.1d:%.2d:%.2d [%u] %s\n", local.tm_hour, local.tm_min,
                 local.tm_sec, node, text);
    else
        snprintf(out, size, "> %2.2d:%.2d:%.2d [%u] %s\n", local.tm_hour, local.tm_min,
                 local.tm_sec, node, text);
}

bool log_open() {
    DoorControl &d = door_control;
    if (!d.session_started) session_start();
    if (d.logging_disabled) return true;
    if (log_fd < 0) {
        // Without blocking, and only a regular file: a FIFO or a device named as the log would
        // otherwise hold start-up for as long as nobody reads it. Created without write
        // permission for others whatever the umask; the group's follows the umask.
        int fd = open(d.log_file_name[0] ? d.log_file_name : "DOOR.LOG",
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0664);
        if (fd < 0) return false;
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return false;
        }
        log_fd = fd;
    }
    char header[200];
    format_log_header(header, sizeof header, clock_local_time(clock_now()), d.program_name, d.node);
    append_to_log(header);
    snprintf(d.scratch_text, sizeof d.scratch_text, log_text(11), caller_name());
    write_log(d.scratch_text);
    d.log_event_hook = log_event;
    d.log_exit_hook = log_close;
    return true;
}

bool write_log(const char *text) {
    DoorControl &d = door_control;
    if (!d.session_started) session_start();
    if (d.logging_disabled) return true;
    if (log_fd < 0 && !log_open()) return false;
    if (log_fd < 0) return true;
    char line[400];
    format_log_line(line, sizeof line, clock_local_time(clock_now()), d.node,
                    text != nullptr ? text : "");
    // A sysop reading the log of a running node sees every line; a killed node loses none.
    append_to_log(line);
    return true;
}

bool log_event(int index) {
    if (index < 0 || index > 11) return false;
    DoorControl &d = door_control;
    if (!write_log(log_text(index))) return false;
    if (index == 8) {
        snprintf(d.scratch_text, sizeof d.scratch_text, log_text(12), d.chat_reason);
        d.scratch_text[67] = '\0';
        return write_log(d.scratch_text);
    }
    return true;
}

void log_close(int exit_code) {
    DoorControl &d = door_control;
    if (d.logging_disabled || log_fd < 0) return;
    int reason = supervision_exit_reason_code();
    if (supervision_exit_from_at_exit()) {
        write_log(log_text(13));
    } else if (reason >= 1 && reason <= 5) {
        write_log(log_text(reason - 1));
    } else {
        snprintf(d.scratch_text, sizeof d.scratch_text, log_text(5), exit_code);
        write_log(d.scratch_text);
    }
    close(log_fd);
    log_fd = -1;
    d.log_event_hook = nullptr;
    d.log_exit_hook = nullptr;
}
