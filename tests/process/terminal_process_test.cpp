// Today's callers' terminals against the real door: cursor keys pressed by mistake and Backspace
// sent as DEL, on a pty and on a raw telnet socket; the bytes of a clear screen for ANSI, AVATAR
// and plain callers; the plain caller's menu; a UTF-8 caller; and the Auto character set with
// and without an answer from the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/main_menu_screen.h"
#include "terminal/cp437.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

const std::string MENU_END = "\x1b[23;17H"; // the cursor goes to the main menu's prompt
const std::string PLAIN_MENU_END = "   Your choice: ";
const std::string TELNET_OFFER("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12);

// DOOR32.SYS for a caller on descriptor `handle` (-1: standard I/O), comm type `comm`, terminal
// `emulation` (0 ASCII, 1 ANSI, 2 AVATAR).
std::string door32_sys(int comm, int handle, int emulation, const std::string &name = "John Doe") {
    return std::to_string(comm) + "\n" + std::to_string(handle) + "\n38400\nThe Board\n1\n" + name +
           "\nJohnny\n100\n60\n" + std::to_string(emulation) + "\n1\n";
}

std::string question_text(const std::string &questions) {
    return questions.substr(0, questions.find('\0'));
}

// UTF-8 text read back as CP437 bytes, glyph by glyph.
std::string as_cp437(const std::string &utf8) {
    std::string bytes;
    for (long c : code_points(utf8))
        bytes += static_cast<char>(c < 0x80 ? c : unicode_to_cp437(static_cast<char32_t>(c)));
    return bytes;
}

// The same visit on a pty (standard I/O) and on a raw telnet socket.
struct LinkCase {
    const char *name;
    bool telnet;
};

class CallersKeys : public testing::TestWithParam<LinkCase> {};

TEST_P(CallersKeys, CursorKeysAreNoTextAndDelErases) {
    const LinkCase &c = GetParam();
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(c.telnet ? 2 : 0, c.telnet ? 3 : -1, 1));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    if (c.telnet) options.arguments.push_back("-TELNET");
    options.directory = dir.path();
    options.link = c.telnet ? DoorProcess::Link::socket : DoorProcess::Link::pty;
    DoorProcess door(options);
    Caller caller{door};
    const std::string enter = c.telnet ? std::string("\r\0", 2) : "\r";

    ASSERT_TRUE(caller.expect_bytes(MENU_END)) << door.output();
    // Up, Down and an F-key at the menu, then the menu's own key: Up used to open the add
    // screen, and the "A" after it would then have been typed into the question.
    caller.type("\x1b[A\x1bOB\x1b[15~");
    caller.type("A");
    ASSERT_TRUE(caller.expect("Enter Your Question (blank line cancels)"));
    // Left inside the line, and Backspace as DEL.
    caller.type("Ne\x1b[Dx\x7fw" + enter);
    ASSERT_TRUE(caller.expect("Enter Possible Answers (blank line when done)"));
    caller.type("b\x1b[C" + enter);
    caller.type(enter);
    ASSERT_TRUE(caller.expect("Should voters be able to add their own options? (Y/n) "));
    caller.type("n");
    ASSERT_TRUE(caller.expect("Do you wish to save this new question? (Y/n) "));
    caller.type("y");
    ASSERT_TRUE(caller.expect_bytes(MENU_END));
    // Up in the picker chooses no row; Q leaves it.
    caller.type("V");
    ASSERT_TRUE(caller.expect("1. New"));
    caller.type("\x1b[A\x1bOA");
    caller.type("q");
    ASSERT_TRUE(caller.expect_bytes(MENU_END));
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type(enter);
    EXPECT_EQ(door.wait_exit(10000), 0);

    const std::string questions = dir.read("JXV30.QST");
    ASSERT_EQ(questions.size(), 1107u);
    EXPECT_EQ(question_text(questions), "New");
    EXPECT_EQ(questions.substr(71, 2), std::string("b\0", 2));
    EXPECT_EQ(questions.substr(1063, 2), std::string(2, '\0')) << "Up voted";
    // The line input echoed the erasure and nothing of the cursor keys.
    EXPECT_NE(visible_text(door.output()).find("Nex\b \bw"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Links, CallersKeys,
                         testing::Values(LinkCase{"Pty", false}, LinkCase{"TelnetSocket", true}),
                         [](const testing::TestParamInfo<LinkCase> &info) {
                             return std::string(info.param.name);
                         });

// The clear screen at the first menu and after "?": ANSI callers get ESC[2J ESC[H after the
// form feed, AVATAR and plain callers the form feed alone; the colour follows as before.
TEST(ClearScreen, BytesForAnsiAvatarAndPlainCallers) {
    struct Case {
        const char *name;
        int emulation;
        std::string first;  // the start of everything the caller receives
        std::string redraw; // what "?" sends before the menu comes again
        std::string menu_end;
    } cases[] = {
        // "?" clears, and the menu loop clears again: each clear restates the colour.
        {"ansi", 1, "\f\x1b[2J\x1b[H\x1b[?7h",
         "\f\x1b[2J\x1b[H\x1b[0;37;40m\f\x1b[2J\x1b[H\x1b[0;37;40m\x1b[?7h", MENU_END},
        {"avatar", 2, "\f\x1b[?7h", "\f\x16\x01\x07\f\x16\x01\x07\x1b[?7h", MENU_END},
        {"plain", 0, "\f\n\r   JaXL VoTe v3.0", "\f\f\n\r   JaXL VoTe v3.0", PLAIN_MENU_END},
    };
    for (const Case &c : cases) {
        TempDirectory dir;
        dir.write("JXV30.CFG", "\n");
        dir.write("DOOR32.SYS", door32_sys(1, 3, c.emulation));
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
        options.link = DoorProcess::Link::socket;
        DoorProcess door(options);
        ASSERT_TRUE(door.wait_for(c.menu_end)) << c.name << printable(door.output());
        EXPECT_EQ(printable(door.output().substr(0, c.first.size())), printable(c.first)) << c.name;
        const size_t mark = door.output().size();
        door.send("?");
        ASSERT_TRUE(door.wait_for(c.menu_end, 10000, mark)) << c.name;
        EXPECT_EQ(printable(door.output().substr(mark, c.redraw.size())), printable(c.redraw))
            << c.name;
        door.send("Q");
        ASSERT_TRUE(door.wait_for("ENTER", 10000, mark)) << c.name;
        door.send("\r");
        EXPECT_EQ(door.wait_exit(10000), 0) << c.name;
    }
}

// A plain caller's whole menu as it arrives, and not one byte above 0x7F in the visit.
TEST(PlainCaller, GetsTheSevenBitMenu) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(0, -1, 0));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for(PLAIN_MENU_END)) << printable(door.output());
    EXPECT_EQ(printable(door.output()), printable(std::string("\f") + main_menu_text));
    door.send("Q");
    ASSERT_TRUE(door.wait_for("ENTER"));
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
    const std::string &all = door.output();
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(all[i]), 0x80) << i << printable(all);
    EXPECT_NE(all.find(std::string(46, '-') + "\n\r\n\r\n\rPress [ENTER]"), std::string::npos);
}

