// What JxVcFg shows on the terminal: the exact bytes of a prompt in its
// colour pieces, the opening screen's erase of keys other than Enter, the
// rule line, yes/no keys read without echo, and line answers echoed with
// the terminal's own line editing.
#include "program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cfgtest::PtyProgram;
using cfgtest::TempDir;

const std::string DARK_GREY = "\x1b[0;1;30;40m";
const std::string GREEN = "\x1b[0;32;40m";
const std::string LIGHT_GREEN = "\x1b[0;1;32;40m";

// Types the opening keys and the first answers, then stops the program.
std::string screen_up_to_node(const std::string &opening_keys) {
    TempDir dir;
    PtyProgram program(dir.path());
    EXPECT_TRUE(program.wait_for("Press [ENTER] to start..."));
    program.send(opening_keys);
    EXPECT_TRUE(program.wait_for("Sysop name: "));
    program.send("Zyn\r");
    EXPECT_TRUE(program.wait_for("BBS name  : "));
    return program.raw();
}

TEST(Screen, OpeningKeysAreErasedAndSysopPromptIsInThreeTones) {
    // "a" and "b" are each echoed and taken back; the control key ^A is
    // neither shown nor erased; Enter goes on to the light green screen.
    std::string raw = screen_up_to_node("a\x01"
                                        "b\r");
    const std::string expected = "Press [ENTER] to start..."
                                 "a\ba\b \b"
                                 "b\bb\b \b" +
                                 LIGHT_GREEN + "\x1b[2J\x1b[H\r\n" + DARK_GREY + "S" + GREEN +
                                 "ys" + LIGHT_GREEN + "op" + DARK_GREY + " n" + GREEN + "a" +
                                 LIGHT_GREEN + "me" + DARK_GREY + ": " + LIGHT_GREEN + "Zyn\r\n";
    EXPECT_NE(raw.find(expected), std::string::npos) << raw;
}

TEST(Screen, OpeningScreenTextComesFirst) {
    std::string raw = screen_up_to_node("\r");
    const std::string expected =
        "\x1b[2J\x1b[H\r\nJaXL VoTe 3.0 Release 1\r\nFirst public release...\r\n\r\n\r\n"
        "JxVcFg v1.0\r\nJaXL VoTe 3.0 Config Program\r\n\r\n\r\n"
        "P.S. Stuff in parenthesis (like this) is NOT the default\r\n"
        "choices.  If you leave things blank, they WILL stay blank\r\n\r\n\r\n\r\n"
        "Press [ENTER] to start...";
    EXPECT_EQ(raw.substr(0, expected.size()), expected);
}

// Runs to the paging screen and returns the whole screen of the run.
std::string screen_with_paging() {
    TempDir dir;
    PtyProgram program(dir.path());
    const cfgtest::Exchange steps[] = {
        {"Press [ENTER] to start...", "\r"},
        {"Sysop name: ", "Jhon\x7f\x7f\x7fohn Sysop\r"},
        {"BBS name  : ", "Owl\r"},
        {"Node #    : ", "1\r"},
        {"Drop file location (C:\\ZeNoRBiX\\Door ) : ", "/bbs\r"},
        {"Drop file name (door.sys, chain.txt, etc..) : ", "DOOR.SYS\r"},
        {"Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ", "/door\r"},
        {"Is this config for local node ONLY? (y/N)? ", "y"},
        {"Log file name (jxv30.log) : ", "x.log\r"},
        {"Enable or Disable logging? (E/d)? ", "D"},
        {"Do you want to specfy special SysOp paging times? (Y/n)? ", "y"},
        {"Sunday Start Time   : ", ""},
    };
    for (const auto &step : steps) {
        EXPECT_TRUE(program.wait_for(step.prompt)) << step.prompt;
        program.send(step.typed);
    }
    return program.raw();
}

