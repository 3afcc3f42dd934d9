// The door's entry and shared screens: door_main's settings and user-file failure, the reset
// dialogue, the main menu keys, the quit screen, the pause prompt, the notice layout, the
// configuration keywords and the vote count logged at exit.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "door/door_main.h"
#include "door/main_menu_screen.h"
#include "door/menu.h"
#include "door/notices.h"
#include "session/door_control.h"
#include "session/log.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "terminal/console.h"
#include "tests/door/booth_session.h"

namespace {

// Ends the session a fixture started, releasing its link and queue.
void end_session() {
    door_control.no_program_exit = 1;
    session_exit(0, false);
}

TEST(DoorSettingsTest, CustomKeywords) {
    struct Case {
        const char *keyword, *value;
        uint16_t filter;
        uint8_t allow;
    } cases[] = {
        {"ViewUnanswered", "Yes", 3, 1},
        {"viewunanswered", "YES", 3, 1},
        {"ViewUnanswered", "No", 1, 1},
        {"ViewUnanswered", "Y", 1, 1},
        {"AllowAdd", "No", 1, 0},
        {"ALLOWADD", "no", 1, 0},
        {"AllowAdd", "N", 1, 1},
        {"AllowAdd", "Yes ", 1, 1},
        {"AllowAdds", "No", 1, 1},
        {"Allow", "No", 1, 1},
        {"", "", 1, 1},
    };
    for (const Case &c : cases) {
        door_settings = DoorSettings{};
        handle_custom_keyword(c.keyword, c.value);
        EXPECT_EQ(door_settings.results_filter, c.filter) << c.keyword << "=" << c.value;
        EXPECT_EQ(door_settings.allow_add, c.allow) << c.keyword << "=" << c.value;
    }
    // Yes after No, and a value that changes nothing keeps the last one.
    door_settings = DoorSettings{};
    handle_custom_keyword("AllowAdd", "No");
    handle_custom_keyword("AllowAdd", "maybe");
    EXPECT_EQ(door_settings.allow_add, 0);
    handle_custom_keyword("allowadd", "yEs");
    EXPECT_EQ(door_settings.allow_add, 1);
}

TEST(NoticesTest, PausePromptBytesAndOnlyEnterContinues) {
    BoothSession booth;
    booth.begin();
    booth.keys({"x", " ", "\r"});
    EXPECT_EQ(pause_for_enter(), '\r');
    EXPECT_EQ(printable(booth.session.take_sent()),
              printable("\x1b[1mP\x1b[0;37;40mre\x1b[1;30mss [\x1b[37m\x1b[5mENTER"
                        "\x1b[0;1;30;40m]\x1b[37m t\x1b[0;37;40mo\x1b[1m c\x1b[0;37;40mon"
                        "\x1b[1;30mtinue"));
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

TEST(NoticesTest, NoticeLayout) {
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    booth.session.take_sent();
    booth.keys({"\r"});
    show_notice("Hello.\n\r", 25);
    EXPECT_EQ(printable(booth.session.take_sent()),
              printable("\f\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\tHello.\n\r\n\r\n\r" +
                        std::string(25, ' ') + "Press [ENTER] to continue"));
}

TEST(MenuTest, KeysRedrawTheMenuAndQuitEndsWithCodeZero) {
    BoothSession booth;
    booth.begin();
    // ? redraws, D does nothing for a caller who is not the sysop, x is not a menu key.
    booth.keys({"?", "d", "x", "q", "\r"});
    int code = run_until_exit([] { main_menu_loop(); });
    EXPECT_EQ(code, 0);
    std::string sent = booth.session.take_sent();
    const std::string menu(main_menu_screen);
    size_t draws = 0;
    for (size_t at = sent.find(menu); at != std::string::npos; at = sent.find(menu, at + 1))
        ++draws;
    EXPECT_EQ(draws, 3u);
    EXPECT_EQ(door_control.status_page, 8);
    // The quit screen: two rules of 46 CP437 lines in dark grey, then the pause.
    size_t quit = sent.rfind(menu) + menu.size();
    std::string tail = sent.substr(quit);
    std::string rule = "\x1b[1;30m" + std::string(46, '\xC4');
    size_t first = tail.find(std::string(46, '\xC4'));
    ASSERT_NE(first, std::string::npos) << printable(tail);
    EXPECT_NE(tail.find(std::string(46, '\xC4'), first + 46), std::string::npos);
    EXPECT_NE(
        visible_text(tail).find(std::string(46, '\xC4') + "\n\r\n\r\n\rPress [ENTER] to continue"),
        std::string::npos)
        << printable(visible_text(tail));
    EXPECT_NE(visible_text(tail).find("JaXL VoTe v3.0"), std::string::npos);
}

// A caller without ANSI gets the plain menu at every redraw, every key works, and nothing the
// door sends (the quit screen's rules included) is above 0x7F.
TEST(MenuTest, AsciiCallerGetsThePlainMenuAndOnlySevenBitBytes) {
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    booth.session.take_sent();
    booth.keys({"v", "\r", "s", "\r", "Q", "\r"});
    int code = run_until_exit([] { main_menu_loop(); });
    EXPECT_EQ(code, 0);
    std::string sent = booth.session.take_sent();
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_EQ(sent.find("JaXL crew"), std::string::npos);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(sent[i]), 0x80)
            << "byte " << i << " of " << printable(sent);
    const std::string menu =
        "\f\n\r   JaXL VoTe v3.0 - a voting booth for callers of every node\n\r   " +
        std::string(46, '-') +
        "\n\r\n\r      (V) Vote on a question\n\r      (S) See results\n\r"
        "      (A) Add a voting topic\n\r      (P) Page the sysop\n\r"
        "      (Q) Quit back to the BBS\n\r\n\r   Your choice: ";
    size_t draws = 0;
    for (size_t at = sent.find(menu); at != std::string::npos; at = sent.find(menu, at + 1))
        ++draws;
    EXPECT_EQ(draws, 3u) << printable(sent);
    std::string visible = visible_text(sent);
    size_t first = visible.find("No questions have been created so far.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(visible.find("No questions have been created so far.", first + 1), std::string::npos);
    // The quit screen's two rules, in '-'.
    size_t rule = sent.find("\n\r" + std::string(46, '-') + "\n\r");
    ASSERT_NE(rule, std::string::npos) << printable(sent);
    EXPECT_NE(sent.find(std::string(46, '-') + "\n\r\n\r\n\rPress [ENTER] to continue"),
              std::string::npos);
}

// A plain caller adds a question, votes with an answer of its own, sees the results and quits:
// the frames around the inputs are '-', and no byte of the whole visit is above 0x7F.
TEST(MenuTest, AsciiCallersWholeVisitIsSevenBit) {
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    booth.session.take_sent();
    booth.keys({"A", "Why\r", "yes\r", "\r", "y", "y", "V", "1", "a\r", "Maybe\r", "\r", "\r", "S",
                "1", "\r", "q", "Q", "\r"});
    EXPECT_EQ(run_until_exit([] { main_menu_loop(); }), 0);
    EXPECT_EQ(booth.session.steps_left(), 0u);
    EXPECT_STREQ(stored_question(0).answers[1], "Maybe");
    const std::string sent = booth.session.take_sent();
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(sent[i]), 0x80)
            << "byte " << i << " of " << printable(sent);
    EXPECT_NE(sent.find("[" + std::string(70, '-') + "]"), std::string::npos);
    EXPECT_NE(sent.find("[" + std::string(30, '-') + "]"), std::string::npos);
}

// Cursor keys pressed by mistake: Up at the menu is no "A" (it used to open Add A Question), and
// Left in a line input stores no "[D"; Backspace as DEL erases.
TEST(MenuTest, CursorKeysAreNoMenuKeysAndNoText) {
    BoothSession booth;
    booth.begin();
    booth.keys({"\x1b[A", "\x1bOA", "\x1b[D", "A", "Ne\x1b[Dx\x7fw\r", "b\x1bOD\r", "\r", "n", "y",
                "\x1b[B", "Q", "\r"});
    EXPECT_EQ(run_until_exit([] { main_menu_loop(); }), 0);
    EXPECT_EQ(booth.session.steps_left(), 0u);
    const std::string visible = visible_text(booth.session.take_sent());
    const size_t add = visible.find("Add A Question");
    ASSERT_NE(add, std::string::npos);
    EXPECT_EQ(visible.find("Add A Question", add + 1), std::string::npos) << "Up opened it";
    EXPECT_STREQ(stored_question(0).text, "New");
    EXPECT_STREQ(stored_question(0).answers[0], "b");
}

TEST(MenuTest, AddKeyWithoutPermissionOnlyRedrawsButCreatesTheQuestionFile) {
    BoothSession booth;
    door_settings.allow_add = 0;
    booth.begin();
    booth.keys({"a", "q", "\r"});
    EXPECT_EQ(run_until_exit([] { main_menu_loop(); }), 0);
    std::string sent = booth.session.take_sent();
    EXPECT_EQ(visible_text(sent).find("Add A Question"), std::string::npos);
    EXPECT_EQ(access("JXV30.QST", F_OK), 0);
    EXPECT_EQ(read_file("JXV30.QST").size(), 0u);
}

TEST(MenuTest, SysopsDeleteKeyAndAddKeyReachTheirScreens) {
    BoothSession booth;
    copy_text(door_control.user_name, "Sysop");
    door_settings.allow_add = 0; // the sysop may always add
    write_questions({make_question("Old", {"a"})});
    booth.begin();
    booth.keys({"D", "1", "Y", "A", "New\r", "b\r", "\r", "n", "y", "Q", "\r"});
    EXPECT_EQ(run_until_exit([] { main_menu_loop(); }), 0);
    EXPECT_EQ(stored_question(0).deleted, 1);
    EXPECT_STREQ(stored_question(1).text, "New");
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

TEST(MenuTest, UnopenableQuestionFileAtTheAddKeyLeavesTheMenuLoop) {
    BoothSession booth;
    mkdir("JXV30.QST", 0755);
    booth.begin();
    booth.keys({"A", "\r"});
    EXPECT_EQ(run_until_exit([] { EXPECT_EQ(main_menu_loop(), ADD_ENTRY_FAILURE_EXIT_CODE); }), -1);
    rmdir("JXV30.QST");
}

TEST(MenuTest, MenuScreenLayout) {
    BoothSession booth;
    booth.session.take_sent();
    // The local console's renderer draws the screen as the caller's terminal would.
    clear_screen();
    display_emulated(main_menu_screen, true);
    auto row = [&](int n) { return booth.session.screen_row(n); };
    EXPECT_EQ(row(14), std::string(80, '\xC4'));
    EXPECT_EQ(row(6).substr(1, 78), std::string(78, '\xC4'));
    EXPECT_NE(row(11).find("v3.0"), std::string::npos);
    EXPECT_EQ(row(17).substr(29, 4), "(V) ");
    EXPECT_EQ(row(18).substr(29, 4), "(S) ");
    EXPECT_EQ(row(19).substr(29, 4), "(A) ");
    EXPECT_EQ(row(20).substr(29, 4), "(P) ");
    EXPECT_EQ(row(21).substr(29, 4), "(Q) ");
    EXPECT_EQ(row(23).substr(15, 4), "\xDD \xFA\xDE");
    const ConsoleScreen &screen = booth.session.screen();
    EXPECT_EQ(screen.cursor_row, 23);
    EXPECT_EQ(screen.cursor_column, 17);
    // Colours: PC attributes of single cells (row and column 1-based).
    auto attribute = [&](int r, int c) { return screen.cells[r - 1][c - 1].attribute; };
    EXPECT_NE(row(5).substr(1, 10), std::string(10, ' ')); // the credits from column 2
    EXPECT_EQ(row(5)[0], ' ');
    EXPECT_EQ(attribute(5, 2), 0x08);
    EXPECT_EQ(attribute(6, 2), 0x0F); // the rule begins white, then grey, then dark grey
    EXPECT_EQ(attribute(6, 79), 0x08);
    for (int r = 17; r <= 21; ++r) {
        EXPECT_EQ(attribute(r, 30), 0x08) << r; // "("
        EXPECT_EQ(attribute(r, 31), 0x0F) << r; // the key letter
        EXPECT_EQ(attribute(r, 32), 0x08) << r; // ")"
        for (int c = 34; c <= 80; ++c) {
            unsigned char u = static_cast<unsigned char>(row(r)[static_cast<size_t>(c - 1)]);
            if (u == ' ') continue;
            uint8_t a = attribute(r, c);
            EXPECT_TRUE(a == 0x0B || a == 0x03 || a == 0x08) << r << "," << c; // the label
        }
    }
    // Nothing of the screen runs past the 80 columns into a wrapped row.
    for (int r : {15, 16, 22})
        EXPECT_EQ(row(r), std::string(80, ' ')) << r;
    // The attributes are reset when the cursor is left in the box.
    EXPECT_EQ(console_get_attribute(), 0x07);
    EXPECT_EQ(door_control.current_attribute, 0x07);
    // Line wrap on, black background, cleared screen, in that order, before anything is drawn.
    EXPECT_EQ(std::string(main_menu_screen).rfind("\x1b[?7h\x1b[0;40m\x1b[2J", 0), 0u);
    // The title uses only blocks and blanks, and every one of rows 7 to 13 has some.
    for (int r = 7; r <= 13; ++r) {
        std::string text = row(r);
        size_t blocks = 0;
        for (char c : text.substr(2, 70)) {
            unsigned char u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u == ' ' || u == 0xDC || u == 0xDF || u == 0xDB) << r;
            blocks += u != ' ';
        }
        EXPECT_GT(blocks, 0u) << r;
    }
}

TEST(ResetTest, YesRemovesBothDataFilesAndExitsThree) {
    BoothSession booth;
    write_file("JXV30.QST", {1, 2, 3});
    write_file("JXV30.US1", {4, 5, 6});
    write_file("OTHER.DAT", {7});
    booth.begin();
    booth.keys({"x", "y", "\r"});
    int code = run_until_exit([] { reset_dialogue(); });
    EXPECT_EQ(code, 3);
    EXPECT_NE(access("JXV30.QST", F_OK), 0);
    EXPECT_NE(access("JXV30.US1", F_OK), 0);
    EXPECT_EQ(access("OTHER.DAT", F_OK), 0);
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_EQ(visible, "\f\n\rAre you sure you want to reset the door? \n\r\n\rGame Reset\n\r\n\r"
                       "Press [ENTER] to continue");
}

TEST(ResetTest, NoKeepsTheFilesAndExitsFive) {
    BoothSession booth;
    write_file("JXV30.QST", {1, 2, 3});
    AnsiModel expected = booth.begin();
    expected.clear().text(
        "\n\r`bright white`A`grey`r`bright black`e `bright white`y`grey`o`bright black`u "
        "`bright white`s`grey`u`bright black`re `bright white`y`grey`o`bright black`u "
        "`bright white`w`grey`a`bright black`nt `bright white`t`grey`o `bright white`r`grey`es"
        "`bright black`et `bright white`t`grey`h`bright black`e `bright white`d`grey`o"
        "`bright black`or`grey`? ");
    expected.text("\n\r\n\r`bright white`G`grey`a`bright black`me `flashing bright white`NOT "
                  "`bright white`r`grey`es`bright black`et\n\r\n\r");
    expected.pause();
    booth.keys({"n", "\r"});
    int code = run_until_exit([] { reset_dialogue(); });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(read_file("JXV30.QST").size(), 3u);
    EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes));
}

