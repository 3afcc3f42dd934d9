// Sysop paging and chat in scripted sessions: the paging hours, the ringing, a chat answering
// a page, the exact bytes of both sides' text in their colours, the wrap of long lines, the
// hooks and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "session/chat.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/log.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "terminal/console.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

constexpr int KEY_CHAT = 0x2E00;         // Alt-C
constexpr int KEY_ESCAPE = 0x011B;       // Escape on the local keyboard
constexpr int KEY_LEFT = 0x4B00;         // an extended key: 0 and the scan code 'K'
constexpr int64_t MIDNIGHT = 1699920000; // 2023-11-14 00:00:00 UTC

// Local keys as the PC keyboard gives them: scan code high, character low.
int local_key(char c) {
    return 0x1E00 | static_cast<unsigned char>(c);
}

const std::string SYSOP_COLOUR_FROM_GREY = "\x1b[1;31m"; // 0x07 -> 0x0C
const std::string USER_FROM_SYSOP = "\x1b[37m";          // 0x0C -> 0x0F
const std::string SYSOP_FROM_USER = "\x1b[31m";          // 0x0F -> 0x0C
const std::string GREY_FROM_COLOUR = "\x1b[0;37;40m";    // back to 0x07

const std::string PAGE_PROMPT =
    "               Why would you like to chat? (Blank line to cancel)\n\r";
const std::string CHAT_STARTED =
    "\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r";
const std::string CHAT_ENDED = "\n\rChat mode ended.\n\r\n\r";

// A started session at a chosen local time (minutes after midnight, TZ=UTC) whose screen and
// caller's terminal both show grey on black and whose caller has received nothing yet.
struct ChatSession {
    explicit ChatSession(int minutes = 12 * 60, Mode mode = Mode::remote_ansi) : session(mode) {
        setenv("TZ", "UTC", 1);
        tzset();
        session.clock.set_now(MIDNIGHT + minutes * 60);
        session.start();
        door_control.inactivity_timeout = 0;
        console_set_attribute(0x07);
        door_control.current_attribute = 0x07;
        session.take_sent();
    }
    // Ends the session the way the door does, so the link and the input queue are released.
    ~ChatSession() {
        run_until_exit([] { session_exit(0, false); });
    }
    ScriptedSession session;
};

// The events the kit reported to the log hook, in order.
std::vector<int> logged_events;
bool record_event(int index) {
    logged_events.push_back(index);
    return true;
}