TEST(Screen, YesNoKeysAreNotEchoedButLinesAre) {
    std::string plain = cfgtest::without_sequences(screen_with_paging());
    // After a key prompt the next output is the program's own line ends.
    for (const char *key_prompt :
         {"Is this config for local node ONLY? (y/N)? \r\n\r\n",
          "Enable or Disable logging? (E/d)? \r\n\r\n",
          "Do you want to specfy special SysOp paging times? (Y/n)? \r\nSysop Paging Hours"}) {
        EXPECT_NE(plain.find(key_prompt), std::string::npos) << key_prompt;
    }
    // A line answer is echoed by the terminal, erase key included.
    EXPECT_NE(plain.find("Sysop name: Jhon\b \b\b \b\b \bohn Sysop\r\n"), std::string::npos)
        << plain;
    EXPECT_NE(plain.find("Node #    : 1\r\n"), std::string::npos);
}

TEST(Screen, PagingScreenHasTitleRuleLineAndFormat) {
    std::string raw = screen_with_paging();
    const std::string rule = DARK_GREY + "[" + GREEN + "=" + LIGHT_GREEN + std::string(76, '-') +
                             GREEN + "=" + DARK_GREY + "]";
    const std::string expected =
        GREEN + "\x1b[2J\x1b[H" + LIGHT_GREEN + "\r\n" + DARK_GREY + "S" + GREEN + "ys" +
        LIGHT_GREEN + "op" + DARK_GREY + " P" + GREEN + "ag" + LIGHT_GREEN + "ing" + DARK_GREY +
        " H" + GREEN + "ou" + LIGHT_GREEN + "rs\r\n" + rule + LIGHT_GREEN + "\r\n" + DARK_GREY +
        "F" + GREEN + "or" + LIGHT_GREEN + "mat" + DARK_GREY + ": (" + GREEN + "Start Time" +
        DARK_GREY + ": " + GREEN + "9" + DARK_GREY + ":" + GREEN + "00" + DARK_GREY + ") (" +
        GREEN + "End Time" + DARK_GREY + ": " + GREEN + "22" + DARK_GREY + ":" + GREEN + "00" +
        DARK_GREY + ") " + LIGHT_GREEN + "\r\n\r\n";
    EXPECT_NE(raw.find(expected), std::string::npos) << raw;
}

