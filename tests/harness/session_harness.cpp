// The scripted-session harness: fakes for the clock, the link and the console front end, and
// the script that releases one step each time the door waits.
#include "tests/harness/session_harness.h"

#include <cstring>
#include <cstdio>

#include "session/door_control.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"

namespace {

// Installed as the program-exit routine, so an exit unwinds the stack back into the test instead
// of ending its process; run_until_exit turns the exception into a return value.
[[noreturn]] void throw_session_ended(int code) {
    throw SessionEnded{code};
}

} // namespace

// Milliseconds that don't fill a second are carried over, so now() keeps step with ticks_ms(). Two
// advances of 600 leave seconds_ unchanged the first time (600 carried), then add one second and
// carry 200.
void FakeClock::advance_ms(int64_t ms) {
    ms_ += ms;
    sub_second_ms_ += ms;
    seconds_ += sub_second_ms_ / 1000;
    sub_second_ms_ %= 1000;
}

void FakeClock::wait(int timeout_ms, const int *, int, const int *, int) {
    ++waits;
    if (on_idle != nullptr && on_idle(idle_context)) return;
    // A zero or negative timeout still moves time by 1 ms, so a loop that polls without waiting
    // reaches its deadline.
    advance_ms(timeout_ms > 0 ? timeout_ms : 1);
}

Clock::LockWait FakeClock::wait_for_lock(int fd, int operation, int timeout_ms) {
    // A first try with no timeout tells a held lock from a free one, so only calls that would have
    // to wait are counted.
    LockWait got = Clock::wait_for_lock(fd, operation, 0);
    if (got != LockWait::not_yet || timeout_ms <= 0) return got;
    ++lock_waits;
    if (timeout_ms > longest_lock_wait_ms) longest_lock_wait_ms = timeout_ms;
    return Clock::wait_for_lock(fd, operation, timeout_ms);
}

int FakeLink::read_some(uint8_t *buffer, int capacity) {
    // Bytes typed before a hang-up are still delivered; -1 comes only once they are used up. With
    // the carrier on and nothing typed, the result is 0.
    if (!carrier_on && incoming.empty()) return -1;
    int count = static_cast<int>(incoming.size());
    if (count > capacity) count = capacity;
    memcpy(buffer, incoming.data(), static_cast<size_t>(count));
    incoming.erase(0, static_cast<size_t>(count));
    return count;
}

int FakeLink::write_some(const uint8_t *bytes, int count) {
    ++writes;
    if (!carrier_on) return -1;
    // Imitates a line that takes part of the output. With room 10 and count 25, ten bytes are
    // recorded and 10 is returned; room 0 takes nothing and returns 0.
    if (room >= 0 && count > room) count = room;
    sent.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
    return count;
}

int ScriptedConsole::read_key() {
    if (keys.empty()) return -1;
    int key = keys.front();
    keys.pop_front();
    return key;
}

Step caller(const std::string &bytes) {
    return Step{Step::caller_bytes, bytes, 0, 0};
}
Step sysop(int key) {
    return Step{Step::sysop_key, "", key, 0};
}
Step hang_up() {
    return Step{Step::hang_up, "", 0, 0};
}
Step pause_for(int64_t ms) {
    return Step{Step::pause_ms, "", 0, ms};
}

ScriptedSession::ScriptedSession(Mode mode) {
    door_control_reset();
    // Start-up failures in tests never reach the machine's own system log (a test that listens
    // names its own socket first).
    setenv("JXVOTE_SYSLOG_SOCKET", "/nonexistent/jxvote-tests/syslog", 0);
    // The fakes are members of this object and are installed by address, as is the idle context,
    // so the object must stay where it is until the destructor takes them out.
    set_clock(&clock);
    clock.on_idle = &ScriptedSession::release_step;
    clock.idle_context = this;
    link_use_transport_for_tests(&link);
    console_set_front_end(&console);
    set_program_exit(throw_session_ended);

    DoorControl &d = door_control;
    d.options |= OPTION_NO_DROP_FILE;
    copy_text(d.user_name, "Test Caller");
    copy_text(d.user_location, "Testville");
    copy_text(d.sysop_name, "Sysop");
    copy_text(d.program_name, "JXVoTe v3.0");
    d.user_time_left = 60;
    d.user_security = 10;
    d.node = 1;
    d.logging_disabled = 1;
    switch (mode) {
    case Mode::remote_ansi:
        d.bps = 38400;
        d.user_ansi = 1;
        break;
    case Mode::remote_avatar:
        d.bps = 38400;
        d.user_ansi = 1;
        break;
    case Mode::remote_ascii:
        d.bps = 38400;
        d.user_ansi = 0;
        break;
    case Mode::local:
        d.bps = 0;
        d.local_mode = 1;
        d.user_ansi = 1;
        d.options |= OPTION_NO_LOCAL_LOGIN;
        break;
    }
    // Both ANSI and AVATAR modes fill the record alike; this flag is what start() uses to tell
    // them apart.
    avatar_ = mode == Mode::remote_avatar;
}

