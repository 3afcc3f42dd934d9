// Supervision with the fake clock: time charging and its warnings, inactivity, the sysop keys
// and the exit codes they end the session with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "session/door_control.h"
#include "session/input.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"

namespace {

// These keys carry a scan code in the high byte and zero in the low byte, which marks a key
// without a character. A key with a character, such as 'L' or 27, is given as its plain value.
constexpr int KEY_HANGUP = 0x2300, KEY_DROP = 0x2000, KEY_LOCKOUT = 0x2600, KEY_MORE = 0x4800,
              KEY_LESS = 0x5000, KEY_KEYBOARD = 0x2500, KEY_SHELL = 0x2400, KEY_NEXT = 0x3100;

// Counts occurrences of part, resuming the search one place after each match starts, so
// overlapping matches count too: "aa" is found twice in "aaa".
size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Waits for keys until the session ends; returns the exit code.
int wait_until_exit(ScriptedSession &) {
    // The loop has no way out of its own. Control leaves it only when supervision, running while
    // get_key waits, ends the session and run_until_exit hands back the code.
    return run_until_exit([] {
        for (;;)
            get_key(true);
    });
}

TEST(Supervise, TimeWarningsThenExpiryWithoutHangUp) {
    ScriptedSession session;
    door_control.user_time_left = 4;
    session.start();
    // Inactivity must be off here: at its usual 200 seconds it would end the session with code 4
    // before the four minutes were used up.
    door_control.inactivity_timeout = 0;
    int64_t started = session.clock.now();
    EXPECT_EQ(wait_until_exit(session), 3);
    std::string sent = visible_text(session.sent());
    // The 4 minutes pass through 3, 2 and 1, each announced exactly once although supervision runs
    // many times within a minute. Reaching 0 brings the closing text instead of a warning.
    for (int minutes : {3, 2, 1}) {
        std::string warning = "\n\rWARNING: You only have " + std::to_string(minutes) +
                              " minute(s) remaining for this session.\n\r\n\r";
        EXPECT_EQ(count_of(sent, warning), 1u) << minutes;
    }
    EXPECT_NE(sent.find("\n\rSorry, you have used up of your time for this session.\n\r\n\r"),
              std::string::npos);
    // Four minutes are 240 seconds; the upper bound leaves two seconds for the final steps of the
    // exit.
    EXPECT_GE(session.clock.now() - started, 240);
    EXPECT_LE(session.clock.now() - started, 242);
    // A hang-up records at least two DTR changes, low and then high, so at most one change proves
    // there was none.
    EXPECT_TRUE(session.link.dtr_changes.size() <= 1) << "no hang-up sequence";
    EXPECT_TRUE(session.link.closed);
}

TEST(Supervise, InactivityWarnsOnceThenHangsUpWithCodeFour) {
    ScriptedSession session;
    session.start();
    int64_t started = session.clock.now();
    EXPECT_EQ(wait_until_exit(session), 4);
    std::string sent = visible_text(session.sent());
    // The warning falls due at 190 of the 200 seconds and must not repeat on the supervision runs
    // of the last ten.
    EXPECT_EQ(count_of(sent, "WARNING: Inactivity timeout in 10 seconds"), 1u);
    EXPECT_NE(sent.find("\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r"),
              std::string::npos);
    int64_t elapsed = session.clock.now() - started;
    EXPECT_GT(elapsed, 200);
    EXPECT_LE(elapsed, 202) << "the modem drops the line as soon as DTR goes low";
    // Hang-up: DTR dropped and raised again.
    ASSERT_GE(session.link.dtr_changes.size(), 2u);
    // Only the last two changes are looked at, low and then high, so an earlier change does not
    // disturb the check.
    EXPECT_FALSE(session.link.dtr_changes[session.link.dtr_changes.size() - 2]);
    EXPECT_TRUE(session.link.dtr_changes.back());
}

TEST(Supervise, AKeyClearsTheWarning) {
    ScriptedSession session;
    session.start();
    // Each 195-second pause passes the warning at 190 but stops short of the end at 200. Warnings
    // therefore come at about 190, 385 and 580 seconds, the third in the silence after 'y' that
    // ends the session: three in all.
    session.script({pause_for(195000), caller("x"), pause_for(195000), caller("y")});
    int code = run_until_exit([] {
        EXPECT_EQ(get_key(true), 'x');
        EXPECT_EQ(get_key(true), 'y');
        for (;;)
            get_key(true);
    });
    EXPECT_EQ(code, 4);
    EXPECT_EQ(count_of(visible_text(session.sent()), "WARNING: Inactivity timeout"), 3u);
}

TEST(Supervise, SwitchingTheTimeoutOnStartsTheCountAfresh) {
    ScriptedSession session;
    session.start();
    door_control.inactivity_timeout = 0;
    // 500 idle seconds go by with the timeout off, far more than the 60 set below. If they
    // counted, the first run after the switch would end the session at once.
    for (int i = 0; i < 500; ++i) {
        session_supervise();
        session.clock.advance_ms(1000);
    }
    door_control.inactivity_timeout = 60;
    int64_t switched = session.clock.now();
    // Supervision is called directly and the clock moved by hand, so no wait for a key takes part
    // in the timing.
    int code = run_until_exit([&] {
        for (;;) {
            session_supervise();
            session.clock.advance_ms(1000);
        }
    });
    EXPECT_EQ(code, 4);
    EXPECT_GE(session.clock.now() - switched, 60);
}

TEST(Supervise, SysopKeysEndTheSessionWithTheirCodes) {
    struct Case {
        int key;
        int code;
        bool hang_up;
    } cases[] = {{KEY_HANGUP, 2, true}, {KEY_DROP, 5, false}, {KEY_LOCKOUT, 2, true}};
    // The security level as session_exit sees it before the drop file is written back.
    static int security_at_exit = -1;
    for (const Case &c : cases) {
        ScriptedSession session;
        // Any value other than 0 would do: the lockout is recognised by the level falling to 0,
        // while the other two keys must leave it alone.
        door_control.user_security = 50;
        security_at_exit = -1;
        // The lambda captures nothing, so it hands its reading out through the static variable.
        // Resetting that to -1 for each case shows up a hook that did not run.
        door_control.before_exit_hook = [] { security_at_exit = door_control.user_security; };
        session.start();
        session.script({sysop(c.key)});
        EXPECT_EQ(wait_until_exit(session), c.code) << std::hex << c.key;
        // Compared for equality with hang_up, so a hang-up that should not happen fails the test
        // just as a missing one does.
        EXPECT_EQ(session.link.dtr_changes.size() >= 2, c.hang_up) << std::hex << c.key;
        EXPECT_EQ(security_at_exit, c.key == KEY_LOCKOUT ? 0 : 50) << std::hex << c.key;
        if (c.key == KEY_LOCKOUT)
            EXPECT_EQ(door_control.user_security, 0);
        else
            EXPECT_EQ(door_control.user_security, 50);
    }
}

TEST(Supervise, CustomErrorlevelsReplaceTheDefaultCodes) {
    for (int reason = EXIT_REASON_CARRIER_LOST; reason <= EXIT_REASON_DROP_TO_BBS; ++reason) {
        for (bool custom : {false, true}) {
            ScriptedSession session;
            session.start();
            // Entry 0 is the switch and the entries after it are indexed by reason. They are
            // filled in both rounds, so the switch alone decides which code comes out.
            door_control.custom_errorlevels[0] = custom ? 1 : 0;
            for (int i = 1; i < 8; ++i)
                door_control.custom_errorlevels[i] = static_cast<uint8_t>(40 + i);
            // A reason of 3, for example, ends with 43 from the table and with 2 by default.
            int expected = custom ? 40 + reason : reason - 1;
            EXPECT_EQ(run_until_exit([reason] { exit_for_reason(reason); }), expected)
                << reason << (custom ? " custom" : " default");
        }
    }
}

TEST(Supervise, MoreAndLessTimeStopAtTheirLimits) {
    ScriptedSession session;
    // 1440 minutes are one day, the most the sysop can give; the key that would make it 1441 is
    // ignored.
    door_control.user_time_left = 1440;
    session.start();
    session.console.keys = {KEY_MORE};
    session_supervise();
    EXPECT_EQ(door_control.user_time_left, 1440);
    // Both keys are taken in a single run, each worth one minute: 1440 becomes 1438.
    session.console.keys = {KEY_LESS, KEY_LESS};
    session_supervise();
    EXPECT_EQ(door_control.user_time_left, 1438);
    session.console.keys = {KEY_MORE};
    session_supervise();
    EXPECT_EQ(door_control.user_time_left, 1439);

    door_control.user_time_left = 1;
    session.console.keys = {KEY_LESS};
    // Taking the last minute away ends the session in the same run, with the code of a time limit
    // that ran out by itself.
    EXPECT_EQ(run_until_exit([] { session_supervise(); }), 3) << "0 minutes left ends the session";
    EXPECT_EQ(door_control.user_time_left, 0);
}

TEST(Supervise, LessTimeAtZeroDoesNothing) {
    ScriptedSession session;
    session.start();
    // Without this option, 0 minutes left would end the session with code 3 before the key's
    // effect could be seen. The count must stay at 0 and not go to -1.
    door_control.options |= OPTION_NO_TIME_LIMIT;
    door_control.user_time_left = 0;
    session.console.keys = {KEY_LESS};
    session_supervise();
    EXPECT_EQ(door_control.user_time_left, 0);
}

TEST(Supervise, KeyboardOffDropsTheCallersKeys) {
    ScriptedSession session;
    session.start();
    session.console.keys = {KEY_KEYBOARD};
    session_supervise();
    EXPECT_EQ(door_control.user_keyboard_on, 0);
    // One key from each side is waiting in the same run, so supervision has to tell them apart by
    // where they come from.
    session.link.incoming = "a";
    session.console.keys = {'L'};
    session_supervise();
    EXPECT_EQ(get_key(false), 'L') << "the sysop's keys still arrive";
    // With get_key(false), 0 is also the answer for an empty queue: the 'a' was thrown away, not
    // kept until the keyboard is on again.
    EXPECT_EQ(get_key(false), 0) << "remote keys are lost while the keyboard is off";
    session.console.keys = {KEY_KEYBOARD};
    session_supervise();
    EXPECT_EQ(door_control.user_keyboard_on, 1);
    session.link.incoming = "b";
    session_supervise();
    EXPECT_EQ(get_key(false), 'b');
    // Shows that the 'b' is recorded as coming from the caller and not from the sysop's console.
    EXPECT_EQ(door_control.last_input_local, 0);
}

TEST(Supervise, KeysWithoutCharacterArriveAsTwoEvents) {
    ScriptedSession session;
    session.start();
    session.console.keys = {0x4B00}; // left arrow
    session_supervise();
    // This 0 alone could also mean an empty queue; the scan code that follows proves that two
    // events were queued.
    EXPECT_EQ(get_key(false), 0);
    EXPECT_EQ(static_cast<unsigned char>(get_key(false)), 0x4B);
}

TEST(Supervise, SysopNextToggles) {
    ScriptedSession session;
    session.start();
    session.console.keys = {KEY_NEXT};
    session_supervise();
    EXPECT_EQ(door_control.sysop_next, 1);
    session.console.keys = {KEY_NEXT};
    session_supervise();
    EXPECT_EQ(door_control.sysop_next, 0);
}

TEST(Supervise, CarrierLossEndsWithCodeOneWithoutHangUp) {
    ScriptedSession session;
    session.start();
    // The caller is the one who drops the line here, so the exit finds no carrier and has no need
    // to lower DTR.
    session.script({hang_up()});
    EXPECT_EQ(wait_until_exit(session), 1);
    EXPECT_LE(session.link.dtr_changes.size(), 1u);
}

TEST(Supervise, ShellTimeIsNotCharged) {
    ScriptedSession session;
    // COMSPEC names the program run as the shell. This one returns at once, so the ten minutes
    // come only from the fake clock.
    setenv("COMSPEC", "/bin/true", 1);
    session.start();
    door_control.inactivity_timeout = 0;
    int before = door_control.user_time_left;
    // The hook receives its context as a void pointer, which has to be the session's FakeClock.
    // Moving the clock during the suspend makes the time pass while the shell has the console.
    session.console.on_suspend = [](void *clock) {
        static_cast<FakeClock *>(clock)->advance_ms(10 * 60 * 1000);
    };
    session.console.suspend_context = &session.clock;
    int null_terminal = open("/dev/null", O_RDWR);
    session.console.terminal = null_terminal;
    session.console.keys = {KEY_SHELL};
    session_supervise();
    EXPECT_EQ(session.console.suspends, 1);
    // The clock stands still here. Several runs give overdue minutes the chance to show up even if
    // a run charged only one at a time.
    for (int i = 0; i < 20; ++i)
        session_supervise();
    EXPECT_EQ(door_control.user_time_left, before) << "ten minutes in the shell cost nothing";
    std::string sent = visible_text(session.sent());
    EXPECT_NE(sent.find("\n\rPlease wait a moment...\n\r"), std::string::npos);
    EXPECT_NE(sent.find("\n\r...Thanks for waiting\n\r\n\r"), std::string::npos);
    close(null_terminal);
}

// The door's before-shell hook runs with callback_running set, and supervision goes on while
// it runs: a shell key pressed then is ignored, a chat key is held until the shell is over.
struct ShellHookRecord {
    // Borrowed from the running test, so it is valid only while that test's session exists.
    ScriptedSession *session;
    bool keys_taken = false;
    // -1 means that the hook has not run; the flag read inside the hook replaces it.
    int callback_running = -1;
    int calls = 0;
};
// Global because the hook captures nothing; the test refills it before setting the hook.
ShellHookRecord shell_hook_record;

TEST(Supervise, SysopKeysDuringTheBeforeShellHook) {
    ScriptedSession session;
    setenv("COMSPEC", "/bin/true", 1);
    session.start();
    door_control.inactivity_timeout = 0;
    int null_terminal = open("/dev/null", O_RDWR);
    session.console.terminal = null_terminal;
    shell_hook_record = ShellHookRecord{&session};
    door_control.before_shell_hook = [] {
        ShellHookRecord &r = shell_hook_record;
        if (++r.calls > 1) return; // a second shell: the keys are pressed once
        r.callback_running = door_control.callback_running;
        // Shell key first, then the chat key, both pressed while the first shell request is still
        // being carried out.
        r.session->console.keys = {KEY_SHELL, 0x2E00};
        session_supervise();
        // Neither key has a visible effect at this point, so the emptied key list is the evidence
        // that the nested run read them.
        r.keys_taken = r.session->console.keys.empty();
    };
    session.script({sysop(27)}); // ends the chat once it runs
    session.console.keys = {KEY_SHELL};
    // Everything happens inside this one call: the hook with its nested run, the shell, then the
    // held chat until the scripted Escape ends it.
    session_supervise();
    EXPECT_EQ(shell_hook_record.callback_running, 1);
    EXPECT_TRUE(shell_hook_record.keys_taken) << "supervision ran inside the hook";
    EXPECT_EQ(session.console.suspends, 1) << "the second shell key was ignored";
    EXPECT_TRUE(chat_started_flag()) << "the held chat key ran after the shell";
    close(null_terminal);
}

// After the sysop keys come the status-page keys, then the door's hot keys (the status routine
// is told with command 21, the key is not input), and last the local-key hook, after which the
// key is queued unless the option says otherwise.
std::vector<int> status_commands;
int hotkey_calls = 0;
std::vector<int> hooked_keys;

TEST(Supervise, StatusKeysHotKeysAndOtherLocalKeys) {
    ScriptedSession session;
    session.start();
    door_control.inactivity_timeout = 0;
    status_commands.clear();
    hooked_keys.clear();
    hotkey_calls = 0;
    door_control.hotkey_count = 1;
    door_control.hotkeys[0] = 0x1000;
    door_control.hotkeys[1] = 0x1100; // beyond hotkey_count: not a hot key
    door_control.hotkey_functions[0] = [] { ++hotkey_calls; };
    door_control.local_key_hook = [](uint16_t key) { hooked_keys.push_back(key); };

    ASSERT_EQ(door_control.status_page, 0);
    session.console.keys = {0x4400}; // F10: status page 8, none
    session_supervise();
    EXPECT_EQ(door_control.status_page, 8);
    session.console.keys = {0x3B00}; // F1: status page 0
    session_supervise();
    EXPECT_EQ(door_control.status_page, 0);
    EXPECT_EQ(get_key(false), 0) << "a status key is not input";

    // Set only after the status-page keys are done, so the first command recorded belongs to the
    // hot key.
    door_control.status_line_function = [](int command) { status_commands.push_back(command); };
    session.console.keys = {0x1000};
    session_supervise();
    EXPECT_EQ(hotkey_calls, 1);
    EXPECT_EQ(door_control.last_hotkey, 0x1000);
    ASSERT_FALSE(status_commands.empty());
    // Only the first command is fixed; the status routine may be told more in the same run.
    EXPECT_EQ(status_commands.front(), 21);
    EXPECT_TRUE(hooked_keys.empty()) << "a hot key goes no further";
    EXPECT_EQ(get_key(false), 0) << "a hot key is not input";

    // The hook sees both keys as whole 16-bit values, while the queue splits the first into 0 and
    // 0x11 and passes 'z' as one event.
    session.console.keys = {0x1100, 'z'};
    session_supervise();
    EXPECT_EQ(hooked_keys, (std::vector<int>{0x1100, 'z'}));
    EXPECT_EQ(get_key(false), 0) << "a key without a character: 0, then its scan code";
    EXPECT_EQ(get_key(false), 0x11);
    EXPECT_EQ(get_key(false), 'z');

    // The option affects the queue alone: the hook still gets 'y', but the door does not.
    door_control.options |= OPTION_LOCAL_KEYS_NOT_QUEUED;
    session.console.keys = {'y'};
    session_supervise();
    EXPECT_EQ(hooked_keys.back(), 'y');
    EXPECT_EQ(get_key(false), 0) << "not queued with the option";
}

// Supervision's texts go to the door's message hook instead of the caller when it is set.
std::vector<std::string> hooked_messages;

TEST(Supervise, MessageHookTakesTheTexts) {
    ScriptedSession session;
    door_control.user_time_left = 3;
    session.start();
    door_control.inactivity_timeout = 0;
    hooked_messages.clear();
    door_control.message_hook = [](const char *text) { hooked_messages.push_back(text); };
    // Empties what was sent so far, so that the last check sees only what was sent after the hook
    // was set.
    session.take_sent();
    // Run number i happens at second i, so the 61st falls on second 60, when the first minute is
    // charged and 3 becomes 2. Sixty runs would stop at second 59.
    for (int i = 0; i < 61; ++i) {
        session_supervise();
        session.clock.advance_ms(1000);
    }
    ASSERT_EQ(hooked_messages.size(), 1u);
    EXPECT_EQ(hooked_messages[0],
              "\n\rWARNING: You only have 2 minute(s) remaining for this session.\n\r\n\r");
    EXPECT_EQ(visible_text(session.take_sent()).find("WARNING"), std::string::npos);
}

TEST(Supervise, MinutesAreChargedOnePerMinute) {
    ScriptedSession session;
    session.start();
    door_control.inactivity_timeout = 0;
    // The runs cover seconds 0 to 180, which is three full minutes, taking the session's 60
    // minutes down to 57.
    for (int i = 0; i < 181; ++i) {
        session_supervise();
        session.clock.advance_ms(1000);
    }
    EXPECT_EQ(door_control.user_time_left, 57);
}

TEST(Supervise, DoorEndingTheProgramDirectlyStillClosesTheSession) {
    ScriptedSession session;
    session.start();
    door_control.before_exit_hook = [] { door_control.user_security = 77; };
    // Called directly, without session_exit before it. The changed security level proves that the
    // before-exit hook still runs on this path.
    at_exit_handler();
    EXPECT_EQ(door_control.session_started, 0);
    EXPECT_EQ(door_control.user_security, 77);
    EXPECT_TRUE(session.link.closed);
}

// With no_program_exit the exit returns into the supervision run that caused it. That run
// must stop there: a second ending in the same run would start a fresh session only to end
// it again, with a second drop-file write-back and a text to a caller who is gone.
TEST(Supervise, ARunStopsAtTheExitItCaused) {
    static int exits = 0;
    exits = 0;
    ScriptedSession session;
    door_control.user_time_left = 1;
    session.start();
    // The exit now returns to its caller, which is why session_supervise can be called below
    // without run_until_exit.
    door_control.no_program_exit = 1;
    door_control.before_exit_hook = [] { ++exits; };
    // Inactivity and the last minute fall due in the same run.
    session.clock.advance_ms(250 * 1000);
    session_supervise();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(door_control.session_started, 0);
    // The exit clears these pointers, so any further step in the same run would be working with a
    // session that is gone.
    EXPECT_EQ(door_control.remote_link, nullptr);
    EXPECT_EQ(door_control.input_queue, nullptr);
    // Inactivity is dealt with first and ends the session, so the text of the time limit must not
    // follow.
    EXPECT_EQ(visible_text(session.sent()).find("used up of your time"), std::string::npos)
        << printable(session.sent());
}

TEST(Supervise, WithheldMinutesGoBackAtExit) {
    ScriptedSession session;
    door_control.user_time_left = 120;
    door_control.max_door_time = 30;
    session.start();
    EXPECT_EQ(door_control.user_time_left, 30);
    // 120 minutes capped at 30 leave 90, kept aside so that they can be returned to the user at
    // the end.
    EXPECT_EQ(door_control.withheld_minutes, 90);
    door_control.inactivity_timeout = 0;
    // Ten minutes in the door: the drop file gets 120 minus those ten.
    for (int i = 0; i < 10 * 60 + 1; ++i) {
        session_supervise();
        session.clock.advance_ms(1000);
    }
    EXPECT_EQ(door_control.user_time_left, 20);
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
    // The 20 minutes left and the 90 withheld make 110, which is 120 less the ten spent.
    EXPECT_EQ(door_control.user_time_left, 110);
}

} // namespace

