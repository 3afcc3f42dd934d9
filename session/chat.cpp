// Sysop paging and chat. A page asks the caller for a reason, checks the sysop's paging hours
// and rings the local console once a second; the sysop answers with the chat key, which
// supervision turns into a call of sysop_chat while the page is ringing (or at any other
// time). Chat echoes both sides' keys to both screens, each side in its own colour, and wraps
// long lines with the pure line state of terminal/chat_wrap. This file does not decide when a
// chat starts or ends from the keyboard: supervision handles the chat key and the sysop's
// Escape, and this file only follows the chat-active flag.
#include "session/chat.h"

#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/chat_wrap.h"
#include "terminal/clock.h"
#include "terminal/input_queue.h"

namespace {

constexpr int LOG_PAGE = 8;
constexpr int LOG_CHAT_BEGINS = 9;
constexpr int LOG_CHAT_ENDS = 10;

constexpr int REASON_LENGTH = 77;
constexpr int CHAT_IDLE_MS = 25;
constexpr int RING_INTERVAL_MS = 1000;

void log_event_if_hooked(int index) {
    if (door_control.log_event_hook != nullptr) door_control.log_event_hook(index);
}

// Runs a door hook with callback_running set, so supervision holds the chat key meanwhile.
void run_hook(HookFunction hook) {
    if (hook == nullptr) return;
    uint8_t was_running = door_control.callback_running;
    door_control.callback_running = 1;
    hook();
    door_control.callback_running = was_running;
}

void show_continue_prompt_and_wait() {
    display_string(door_control.text_press_enter);
    get_answer("\r\n");
}

// One second of ringing: a dot and a bell, then supervision until the second is over. Returns
// false when a chat started, which ends the page.
bool ring_once() {
    Timer timer;
    timer.start(RING_INTERVAL_MS);
    if (chat_started_flag()) return false;
    put_char('.');
    if (chat_started_flag()) return false;
    put_char('\a');
    for (;;) {
        session_supervise();
        if (chat_started_flag()) return false;
        if (timer.expired()) return true;
        wait_for_events(static_cast<int>(timer.remaining_ms()));
    }
}

} // namespace

bool sysop_available(int start, int end, int minutes) {
    if (start == end) return true;
    if (start < end) return start <= minutes && minutes < end;
    return minutes >= start || minutes < end;
}

void page_sysop() {
    DoorControl &d = door_control;
    if (!d.session_started) session_start();
    uint16_t remembered = d.current_attribute;
    clear_screen();

    set_attribute(d.chat_sysop_colour);
    display_string(d.text_page_prompt);
    set_attribute(d.chat_user_colour);
    put_char('[');
    bool line_graphics = d.user_ansi || d.user_avatar;
    repeat_char(line_graphics ? '\xC4' : '-', REASON_LENGTH);
    display_string("]\n\r ");

    input_line(d.chat_reason, REASON_LENGTH, 32, 255);
    if (d.chat_reason[0] == '\0') {
        set_attribute(remembered);
        return;
    }
    d.user_wants_chat = 1;

    struct tm local = clock_local_time(clock_now());
    int minutes = local.tm_hour * 60 + local.tm_min;
    if (!sysop_available(d.paging_start, d.paging_end, minutes)) {
        display_string("\n\r");
        display_string(d.text_not_available);
        show_continue_prompt_and_wait();
        set_attribute(remembered);
        return;
    }

    supervision_request_refresh();
    session_supervise();
    log_event_if_hooked(LOG_PAGE);
    set_attribute(d.chat_sysop_colour);
    display_string(d.text_paging);
    set_chat_started_flag(false);

    bool answered = false;
    for (int second = 0; second < d.page_duration; ++second) {
        if (!ring_once()) {
            answered = true;
            break;
        }
    }
    if (!answered && !chat_started_flag()) {
        display_string(d.text_no_response);
        show_continue_prompt_and_wait();
        display_string("\n\r\n\r");
    }
    set_attribute(remembered);
}

void sysop_chat() {
    DoorControl &d = door_control;
    if (!d.session_started) session_start();
    uint16_t remembered = d.current_attribute;
    set_chat_started_flag(true);
    d.user_wants_chat = 0;
    supervision_request_refresh();
    session_supervise();
    d.chat_active = 1;
    run_hook(d.before_chat_hook);

    if (d.chat_active) {
        set_attribute(d.chat_sysop_colour);
        display_string(d.text_chat_started);
        bool sysop_typing = true;
        log_event_if_hooked(LOG_CHAT_BEGINS);

        ChatLine line;
        while (d.chat_active) {
            const uint16_t code = get_key_code(false);
            if (is_extended_key_code(code)) continue; // arrows and the like are not typed
            auto key = static_cast<uint8_t>(code);
            if (key == 0) {
                if (d.chat_active) wait_for_events(CHAT_IDLE_MS);
                continue;
            }
            bool from_sysop = d.last_input_local != 0;
            if (from_sysop != sysop_typing) {
                set_attribute(from_sysop ? d.chat_sysop_colour : d.chat_user_colour);
                sysop_typing = from_sysop;
            }
            if (key == 27) {
                if (from_sysop) d.chat_active = 0;
                continue;
            }
            std::string bytes = chat_line_key(line, key);
            if (bytes.empty()) continue;
            if (key >= 32 && key != 127) {
                put_char(bytes[0]);
                bytes.erase(0, 1);
            }
            if (!bytes.empty())
                display_bytes(bytes.data(), static_cast<uint16_t>(bytes.size()), true);
        }
    }

    set_attribute(d.chat_sysop_colour);
    if (d.text_chat_ended != nullptr) display_string(d.text_chat_ended);
    run_hook(d.after_chat_hook);
    log_event_if_hooked(LOG_CHAT_ENDS);
    set_attribute(remembered);
    d.chat_active = 0;
}
