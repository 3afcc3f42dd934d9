// The choice of the caller's character set at start-up: the settings, and Auto's probe with its
// answers, its silence and what it leaves on the caller's screen and on the sysop's status line.
#include <gtest/gtest.h>

#include <string>

#include "session/charset.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

const std::string PROBE = "\r\xC3\xA9\x1b[6n";
const std::string ERASE = "\r\x1b[K";

struct ProbeCase {
    const char *name;
    Mode mode;
    uint8_t setting;
    std::vector<Step> answer; // what the terminal sends after the probe
    std::string sent;         // what the door sent during start-up
    uint8_t utf8;
    std::string status; // row 25, columns 53-56
};

// The status line as the sysop sees it: the UTF-8 mark, or the CP437 that Auto found.
std::string status_mark(const ScriptedSession &session) {
    return session.screen_row(25).substr(52, 4);
}

TEST(CallerCharset, SettingsAndTheProbe) {
    const ProbeCase cases[] = {
        {"cp437 setting sends no probe", Mode::remote_ansi, CHARSET_CP437, {}, "", 0, "    "},
        {"utf8 setting sends no probe", Mode::remote_ansi, CHARSET_UTF8, {}, "", 1, "UTF8"},
        {"auto, utf8 terminal reports column 2",
         Mode::remote_ansi,
         CHARSET_AUTO,
         {caller("\x1b[5;2R")},
         PROBE + ERASE,
         1,
         "UTF8"},
        {"auto, cp437 terminal reports column 3",
         Mode::remote_ansi,
         CHARSET_AUTO,
         {caller("\x1b[5;3R")},
         PROBE + ERASE,
         0,
         "437 "},
        {"auto, report split across reads",
         Mode::remote_ansi,
         CHARSET_AUTO,
         {caller("\x1b[1"), caller("2;2"), caller("R")},
         PROBE + ERASE,
         1,
         "UTF8"},
        {"auto, no answer within a second",
         Mode::remote_ansi,
         CHARSET_AUTO,
         {pause_for(CHARSET_PROBE_LIMIT_MS + 500), caller("\x1b[5;2R")},
         PROBE + ERASE,
         0,
         "437 "},
        {"auto, plain caller is not asked", Mode::remote_ascii, CHARSET_AUTO, {}, "", 0, "437 "},
    };
    for (const ProbeCase &c : cases) {
        ScriptedSession session(c.mode);
        door_control.charset_setting = c.setting;
        session.script(c.answer);
        session.start();
        EXPECT_EQ(printable(session.sent()), printable(c.sent)) << c.name;
        EXPECT_EQ(door_control.caller_utf8, c.utf8) << c.name;
        EXPECT_EQ(status_mark(session), c.status) << c.name;
        // The choice is what the caller receives from now on; a plain caller gets 7-bit text.
        session.take_sent();
        display_string("\xC4");
        const char *line = c.mode == Mode::remote_ascii ? "-" : c.utf8 ? "\xE2\x94\x80" : "\xC4";
        EXPECT_EQ(printable(session.take_sent()), printable(line)) << c.name;
    }
}

// Keys the caller types while the door waits for the answer are kept for the door, and no key
// comes of the answer itself.
TEST(CallerCharset, KeysTypedDuringTheProbeAreKept) {
    ScriptedSession session;
    door_control.charset_setting = CHARSET_AUTO;
    session.script({caller("y"), caller("\x1b[3;2R"
                                        "z")});
    session.start();
    EXPECT_EQ(door_control.caller_utf8, 1);
    EXPECT_EQ(get_key_code(false), 'y');
    EXPECT_EQ(get_key_code(false), 'z');
    EXPECT_EQ(get_key_code(false), 0);
}

// A local session has no caller to ask.
TEST(CallerCharset, LocalSessionIsUnchanged) {
    ScriptedSession session(Mode::local);
    door_control.charset_setting = CHARSET_UTF8;
    session.start();
    EXPECT_EQ(door_control.caller_utf8, 0);
    EXPECT_EQ(session.sent(), "");
}

} // namespace