namespace {

constexpr int KEY_CHAT = 0x2E00;

TEST(SuperviseChatKey, HeldWhileAHookRunsAndCancelledByASecondPress) {
    ScriptedSession session;
    session.start();
    // Set by hand to stand for a running door callback, so that the key presses and the end of the
    // callback can be placed between separate runs.
    door_control.callback_running = 1;
    session.console.keys = {KEY_CHAT};
    session_supervise();
    EXPECT_EQ(door_control.chat_active, 0) << "no chat while a door callback runs";
    session.console.keys = {KEY_CHAT};
    session_supervise();
    door_control.callback_running = 0;
    // The first run with no callback active is where a request still held would start the chat.
    session_supervise();
    EXPECT_FALSE(chat_started_flag()) << "the second press cancelled the held request";

    door_control.callback_running = 1;
    session.console.keys = {KEY_CHAT};
    session_supervise();
    door_control.callback_running = 0;
    // The held request starts the chat at the next run; the sysop's Escape ends it.
    session.script({sysop(27)});
    // The chat starts and ends within this call, so chat_active is 0 again afterwards and only the
    // started flag and the text sent show that it ran.
    session_supervise();
    EXPECT_TRUE(chat_started_flag());
    EXPECT_EQ(door_control.chat_active, 0);
    EXPECT_NE(visible_text(session.sent()).find("placed you in chat mode"), std::string::npos);
}

} // namespace