TEST(SysopAvailable, PagingHours) {
    struct Case {
        int start, end, minutes;
        bool available;
    } cases[] = {
        {1320, 360, 23 * 60 + 30, true}, // across midnight: late evening
        {1320, 360, 5 * 60 + 59, true},  // early morning
        {1320, 360, 6 * 60, false},      // the end is not included
        {1320, 360, 12 * 60, false},
        {1320, 360, 1320, true}, // the start is included
        {1320, 360, 1319, false},
        {1320, 360, 0, true},
        {480, 1320, 480, true}, // within one day
        {480, 1320, 479, false},
        {480, 1320, 1319, true},
        {480, 1320, 1320, false},
        {600, 600, 0, true}, // equal hours: always
        {600, 600, 600, true},
        {600, 600, 1439, true},
        {0, 0, 720, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sysop_available(c.start, c.end, c.minutes), c.available)
            << c.start << "-" << c.end << " at " << c.minutes;
}

// The whole page as the caller receives it when the sysop does not answer.
TEST(PageSysop, UnansweredPageExactBytes) {
    ChatSession chat;
    chat.session.script({caller("help\r"), pause_for(16000), caller("\r")});
    page_sysop();
    std::string expected = "\x0c\x1b[2J\x1b[H" + GREY_FROM_COLOUR + SYSOP_COLOUR_FROM_GREY +
                           PAGE_PROMPT + USER_FROM_SYSOP + "[" + std::string(77, '\xC4') +
                           "]\n\r " + "help\n\r" + SYSOP_FROM_USER +
                           "\n\rPaging system operator for chat";
    for (int second = 0; second < 15; ++second)
        expected += ".\a";
    expected += " No response.\n\r\n\rPress [Enter] to continue\n\r\n\r" + GREY_FROM_COLOUR;
    EXPECT_EQ(printable(chat.session.sent()), printable(expected));
    EXPECT_STREQ(door_control.chat_reason, "help");
    EXPECT_EQ(door_control.user_wants_chat, 1);
    EXPECT_EQ(door_control.current_attribute, 0x07);
    // The continue prompt was out before the Enter that answered it arrived.
    ASSERT_EQ(chat.session.marks.size(), 2u);
    std::string before_enter = chat.session.sent().substr(0, chat.session.marks[1]);
    EXPECT_EQ(before_enter.size() + std::string("\n\r\n\r" + GREY_FROM_COLOUR).size(),
              chat.session.sent().size());
}

// Records when the console beeps, passing everything else to the scripted console.
class BeepTimes final : public ConsoleFrontEnd {
  public:
    explicit BeepTimes(ScriptedSession &session) : session_(session) {}
    void show(const ConsoleScreen &screen) override { session_.console.show(screen); }
    bool key_pending() override { return session_.console.key_pending(); }
    int read_key() override { return session_.console.read_key(); }
    int key_fd() override { return -1; }
    void beep() override {
        times.push_back(session_.clock.ticks_ms());
        bool shown = false;
        for (int row = 1; row <= 25; ++row)
            if (session_.screen_row(row).find("[Want-Chat]") != std::string::npos) shown = true;
        want_chat_shown.push_back(shown);
    }
    void suspend() override {}
    void resume() override {}
    std::vector<int64_t> times;
    std::vector<bool> want_chat_shown; // at each beep: the status line's "[Want-Chat]"

  private:
    ScriptedSession &session_;
};

TEST(PageSysop, RingsOnceASecondForThePageDuration) {
    ChatSession chat;
    BeepTimes beeps(chat.session);
    console_set_front_end(&beeps);
    door_control.page_duration = 15;
    chat.session.script({caller("need help\r"), caller("\r")});
    int64_t started = chat.session.clock.ticks_ms();
    page_sysop();
    console_set_front_end(&chat.session.console);
    std::string text = visible_text(chat.session.sent());
    std::string rings;
    for (int second = 0; second < 15; ++second)
        rings += ".\a";
    EXPECT_NE(text.find("for chat" + rings + " No response."), std::string::npos)
        << printable(text);
    ASSERT_EQ(beeps.times.size(), 15u);
    for (size_t i = 1; i < beeps.times.size(); ++i)
        EXPECT_EQ(beeps.times[i] - beeps.times[i - 1], 1000) << i;
    // The Enter typed early does not cut the ringing short; the page lasts its 15 seconds.
    int64_t elapsed = chat.session.clock.ticks_ms() - started;
    EXPECT_GE(elapsed, 15000);
    EXPECT_LT(elapsed, 16000);
}

TEST(PageSysop, PagingHoursDecideWhetherItRings) {
    struct Case {
        int minutes;
        bool rings;
    } cases[] = {{23 * 60 + 30, true}, {5 * 60 + 59, true}, {6 * 60, false}, {12 * 60, false}};
    for (const Case &c : cases) {
        ChatSession chat(c.minutes);
        door_control.paging_start = 1320;
        door_control.paging_end = 360;
        door_control.page_duration = 2;
        logged_events.clear();
        door_control.log_event_hook = record_event;
        chat.session.script({caller("hello\r"), caller("\r")});
        page_sysop();
        std::string text = visible_text(chat.session.sent());
        if (c.rings) {
            EXPECT_NE(text.find("\n\rPaging system operator for chat.\a.\a No response.\n\r\n\r"
                                "Press [Enter] to continue\n\r\n\r"),
                      std::string::npos)
                << c.minutes << ": " << printable(text);
            EXPECT_EQ(text.find("not available"), std::string::npos) << c.minutes;
            EXPECT_EQ(logged_events, std::vector<int>{8}) << c.minutes;
        } else {
            EXPECT_NE(text.find("hello\n\r\n\r\n\rSorry, the system operator is not available at "
                                "this time.\n\rPress [Enter] to continue"),
                      std::string::npos)
                << c.minutes << ": " << printable(text);
            EXPECT_EQ(text.find("Paging"), std::string::npos) << c.minutes;
            EXPECT_EQ(chat.session.console.beeps, 0) << c.minutes;
            EXPECT_TRUE(logged_events.empty()) << c.minutes;
        }
        // Every page with a reason asks for a chat, answered or not.
        EXPECT_EQ(door_control.user_wants_chat, 1) << c.minutes;
        EXPECT_EQ(chat.session.steps_left(), 0u) << c.minutes;
        EXPECT_EQ(door_control.current_attribute, 0x07) << c.minutes;
    }
}

TEST(PageSysop, EqualHoursAlwaysRing) {
    for (int minutes : {0, 6 * 60, 13 * 60, 23 * 60 + 59}) {
        ChatSession chat(minutes);
        door_control.paging_start = 600;
        door_control.paging_end = 600;
        door_control.page_duration = 1;
        chat.session.script({caller("hi\r"), caller("\r")});
        page_sysop();
        EXPECT_NE(visible_text(chat.session.sent()).find("for chat.\a No response."),
                  std::string::npos)
            << minutes;
    }
}

TEST(PageSysop, BlankReasonCancelsSilently) {
    ChatSession chat;
    logged_events.clear();
    door_control.log_event_hook = record_event;
    chat.session.script({caller("\r")});
    page_sysop();
    std::string expected = "\x0c\x1b[2J\x1b[H" + GREY_FROM_COLOUR + SYSOP_COLOUR_FROM_GREY +
                           PAGE_PROMPT + USER_FROM_SYSOP + "[" + std::string(77, '\xC4') +
                           "]\n\r " + "\n\r" + GREY_FROM_COLOUR;
    EXPECT_EQ(printable(chat.session.sent()), printable(expected));
    EXPECT_EQ(door_control.user_wants_chat, 0);
    EXPECT_TRUE(logged_events.empty());
    EXPECT_EQ(chat.session.console.beeps, 0);
}

// The reason is typed on an xterm-like terminal: Backspace comes as DEL and erases, the cursor
// keys are no text, and a reason erased to nothing cancels as a blank one does.
TEST(PageSysop, ReasonTakesDelAsBackspaceAndNoCursorKeys) {
    struct Case {
        std::string typed;
        std::string reason;
    } cases[] = {{"helpx\x7f\x1b[D\x1b[C\r", "help"}, {"ab\x7f\x7f\r", ""}};
    for (const Case &c : cases) {
        ChatSession chat;
        chat.session.script({caller(c.typed), pause_for(16000), caller("\r")});
        page_sysop();
        EXPECT_STREQ(door_control.chat_reason, c.reason.c_str()) << printable(c.typed);
        EXPECT_EQ(door_control.user_wants_chat, c.reason.empty() ? 0 : 1);
    }
}

TEST(PageSysop, InputFrameFollowsTheTerminal) {
    struct Case {
        Mode mode;
        std::string frame;
    } cases[] = {
        {Mode::remote_ansi, "[" + std::string(77, '\xC4') + "]\n\r "},
        {Mode::remote_avatar, "[\x19\xC4\x4D]\n\r "}, // AVATAR repeats the line character
        {Mode::remote_ascii, "[" + std::string(77, '-') + "]\n\r "},
    };
    for (const Case &c : cases) {
        ChatSession chat(12 * 60, c.mode);
        chat.session.script({caller("\r")});
        page_sysop();
        EXPECT_NE(chat.session.sent().find(c.frame), std::string::npos)
            << printable(chat.session.sent());
        // The sysop's screen shows the same frame.
        std::string local_frame = c.mode == Mode::remote_ascii
                                      ? "[" + std::string(77, '-') + "]"
                                      : "[" + std::string(77, '\xC4') + "]";
        bool shown = false;
        for (int row = 1; row <= 25; ++row)
            if (chat.session.screen_row(row).rfind(local_frame, 0) == 0) shown = true;
        EXPECT_TRUE(shown);
    }
}

TEST(PageSysop, PlainTerminalReasonLimit) {
    ChatSession chat(12 * 60, Mode::remote_ascii);
    door_control.paging_start = 0;
    door_control.paging_end = 1; // only 00:00, so the page is refused after the reason
    // 81 bytes offered; the reason keeps 77 characters. Control bytes are not part of it.
    chat.session.script(
        {caller(std::string(40, 'a') + "\x01" + std::string(40, 'b') + "\r"), caller("\r")});
    page_sysop();
    std::string sent = chat.session.sent();
    EXPECT_EQ(sent.find('\x1b'), std::string::npos) << "no colour codes for a plain terminal";
    EXPECT_EQ(std::string(door_control.chat_reason), std::string(40, 'a') + std::string(37, 'b'));
}

TEST(PageSysop, StatusLineShowsWantChatWhileRinging) {
    ChatSession chat;
    BeepTimes beeps(chat.session);
    console_set_front_end(&beeps);
    door_control.page_duration = 2;
    chat.session.script({caller("hi\r"), caller("\r")});
    page_sysop();
    console_set_front_end(&chat.session.console);
    EXPECT_EQ(beeps.want_chat_shown, (std::vector<bool>{true, true}));
}

// The sysop answers during the ringing (the chat key comes in the fourth second): the chat runs
// inside the page, and when it ends the page returns without dots, bells or the no-response
// text after it.
TEST(PageSysop, ChatDuringRingingEndsThePage) {
    ChatSession chat;
    logged_events.clear();
    door_control.log_event_hook = record_event;
    chat.session.script({caller("question\r"), pause_for(3000), sysop(KEY_CHAT), caller("yes?"),
                         sysop(KEY_ESCAPE)});
    page_sysop();
    std::string sent = chat.session.sent();
    std::string text = visible_text(sent);
    EXPECT_NE(text.find("for chat.\a.\a.\a.\a" + CHAT_STARTED + "yes?" + CHAT_ENDED),
              std::string::npos)
        << printable(text);
    // Nothing after the chat-ended text but the page's own colour being restored.
    size_t ended = sent.rfind(CHAT_ENDED);
    ASSERT_NE(ended, std::string::npos);
    EXPECT_EQ(printable(sent.substr(ended + CHAT_ENDED.size())), printable(GREY_FROM_COLOUR));
    EXPECT_EQ(text.find("No response"), std::string::npos);
    EXPECT_EQ(logged_events, (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(door_control.user_wants_chat, 0);
    EXPECT_EQ(door_control.chat_active, 0);
    EXPECT_EQ(chat.session.steps_left(), 0u);
    EXPECT_EQ(door_control.current_attribute, 0x07);
}

// The status line drops "[Want-Chat]" as soon as the chat begins, before the door's hook runs.
ScriptedSession *hooked_session = nullptr;
bool want_chat_at_hook = true;
void note_want_chat_at_hook() {
    want_chat_at_hook = false;
    for (int row = 1; row <= 25; ++row)
        if (hooked_session->screen_row(row).find("[Want-Chat]") != std::string::npos)
            want_chat_at_hook = true;
}

TEST(PageSysop, ChatClearsTheWantChatMarkAtOnce) {
    ChatSession chat;
    hooked_session = &chat.session;
    want_chat_at_hook = true;
    door_control.before_chat_hook = note_want_chat_at_hook;
    chat.session.script({caller("talk\r"), pause_for(1000), sysop(KEY_CHAT), sysop(KEY_ESCAPE)});
    page_sysop();
    EXPECT_FALSE(want_chat_at_hook);
    EXPECT_EQ(door_control.user_wants_chat, 0);
}

// The caller hanging up while the page rings or in the middle of a chat ends the session with
// the carrier-lost code; neither the page nor the chat goes on.
TEST(PageSysop, HangUpDuringThePageOrTheChatEndsTheSession) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"ringing", {caller("help\r"), pause_for(2500), hang_up()}},
        {"chat", {caller("help\r"), sysop(KEY_CHAT), caller("hel"), hang_up()}},
    };
    for (const Case &c : cases) {
        ScriptedSession session;
        session.start();
        door_control.inactivity_timeout = 0;
        door_control.paging_start = door_control.paging_end = 0;
        session.script(c.steps);
        int64_t started = session.clock.ticks_ms();
        EXPECT_EQ(run_until_exit([] { page_sysop(); }), 1) << c.name;
        EXPECT_LT(session.clock.ticks_ms() - started, 5000) << c.name;
        EXPECT_EQ(visible_text(session.sent()).find("No response"), std::string::npos) << c.name;
    }
}