// A whole visit of a plain caller to a question whose texts another caller typed in CP437: the
// question, its answers and its creator's name arrive as 7-bit stand-ins, one for one, and not
// one byte above 0x7F reaches the caller. The question file and the log keep the CP437 bytes.
TEST(PlainCaller, StoredTextsArriveAsSevenBitStandIns) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(0, -1, 0, "J\x94rg Doe"));
    std::string question(1107, '\0');
    auto put = [&question](size_t at, const std::string &text) {
        question.replace(at, text.size(), text);
    };
    put(0, "Caf\x82 or th\x82 \xC4 which?");
    put(71, "Cr\x8Ame br\x81l\x82\x65");
    put(102, "\xDB\xDB Ni \xB3 Nein \x9C");
    question[1001] = 2; // answers
    put(1067, "Ren\x82 M\x81ller");
    dir.write("JXV30.QST", question);

    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    Caller caller{door};
    ASSERT_TRUE(caller.expect_bytes(PLAIN_MENU_END)) << printable(door.output());
    caller.type("V");
    ASSERT_TRUE(caller.expect("1. Cafe or the - which?")) << printable(door.output());
    caller.type("1");
    ASSERT_TRUE(caller.expect("[Q] to quit: ")) << printable(door.output());
    const std::string vote_screen = visible_text(door.output());
    EXPECT_NE(vote_screen.find("Question: Cafe or the - which?\n\r"), std::string::npos);
    EXPECT_NE(vote_screen.find("1. Creme brulee\n\r2. ## Ni | Nein ?\n\r"), std::string::npos)
        << printable(vote_screen);
    const size_t voted = door.output().size();
    caller.type("1\r");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    const std::string results = visible_text(door.output().substr(voted));
    EXPECT_NE(results.find("Question created by [=- Rene Muller -=] on "), std::string::npos)
        << printable(results);
    EXPECT_NE(results.find("Creme brulee "), std::string::npos) << printable(results);
    EXPECT_NE(results.find("## Ni | Nein ? "), std::string::npos) << printable(results);
    caller.type("\r");
    ASSERT_TRUE(caller.expect("You have voted on all the questions."));
    caller.type("\r");
    ASSERT_TRUE(caller.expect_bytes(PLAIN_MENU_END));
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);

    const std::string &all = door.output();
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(all[i]), 0x80) << i << printable(all);
    const std::string stored = dir.read("JXV30.QST");
    ASSERT_EQ(stored.size(), 1107u);
    EXPECT_EQ(printable(question_text(stored)), printable("Caf\x82 or th\x82 \xC4 which?"));
    EXPECT_EQ(static_cast<uint8_t>(stored[1003]), 1) << "the vote is stored";
    EXPECT_NE(dir.read("JXV30.LOG").find("J\x94rg Doe entering door"), std::string::npos)
        << printable(dir.read("JXV30.LOG"));
}