ScriptedSession::~ScriptedSession() {
    // Close a session the test left open, so that the link and the queue are released and the
    // at-exit handler finds nothing to do at the test's end.
    steps.clear();
    if (door_control.session_started) {
        door_control.no_program_exit = 1;
        // The exit routine may throw here, and an exception leaving a destructor would terminate
        // the test program. The fakes stay installed until afterwards because closing the session
        // may still use them.
        try {
            session_exit(0, false);
        } catch (const SessionEnded &) {
        }
    }
    door_control.session_started = 0;
    console_set_front_end(nullptr);
    link_use_transport_for_tests(nullptr);
    set_program_exit(nullptr);
    set_clock(nullptr);
}

void ScriptedSession::start() {
    session_start();
    // Start-up sets the terminal flags from the drop file rules; a test session keeps its mode.
    if (avatar_) door_control.user_avatar = 1;
    // What reached the link during start-up stays in sent() but is left out of the first
    // take_sent().
    taken_ = link.sent.size();
}

void ScriptedSession::script(std::vector<Step> more) {
    for (auto &step : more)
        steps.push_back(std::move(step));
}

// Runs inside FakeClock::wait. True means input was released and time stands still; false lets the
// clock advance by the wait's timeout.
bool ScriptedSession::release_step(void *context) {
    auto *self = static_cast<ScriptedSession *>(context);
    if (self->steps.empty()) return false;
    Step &step = self->steps.front();
    if (step.kind == Step::pause_ms) {
        // The pause starts at the first wait that meets it, not when it was queued. With
        // pause_for(500) met at tick 1000000 and waits of 200 ms, three waits return false and
        // bring the clock to 1000600; the fourth ends the pause.
        if (self->pause_until_ms_ < 0) self->pause_until_ms_ = self->clock.ticks_ms() + step.ms;
        if (self->clock.ticks_ms() < self->pause_until_ms_) return false;
        self->pause_until_ms_ = -1;
        self->steps.pop_front();
        // The step behind the pause is released in this same wait. If that is another pause, it
        // starts counting now; if the script is empty, the result is false.
        return release_step(context);
    }
    // Pauses return before this point and leave no mark, so indexes into marks count only the
    // input and hang-up steps.
    self->marks.push_back(self->link.sent.size());
    switch (step.kind) {
    case Step::caller_bytes:
        self->link.incoming += step.bytes;
        break;
    case Step::sysop_key:
        self->console.keys.push_back(step.key);
        break;
    case Step::hang_up:
        self->link.carrier_on = false;
        break;
    case Step::pause_ms:
        break;
    }
    self->steps.pop_front();
    return true;
}

const std::string &ScriptedSession::sent() {
    // With no remote link there is nothing gathered to hand over, and the recorded bytes are
    // returned as they are.
    if (door_control.remote_link != nullptr) link_flush(door_control.remote_link);
    return link.sent;
}

std::string ScriptedSession::take_sent() {
    sent();
    std::string fresh = link.sent.substr(taken_);
    taken_ = link.sent.size();
    return fresh;
}

const ConsoleScreen &ScriptedSession::screen() const {
    return console_screen();
}

// Rows count from 1 while the cell array counts from 0; the row isn't checked, so it must lie
// within the screen.
std::string ScriptedSession::screen_row(int row) const {
    std::string text;
    const ConsoleScreen &s = console_screen();
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        text += static_cast<char>(s.cells[row - 1][column].character);
    return text;
}

std::string visible_text(const std::string &bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Skips to the final byte (0x40 to 0x7E), which the loop's own increment then passes:
        // ESC[1;31mHi gives "Hi". A sequence cut off at the end swallows the rest. Cursor moves
        // leave no gap, so texts placed apart on the screen run together.
        if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E))
                ++i;
            continue;
        }
        // The third byte is skipped whatever its value, so an attribute is not taken for text. A
        // code cut off before it stays in the result.
        if (c == 0x16 && i + 2 < bytes.size() && bytes[i + 1] == 0x01) {
            i += 2;
            continue;
        }
        text += static_cast<char>(c);
    }
    return text;
}

std::string printable(const std::string &bytes) {
    std::string text;
    char buffer[8];
    for (unsigned char c : bytes) {
        switch (c) {
        case 0x1B:
            text += "\\e";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        // Backslashes are doubled so that a real one can't be mistaken for the start of an escape.
        case '\\':
            text += "\\\\";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                snprintf(buffer, sizeof buffer, "\\x%02X", c);
                text += buffer;
            } else {
                text += static_cast<char>(c);
            }
        }
    }
    return text;
}

std::vector<long> code_points(const std::string &utf8) {
    std::vector<long> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Zero marks bytes that cannot start a character: continuation bytes (0x80 to 0xBF), and
        // 0xC0 and 0xC1, which could only begin overlong forms.
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > utf8.size()) return {-1};
        // The mask keeps the lead byte's payload bits, and each further byte adds six. For E2 94
        // 80 the mask is 0x0F, giving 0x2, then 0x94, then 0x2500.
        long c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return {-1};
            c = (c << 6) | (next & 0x3F);
        }
        points.push_back(c);
        i += static_cast<size_t>(length);
    }
    return points;
}