// The colour screen: title and rule line, the format line with its blinking
// "Flashing", and the list of colours, each in its own colour; then the
// hardware screen starts on a cleared green screen.
TEST(Screen, ColourScreenShowsEachColourInItsOwnColour) {
    TempDir dir;
    PtyProgram program(dir.path());
    const cfgtest::Exchange steps[] = {
        {"Press [ENTER] to start...", "\r"},
        {"Sysop name: ", "S\r"},
        {"BBS name  : ", "B\r"},
        {"Node #    : ", "1\r"},
        {"Drop file location (C:\\ZeNoRBiX\\Door ) : ", "/bbs\r"},
        {"Drop file name (door.sys, chain.txt, etc..) : ", "DOOR.SYS\r"},
        {"Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ", "/door\r"},
        {"Is this config for local node ONLY? (y/N)? ", "\r"},
        {"Log file name (jxv30.log) : ", "\r"},
        {"Enable or Disable logging? (E/d)? ", "\r"},
        {"Do you want to specfy special SysOp paging times? (Y/n)? ", "\r"},
        {"Number of beeps (5) ? ", "5\r"},
        {"Maximum Door Time (25) : ", "\r"},
        {"Inactivity Timeout (200) : ", "\r"},
        {"Know callers by their BBS alias? (y/N)? ", "\r"},
        {"Chat User Color (Bright white on black)   : ", "\r"},
        {"Chat SysOp Color (Magenta on black)       : ", "\r"},
        {"Page Prompt Color (Bright white on black) : ", "\r"},
        {"Do you want to enable memory swapping? (Y/n)? ", ""},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(program.wait_for(step.prompt)) << step.prompt;
        program.send(step.typed);
    }
    const std::string raw = program.raw();
    const std::string rule = DARK_GREY + "[" + GREEN + "=" + LIGHT_GREEN + std::string(76, '-') +
                             GREEN + "=" + DARK_GREY + "]";
    const std::string flashing_light_green = "\x1b[0;1;5;32;40m";
    const std::string colour_screen =
        GREEN + "\x1b[2J\x1b[H" + DARK_GREY + "D" + GREEN + "o" + LIGHT_GREEN + "or" + DARK_GREY +
        " C" + GREEN + "ol" + LIGHT_GREEN + "or" + DARK_GREY + " C" + GREEN + "onf" + LIGHT_GREEN +
        "igz" + GREEN + "\r\n" + rule + GREEN + "\r\n" + DARK_GREY + "F" + GREEN + "or" +
        LIGHT_GREEN + "mat" + DARK_GREY + ": {" + LIGHT_GREEN + "Bright" + DARK_GREY + "} {" +
        flashing_light_green + "Flashing" + DARK_GREY + "} {" + LIGHT_GREEN + "Foreground color" +
        DARK_GREY + "}" + LIGHT_GREEN + " on" + DARK_GREY + " {" + LIGHT_GREEN +
        "Background Color" + DARK_GREY + "}" + GREEN + "\r\n\r\n" + DARK_GREY + "C" + GREEN + "ol" +
        LIGHT_GREEN + "ors" + DARK_GREY + " a" + GREEN + "r" + LIGHT_GREEN + "e" + DARK_GREY +
        ": Black" + GREEN + "\r\n" + "\x1b[0;34;40m            Blue\r\n" + GREEN +
        "            Green\r\n"
        "\x1b[0;36;40m            Cyan\r\n"
        "\x1b[0;31;40m            Red\r\n"
        "\x1b[0;35;40m            Magenta\r\n"
        "\x1b[0;33;40m            Yellow / Brown\r\n"
        "\x1b[0;37;40m            White / Grey \r\n\r\n\r\n" +
        DARK_GREY + "C" + GREEN + "h" + LIGHT_GREEN + "at" + DARK_GREY + " U";
    EXPECT_NE(raw.find(colour_screen), std::string::npos) << raw;
    // The hardware screen: cleared in green, one line end, then the swapping question.
    const std::string hardware_screen = GREEN + "\x1b[2J\x1b[H\r\n" + DARK_GREY + "D" + GREEN +
                                        "o" + DARK_GREY + " y" + GREEN + "o" + LIGHT_GREEN + "u";
    EXPECT_NE(raw.find(hardware_screen), std::string::npos) << raw;
}

// The break key at a yes/no question stops the program and gives the
// terminal back with its line editing and echo.
TEST(Screen, BreakKeyRestoresTheTerminal) {
    TempDir dir;
    PtyProgram program(dir.path());
    const cfgtest::Exchange steps[] = {
        {"Press [ENTER] to start...", "\r"},
        {"Sysop name: ", "S\r"},
        {"BBS name  : ", "B\r"},
        {"Node #    : ", "1\r"},
        {"Drop file location (C:\\ZeNoRBiX\\Door ) : ", "/bbs\r"},
        {"Drop file name (door.sys, chain.txt, etc..) : ", "DOOR.SYS\r"},
        {"Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ", "/door\r"},
        {"Is this config for local node ONLY? (y/N)? ", "\x03"},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(program.wait_for(step.prompt)) << step.prompt;
        program.send(step.typed);
    }
    int status = program.finish_status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    termios settings = program.terminal_settings();
    EXPECT_TRUE(settings.c_lflag & ICANON);
    EXPECT_TRUE(settings.c_lflag & ECHO);
    // The file written so far stays, as far as it got.
    EXPECT_EQ(cfgtest::read_file(dir / "jxv1.cfg"),
              "; JaXL VoTe v3.0 by ZyNTHaX\n;\n;\n;\n"
              "; Location of drop file (including filename)\n"
              "BBSDir          /bbs/DOOR.SYS\n;\n;\n; Location of door's filez\n"
              "DoorDir         /door");
}

} // namespace