// -UTF8: the menu's art arrives as valid UTF-8 of its CP437 glyphs, and "é" typed in UTF-8 is
// stored as CP437 0x82 and echoed in UTF-8.
TEST(Utf8Caller, SeesTheArtInUtf8AndTypesCp437IntoTheFiles) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR32.SYS", door32_sys(0, -1, 1));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-UTF8"};
    options.directory = dir.path();
    DoorProcess door(options);
    Caller caller{door};
    ASSERT_TRUE(caller.expect_bytes(MENU_END)) << door.output();
    const std::string first = door.output();
    ASSERT_NE(code_points(first), std::vector<long>{-1}) << "not valid UTF-8";
    EXPECT_EQ(printable(as_cp437(first)),
              printable(std::string("\f\x1b[2J\x1b[H") + main_menu_screen));
    caller.type("A");
    ASSERT_TRUE(caller.expect("Enter Your Question"));
    caller.type("Caf\xC3\xA9\r");
    ASSERT_TRUE(caller.expect("Enter Possible Answers"));
    EXPECT_NE(door.output().find("Caf\xC3\xA9\n\r"), std::string::npos);
    caller.type("x\r");
    caller.type("\r");
    ASSERT_TRUE(caller.expect("(Y/n) "));
    caller.type("n");
    ASSERT_TRUE(caller.expect("save this new question? (Y/n) "));
    caller.type("y");
    ASSERT_TRUE(caller.expect_bytes(MENU_END));
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
    EXPECT_EQ(printable(question_text(dir.read("JXV30.QST"))), printable("Caf\x82"));
    EXPECT_NE(code_points(door.output()), std::vector<long>{-1}) << "not valid UTF-8";
}

// Charset Auto: the probe, the terminal's answer (or none) and the choice it makes; the probe is
// erased before the first screen.
TEST(AutoCharset, AnsweredAndNotAnswered) {
    const std::string probe = "\r\xC3\xA9\x1b[6n";
    const std::string erase = "\r\x1b[K";
    struct Case {
        const char *name;
        std::string answer; // empty: the terminal does not answer
        bool utf8;
    } cases[] = {
        {"utf8 terminal", "\x1b[24;2R", true},
        {"cp437 terminal", "\x1b[24;3R", false},
        {"no answer", "", false},
    };
    for (const Case &c : cases) {
        TempDirectory dir;
        dir.write("JXV30.CFG", "Charset Auto\n");
        dir.write("DOOR32.SYS", door32_sys(0, -1, 1));
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
        DoorProcess door(options);
        ASSERT_TRUE(door.wait_for(probe)) << c.name << printable(door.output());
        if (!c.answer.empty()) door.send(c.answer);
        ASSERT_TRUE(door.wait_for(MENU_END, 10000)) << c.name << printable(door.output());
        const std::string &out = door.output();
        EXPECT_EQ(printable(out.substr(0, probe.size() + erase.size() + 1)),
                  printable(probe + erase + "\f"))
            << c.name;
        const std::string rule = c.utf8 ? "\xE2\x94\x80\xE2\x94\x80" : "\xC4\xC4";
        EXPECT_NE(out.find(rule, probe.size()), std::string::npos) << c.name;
        door.send("Q");
        ASSERT_TRUE(door.wait_for("ENTER")) << c.name;
        door.send("\r");
        EXPECT_EQ(door.wait_exit(10000), 0) << c.name;
    }
}

} // namespace