// A chat that ended before the page does not count as an answer to it: the page rings in full.
TEST(PageSysop, EarlierChatDoesNotAnswerALaterPage) {
    ChatSession chat;
    door_control.page_duration = 3;
    chat.session.script({sysop(KEY_CHAT), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    chat.session.take_sent();
    chat.session.script({caller("again\r"), caller("\r")});
    page_sysop();
    EXPECT_NE(visible_text(chat.session.take_sent())
                  .find("Paging system operator for chat.\a.\a.\a No response.\n\r\n\r"),
              std::string::npos);
}

// A chat opened while the door waits for a key: both sides' text in their colours, and the
// door's wait goes on afterwards with the caller's next key.
TEST(SysopChat, BothSidesInTheirColoursThenTheWaitGoesOn) {
    ChatSession chat;
    chat.session.script({sysop(KEY_CHAT), caller("hi"), sysop(local_key('o')),
                         sysop(local_key('k')), caller("\r"), sysop(KEY_ESCAPE), caller("z"),
                         caller("x")});
    char answer = get_answer("x");
    EXPECT_EQ(answer, 'x');
    std::string expected = SYSOP_COLOUR_FROM_GREY + CHAT_STARTED + USER_FROM_SYSOP + "hi" +
                           SYSOP_FROM_USER + "ok" + USER_FROM_SYSOP + "\n\r" + SYSOP_FROM_USER +
                           CHAT_ENDED + GREY_FROM_COLOUR;
    EXPECT_EQ(printable(chat.session.sent()), printable(expected));
    EXPECT_EQ(door_control.chat_active, 0);
    EXPECT_EQ(door_control.current_attribute, 0x07);
}

// A caller pastes 2,000 bytes into the chat at once, far more than the input queue holds:
// every line arrives, in order, and the keys after it still reach the door.
TEST(SysopChat, PasteLongerThanTheInputQueueArrivesWhole) {
    ChatSession chat;
    std::string paste, echoed;
    for (int line = 0; line < 40; ++line) {
        std::string text = "line " + std::to_string(line) + " ";
        while (text.size() < 49)
            text += static_cast<char>('a' + (line + text.size()) % 26);
        paste += text + "\r";
        echoed += text + "\n\r";
    }
    ASSERT_EQ(paste.size(), 2000u);
    chat.session.script({sysop(KEY_CHAT), caller(paste), sysop(KEY_ESCAPE), caller("x")});
    EXPECT_EQ(get_answer("x"), 'x');
    std::string text = visible_text(chat.session.sent());
    EXPECT_NE(text.find(CHAT_STARTED + echoed + CHAT_ENDED), std::string::npos) << printable(text);
}

TEST(SysopChat, DoorsChatEndedTextIsShown) {
    ChatSession chat;
    door_control.text_chat_ended = "\n\rChat mode ended...[?] to continue, [Q] to quit...\n\r";
    chat.session.script({sysop(KEY_CHAT), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    EXPECT_NE(chat.session.sent().find("\n\rChat mode ended...[?] to continue, [Q] to quit...\n\r" +
                                       GREY_FROM_COLOUR),
              std::string::npos);
}

TEST(SysopChat, CallerEscapeIsIgnoredSysopEscapeEnds) {
    ChatSession chat;
    chat.session.script({sysop(KEY_CHAT),
                         caller("a\x1b"
                                "b"),
                         caller("\x1b"), caller("c"), sysop(KEY_ESCAPE), caller("d"), caller("x")});
    get_answer("x");
    std::string text = visible_text(chat.session.sent());
    EXPECT_NE(text.find(CHAT_STARTED + "abc" + CHAT_ENDED), std::string::npos) << printable(text);
    // Keys after the chat go to the door's wait, which does not echo them.
    EXPECT_EQ(text.substr(text.size() - CHAT_ENDED.size()), CHAT_ENDED);
}

TEST(SysopChat, LocalExtendedKeyIsNotTyped) {
    ChatSession chat;
    chat.session.script({sysop(KEY_CHAT), sysop(local_key('a')), sysop(KEY_LEFT),
                         sysop(local_key('b')), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    std::string text = visible_text(chat.session.sent());
    EXPECT_NE(text.find(CHAT_STARTED + "ab" + CHAT_ENDED), std::string::npos) << printable(text);
}

// A local 0 whose scan code a full queue dropped: the caller's key behind it is still typed.
bool zero_queued = false;
void queue_local_zero_then_caller_key() {
    if (!door_control.chat_active || zero_queued) return;
    zero_queued = true;
    queue_key('\0', false);
    queue_key('r', true);
}

TEST(SysopChat, CallerKeyBehindALocalZeroIsTyped) {
    ChatSession chat;
    zero_queued = false;
    door_control.supervise_hook = queue_local_zero_then_caller_key;
    chat.session.script({sysop(KEY_CHAT), caller("s"), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    door_control.supervise_hook = nullptr;
    ASSERT_TRUE(zero_queued);
    std::string text = visible_text(chat.session.sent());
    EXPECT_NE(text.find(CHAT_STARTED + "rs" + CHAT_ENDED), std::string::npos) << printable(text);
}

TEST(SysopChat, LongLinesWrapOnTheCallersScreen) {
    struct Case {
        std::string typed;
        std::string shown;
    } cases[] = {
        {std::string(76, 'x') + "y", std::string(76, 'x') + "\n\ry"},
        {std::string(70, 'a') + " bcdef", std::string(70, 'a') + " bcdef" + std::string(5, '\b') +
                                              std::string(5, ' ') + "\n\rbcdef"},
    };
    for (const Case &c : cases) {
        ChatSession chat;
        chat.session.script({sysop(KEY_CHAT), caller(c.typed), sysop(KEY_ESCAPE), caller("x")});
        get_answer("x");
        std::string text = visible_text(chat.session.sent());
        EXPECT_NE(text.find(CHAT_STARTED + c.shown + CHAT_ENDED), std::string::npos)
            << printable(text);
    }
}

TEST(SysopChat, BackspaceAndEnterEchoToBothSides) {
    ChatSession chat;
    // Backspace as BS and as DEL (xterm-like terminals) both erase.
    chat.session.script({sysop(KEY_CHAT), caller("ab\bc\rd\x7f"), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    std::string text = visible_text(chat.session.sent());
    EXPECT_NE(text.find(CHAT_STARTED + "ab\b \bc\n\rd\b \b" + CHAT_ENDED), std::string::npos)
        << printable(text);
    // The sysop's screen shows the same conversation.
    bool found = false;
    for (int row = 1; row <= 23; ++row)
        if (chat.session.screen_row(row).rfind("ac", 0) == 0) found = true;
    EXPECT_TRUE(found);
}

// Whatever the caller's terminal sends for Enter (CR, CR LF, CR NUL or a lone LF), one Enter
// starts one new line.
TEST(SysopChat, EveryFormOfEnterStartsOneLine) {
    ChatSession chat;
    chat.session.script({sysop(KEY_CHAT), caller(std::string("a\rb\r\nc\r\0d\ne", 11)),
                         sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    std::string text = visible_text(chat.session.sent());
    EXPECT_NE(text.find(CHAT_STARTED + "a\n\rb\n\rc\n\rd\n\re" + CHAT_ENDED), std::string::npos)
        << printable(text);
}

// Hooks around the chat see callback_running set; a before-chat hook that clears the
// chat-active flag skips the conversation but not its end.
std::vector<std::string> hook_calls;
void before_hook() {
    hook_calls.push_back(door_control.callback_running ? "before running" : "before");
}
void before_hook_declining() {
    before_hook();
    door_control.chat_active = 0;
}
void after_hook() {
    hook_calls.push_back(door_control.callback_running ? "after running" : "after");
}

TEST(SysopChat, HooksRunWithCallbackRunning) {
    ChatSession chat;
    hook_calls.clear();
    logged_events.clear();
    door_control.log_event_hook = record_event;
    door_control.before_chat_hook = before_hook;
    door_control.after_chat_hook = after_hook;
    chat.session.script({sysop(KEY_CHAT), caller("hey"), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"before running", "after running"}));
    EXPECT_EQ(door_control.callback_running, 0);
    EXPECT_EQ(logged_events, (std::vector<int>{9, 10}));
    EXPECT_NE(visible_text(chat.session.sent()).find(CHAT_STARTED + "hey" + CHAT_ENDED),
              std::string::npos);
}

TEST(SysopChat, BeforeHookClearingChatActiveSkipsTheChat) {
    ChatSession chat;
    hook_calls.clear();
    logged_events.clear();
    door_control.log_event_hook = record_event;
    door_control.before_chat_hook = before_hook_declining;
    door_control.after_chat_hook = after_hook;
    chat.session.script({sysop(KEY_CHAT), caller("x")});
    get_answer("x");
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"before running", "after running"}));
    EXPECT_EQ(logged_events, std::vector<int>{10});
    EXPECT_EQ(printable(chat.session.sent()),
              printable(SYSOP_COLOUR_FROM_GREY + CHAT_ENDED + GREY_FROM_COLOUR));
}

TEST(SysopChat, ChatTimeIsNotCharged) {
    ChatSession chat;
    int16_t before = door_control.user_time_left;
    chat.session.script(
        {sysop(KEY_CHAT), pause_for(5 * 60 * 1000), sysop(KEY_ESCAPE), caller("x")});
    get_answer("x");
    EXPECT_EQ(door_control.user_time_left, before);
}

// The log file itself: the page, its reason and the chat.
TEST(ChatLog, PageAndChatLines) {
    char directory[] = "/tmp/chat_log_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string path = std::string(directory) + "/DOOR.LOG";
    {
        ScriptedSession session;
        setenv("TZ", "UTC", 1);
        tzset();
        session.clock.set_now(MIDNIGHT + 12 * 3600);
        door_control.logging_disabled = 0;
        door_control.log_open_hook = log_open;
        copy_text(door_control.log_file_name, path.c_str());
        session.start();
        door_control.inactivity_timeout = 0;
        session.script({caller("a reason\r"), sysop(KEY_CHAT), sysop(KEY_ESCAPE)});
        page_sysop();
        run_until_exit([] { session_exit(0, false); });
    }
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string log = s.str();
    EXPECT_NE(log.find("> 12:00:00 [1] User paging system operator\n"
                       "> 12:00:00 [1] Reason for chat: a reason\n"
                       "> 12:00:00 [1] Entering sysop chat mode\n"
                       "> 12:00:00 [1] Terminating sysop chat mode\n"),
              std::string::npos)
        << log;
    unlink(path.c_str());
    rmdir(directory);
}

} // namespace