TEST(ResetTest, ResetWithMissingFilesStillSucceeds) {
    BoothSession booth;
    booth.begin();
    booth.keys({"Y", "\r"});
    EXPECT_EQ(run_until_exit([] { reset_dialogue(); }), 3);
}

TEST(LogTest, VotesOfTheSessionAreLoggedAtExit) {
    BoothSession booth;
    door_control.logging_disabled = 0;
    copy_text(door_control.log_file_name, "JXV30.LOG");
    ASSERT_TRUE(log_open());
    log_votes_on_exit();
    door_settings.votes_this_session = 12;
    log_votes_on_exit();
    log_close(0);
    std::vector<uint8_t> bytes = read_file("JXV30.LOG");
    std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("User has voted on 0 question(s)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("User has voted on 12 question(s)\n"), std::string::npos) << log;
}

// door_main as the BBS starts it: a configuration file with a long path and the door's
// keywords; the session reads it, the caller's record is created, Q ends with code 0.
TEST(DoorMainTest, ReadsTheNamedConfigurationFileAndStartsTheMenu) {
    BoothSession booth;
    end_session(); // the fixture's session; door_main starts its own
    ScriptedSession session;
    std::string name = booth.directory.path() + "/a-rather-long-directory-name.cfg";
    std::ofstream(name) << "AllowAdd No\nViewUnanswered Yes\n";
    session.script({caller("q"), caller("\r")});
    char program[] = "JXVoTe";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    char *arguments[] = {program, path.data(), nullptr};
    int code = run_until_exit([&] { door_main(2, arguments); });
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(door_control.config_file_name, name.c_str());
    EXPECT_EQ(door_settings.allow_add, 0);
    EXPECT_EQ(door_settings.results_filter, 3);
    EXPECT_STREQ(door_control.program_name, "JXVoTe v3.0");
    EXPECT_STREQ(door_control.log_file_name, "JXV30.LOG");
    EXPECT_STREQ(door_control.text_after_shell, "\n\rPress [?] to continue...\n\r");
    EXPECT_EQ(door_control.before_exit_hook, &log_votes_on_exit);
    EXPECT_EQ(stored_user(0).name, std::string("Test Caller"));
    EXPECT_NE(session.sent().find(main_menu_screen), std::string::npos);
}

// The first argument is always the configuration file name, an option included; options
// follow it.
TEST(DoorMainTest, LocalAsTheOnlyArgumentIsTheConfigurationFileName) {
    BoothSession booth;
    end_session(); // the fixture's session; door_main starts its own
    ScriptedSession session;
    std::ofstream("JXV30.CFG") << "\n"; // present, but not the file asked for
    char program[] = "JXVoTe";
    char local[] = "-local";
    char *arguments[] = {program, local, nullptr};
    testing::internal::CaptureStdout();
    int code = run_until_exit([&] { door_main(2, arguments); });
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(code, -1); // the start-up failure ended the program (its code is the kit's)
    EXPECT_STREQ(door_control.config_file_name, "-local");
    EXPECT_NE(printed.find("JXVoTe v3.0: Unable to access configuration file."), std::string::npos)
        << printed;
    EXPECT_EQ(session.sent().find(main_menu_screen), std::string::npos);
}

TEST(DoorMainTest, FileNameFirstAndLocalSecondStartsALocalSession) {
    BoothSession booth;
    end_session(); // the fixture's session; door_main starts its own
    ScriptedSession session;
    std::ofstream("my.cfg") << "\n";
    session.script({caller("q"), caller("\r")});
    char program[] = "JXVoTe";
    char name[] = "my.cfg";
    char local[] = "-local";
    char *arguments[] = {program, name, local, nullptr};
    EXPECT_EQ(run_until_exit([&] { door_main(3, arguments); }), 0);
    EXPECT_STREQ(door_control.config_file_name, "my.cfg");
    EXPECT_EQ(door_control.local_mode, 1);
}

TEST(DoorMainTest, UnopenableUserFileEndsWithCodeOne) {
    BoothSession booth;
    end_session(); // the fixture's session; door_main starts its own
    ScriptedSession session;
    std::ofstream("JXV30.CFG") << "\n";
    unlink("JXV30.US1"); // made by the booth fixture
    mkdir("JXV30.US1", 0755);
    session.script({caller("\r")});
    char program[] = "JXVoTe";
    char *arguments[] = {program, nullptr};
    int code = run_until_exit([&] { door_main(1, arguments); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(visible_text(session.sent())
                  .find("Unable to access user file. File may be locked or full.\n\r"
                        "Press [ENTER] to continue"),
              std::string::npos);
    rmdir("JXV30.US1");
}

TEST(DoorMainTest, ResetInAnotherLetterCaseIsAConfigurationFileName) {
    BoothSession booth;
    end_session(); // the fixture's session; door_main starts its own
    ScriptedSession session;
    std::ofstream("-RESET") << "\n";
    write_file("JXV30.QST", {1});
    session.script({caller("q"), caller("\r")});
    char program[] = "JXVoTe";
    char reset[] = "-RESET";
    char *arguments[] = {program, reset, nullptr};
    EXPECT_EQ(run_until_exit([&] { door_main(2, arguments); }), 0);
    EXPECT_STREQ(door_control.config_file_name, "-RESET");
    EXPECT_EQ(access("JXV30.QST", F_OK), 0);
}

TEST(DoorMainTest, ResetArgumentRunsTheDialogue) {
    BoothSession booth;
    end_session(); // the fixture's session; door_main starts its own
    ScriptedSession session;
    write_file("JXV30.QST", {1});
    session.script({caller("y"), caller("\r")});
    char program[] = "JXVoTe";
    char reset[] = "-reset";
    char *arguments[] = {program, reset, nullptr};
    EXPECT_EQ(run_until_exit([&] { door_main(2, arguments); }), 3);
    EXPECT_NE(access("JXV30.QST", F_OK), 0);
    EXPECT_EQ(door_control.before_exit_hook, nullptr); // no door settings were made
}

} // namespace
