// Whole interviews with the real JxVcFg: answers typed on a pseudo-terminal
// (or piped in), and the configuration file it writes compared byte for byte
// with the file the interview's steps give, written out here by hand.
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using cfgtest::Exchange;
using cfgtest::read_file;
using cfgtest::run_on_pty;
using cfgtest::run_with_pipe;
using cfgtest::TempDir;

// Each test builds a script of prompts and answers, runs the program in a fresh temporary
// directory, and then checks both the exit code and the bytes of the jxv*.cfg file left there.
// Three scripts, A, B and C, each have a hand-written expected text, and the parameterised test
// runs the three pairs. The later tests start from interview B, altering its steps or feeding its
// answers through a pipe, and compare with expected_b or an edited copy. A change to script B or
// to expected_b must therefore be matched in the other, and it reaches those tests as well.
// Prompts are matched in order, so the steps of a script must follow the order of the program's
// questions.
const std::string DASHES(80, '-');

// Interview A: local node, logging disabled, paging hours, swapping refused,
// locked speed, no FOSSIL, FIFO with a trigger size (FIFO question answered
// with Enter). The sysop name is typed with the terminal's erase key.
std::vector<Exchange> interview_a() {
    // Line answers end in \r, while yes/no answers such as "y" are one key with no Enter after it.
    // In the sysop name, three erases take "Jhon" back to "J", and "ohn Sysop" then makes "John
    // Sysop", the name expected_a holds. The \x7f escapes end where they should because "o" is no
    // hex digit; a letter from a to f there would be taken into the escape. The last step types
    // nothing and only waits for its text.
    return {
        {"Press [ENTER] to start...", "\r"},
        {"Sysop name: ", "Jhon\x7f\x7f\x7fohn Sysop\r"},
        {"BBS name  : ", "The Night Owl\r"},
        {"Node #    : ", "1\r"},
        {"Drop file location (C:\\ZeNoRBiX\\Door ) : ", "/bbs/node1\r"},
        {"Drop file name (door.sys, chain.txt, etc..) : ", "DOOR.SYS\r"},
        {"Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ", "/bbs/doors/jaxl\r"},
        {"Is this config for local node ONLY? (y/N)? ", "y"},
        {"Log file name (jxv30.log) : ", "jxv30.log\r"},
        {"Enable or Disable logging? (E/d)? ", "d"},
        {"Do you want to specfy special SysOp paging times? (Y/n)? ", "y"},
        {"Sunday Start Time   : ", "10:00\r"},
        {"Sunday End Time     : ", "18:00\r"},
        {"Monday Start Time   : ", "8:00\r"},
        {"Monday End Time     : ", "22:00\r"},
        {"Tuesday Start Time  : ", "8:00\r"},
        {"Tuesday End Time    : ", "22:00\r"},
        {"Wednesday Start Time: ", "9:30\r"},
        {"Wednesday End Time  : ", "21:30\r"},
        {"Thursday Start Time : ", "8:00\r"},
        {"Thursday End Time   : ", "22:00\r"},
        {"Friday Start Time   : ", "8:00\r"},
        {"Friday End Time     : ", "23:59\r"},
        {"Saturday Start Time : ", "12:00\r"},
        {"Saturday End Time   : ", "20:00\r"},
        {"Number of beeps (5) ? ", "5\r"},
        {"Maximum Door Time (25) : ", "25\r"},
        {"Inactivity Timeout (200) : ", "200\r"},
        {"Know callers by their BBS alias? (y/N)? ", "y"},
        {"Chat User Color (Bright white on black)   : ", "Bright white on black\r"},
        {"Chat SysOp Color (Magenta on black)       : ", "Magenta on black\r"},
        {"Page Prompt Color (Bright white on black) : ", "Yellow on blue\r"},
        {"Do you want to enable memory swapping? (Y/n)? ", "n"},
        {"Modem speed locked? (Y/n)? ", "y"},
        {"Locked Modem Speed (38400) : ", "38400\r"},
        {"Serial Port (0-3) : ", "1\r"},
        {"Do you have a FOSSIL driver loaded? (Y/n)? ", "n"},
        {"Enter Port Address (2E8, 3F8, etc...) : ", "2F8\r"},
        {"Enter Port IRQ (2, 3, 4, etc...) : ", "3\r"},
        {"Receive Buffer (4096) : ", "4096\r"},
        {"Transmit Buffer (2048) : ", "2048\r"},
        {"Do you have FIFO buffers? (Y/n)? ", "\r"},
        {"What is your FIFO triggersize (4, 8, etc...)? ", "14\r"},
        {"Quitting...", ""},
    };
}

// Options answered away from their defaults show up as lines of their own: "y" to local node gives
// LocalMode, "d" gives DisableLogging, and "n" to swapping gives both SwappingNoEMS and
// SwappingDisable. Enter at the FIFO question counts as yes, so the trigger size 14 is asked for
// and written. The spacing is part of the comparison: SerialPort has four spaces after it here,
// below LockedBPS, but five in expected_b, where the speed is not locked. DASHES must stay defined
// above this string, because initialisation within one file runs from top to bottom.
const std::string expected_a = "; JaXL VoTe v3.0 by ZyNTHaX\n"
                               ";\n"
                               ";\n"
                               ";\n"
                               "; Location of drop file (including filename)\n"
                               "BBSDir          /bbs/node1/DOOR.SYS\n"
                               ";\n"
                               ";\n"
                               "; Location of door's filez\n"
                               "DoorDir         /bbs/doors/jaxl\n"
                               ";\n"
                               ";\n"
                               "; Local Mode\n"
                               "LocalMode\n"
                               ";\n"
                               ";\n"
                               "; Log file name\n"
                               "LogFileName           jxv30.log\n"
                               ";\n"
                               ";\n"
                               "; Disabled Logging\n"
                               "DisableLogging\n"
                               ";\n"
                               ";\n"
                               "; Node Number\n"
                               "Node     1\n"
                               ";\n"
                               ";\n"
                               "; Sysop Paging Hours\n"
                               "SundayPagingHours          10:00          18:00\n"
                               "MondayPagingHours          8:00          22:00\n"
                               "TuesdayPagingHours         8:00          22:00\n"
                               "WednesdayPagingHours       9:30          21:30\n"
                               "ThursdayPagingHours        8:00          22:00\n"
                               "FridayPagingHours          8:00          23:59\n"
                               "SaturdayPagingHours        12:00          20:00\n"
                               ";\n"
                               ";\n"
                               "; Number of beeps\n"
                               "PageDuration     5\n"
                               ";\n"
                               ";\n"
                               "; Maximum Time permitted to access the door\n"
                               "MaximumDoorTime     25\n"
                               ";\n"
                               ";\n"
                               "; Inactivity Timeout\n"
                               "InactivityTimeout     200\n"
                               ";\n"
                               ";\n"
                               "; Sysop Name\n"
                               "SysopName     John Sysop\n"
                               ";\n"
                               ";\n"
                               "; BBS name\n"
                               "SystemName    The Night Owl\n"
                               ";\n"
                               ";\n"
                               "; Callers known by the alias the drop file gives\n"
                               "UseAlias      Yes\n"
                               ";\n"
                               ";\n"
                               "; Door color options\n"
                               "ChatUserColour     Bright white on black\n"
                               "ChatSysopColour    Magenta on black\n"
                               "PagePromptColour   Yellow on blue\n"
                               ";\n"
                               ";\n"
                               "; Memory Swapping Stuff\n"
                               "SwappingNoEMS\n"
                               "SwappingDisable\n"
                               ";\n"
                               ";\n"
                               "; Serial Port options\n"
                               "LockedBPS     38400\n"
                               "SerialPort    1\n"
                               ";\n"
                               ";\n"
                               "; Fossil driver stuff\n"
                               "NoFossil\n"
                               ";\n"
                               ";\n"
                               "; Port address\n"
                               "PortAddress     2F8\n"
                               ";\n"
                               ";\n"
                               "; Port IRQ\n"
                               "PortIRQ     3\n"
                               ";\n"
                               ";\n"
                               "; Serial I/O buffer sizes\n"
                               "ReceiveBuffer     4096\n"
                               "TransmitBuffer    2048\n"
                               ";\n"
                               ";\n"
                               "; FIFO Stuff\n"
                               "FIFOTriggerSize     14\n"
                               ";\n"
                               ";" +
                               DASHES + "\n";

// Interview B: every yes/no key answered with Enter except "Modem speed
// locked?" and FIFO (both "n"); no paging screen, so the beeps comment joins
// the node line; a blank drop-file directory and several blank answers.
std::vector<Exchange> interview_b(const std::string &node = "2") {
    // The node argument goes into the node answer, and that answer also names the file: the
    // default "2" gives jxv2.cfg, which the tests look for. Tests below address steps by position,
    // with the node at index 3, the drop-file directory at 4 and the drop-file name at 5, so a
    // step added near the top means changing those numbers too.
    return {
        {"Press [ENTER] to start...", "\r"},
        {"Sysop name: ", "Jane Doe\r"},
        {"BBS name  : ", "Blank Slate BBS\r"},
        {"Node #    : ", node + "\r"},
        {"Drop file location (C:\\ZeNoRBiX\\Door ) : ", "\r"},
        {"Drop file name (door.sys, chain.txt, etc..) : ", "door.sys\r"},
        {"Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ", "/home/bbs/jaxl\r"},
        {"Is this config for local node ONLY? (y/N)? ", "\r"},
        {"Log file name (jxv30.log) : ", "\r"},
        {"Enable or Disable logging? (E/d)? ", "\r"},
        {"Do you want to specfy special SysOp paging times? (Y/n)? ", "\r"},
        {"Number of beeps (5) ? ", "10\r"},
        {"Maximum Door Time (25) : ", "\r"},
        {"Inactivity Timeout (200) : ", "300\r"},
        {"Know callers by their BBS alias? (y/N)? ", "\r"},
        {"Chat User Color (Bright white on black)   : ", "\r"},
        {"Chat SysOp Color (Magenta on black)       : ", "Magenta on black\r"},
        {"Page Prompt Color (Bright white on black) : ", "\r"},
        {"Do you want to enable memory swapping? (Y/n)? ", "\r"},
        {"Modem speed locked? (Y/n)? ", "n"},
        {"Serial Port (0-3) : ", "0\r"},
        {"Do you have a FOSSIL driver loaded? (Y/n)? ", "\r"},
        {"Enter Port Address (2E8, 3F8, etc...) : ", "3F8\r"},
        {"Enter Port IRQ (2, 3, 4, etc...) : ", "4\r"},
        {"Receive Buffer (4096) : ", "\r"},
        {"Transmit Buffer (2048) : ", "\r"},
        {"Do you have FIFO buffers? (Y/n)? ", "n"},
        {"Quitting...", ""},
    };
}

// A blank answer mostly leaves its keyword commented out, as in ";LogFileName" or
// ";ReceiveBuffer". The drop-file directory is different: blank plus "door.sys" gives "/door.sys".
// Questions left at their default by Enter, such as local node, logging, alias, swapping and
// FOSSIL, add no section at all. The odd-looking "Node     2;" is expected output: with no paging
// section, the next ";" lands on the node's own line.
const std::string expected_b = "; JaXL VoTe v3.0 by ZyNTHaX\n"
                               ";\n"
                               ";\n"
                               ";\n"
                               "; Location of drop file (including filename)\n"
                               "BBSDir          /door.sys\n"
                               ";\n"
                               ";\n"
                               "; Location of door's filez\n"
                               "DoorDir         /home/bbs/jaxl\n"
                               ";\n"
                               ";\n"
                               "; Log file name\n"
                               ";LogFileName\n"
                               ";\n"
                               ";\n"
                               "; Node Number\n"
                               "Node     2;\n"
                               ";\n"
                               "; Number of beeps\n"
                               "PageDuration     10\n"
                               ";\n"
                               ";\n"
                               "; Maximum Time permitted to access the door\n"
                               ";MaximumDoorTime\n"
                               ";\n"
                               ";\n"
                               "; Inactivity Timeout\n"
                               "InactivityTimeout     300\n"
                               ";\n"
                               ";\n"
                               "; Sysop Name\n"
                               "SysopName     Jane Doe\n"
                               ";\n"
                               ";\n"
                               "; BBS name\n"
                               "SystemName    Blank Slate BBS\n"
                               ";\n"
                               ";\n"
                               "; Door color options\n"
                               ";ChatUserColour\n"
                               "ChatSysopColour    Magenta on black\n"
                               ";PagePromptColour\n"
                               ";\n"
                               ";\n"
                               "; Serial Port options\n"
                               "SerialPort     0\n"
                               ";\n"
                               ";\n"
                               "; Port address\n"
                               "PortAddress     3F8\n"
                               ";\n"
                               ";\n"
                               "; Port IRQ\n"
                               "PortIRQ     4\n"
                               ";\n"
                               ";\n"
                               "; Serial I/O buffer sizes\n"
                               ";ReceiveBuffer\n"
                               ";TransmitBuffer\n"
                               ";\n"
                               ";\n"
                               "; FIFO Stuff\n"
                               "NoFIFO\n"
                               ";\n"
                               ";" +
                               DASHES + "\n";

// Interview C: a blank node (file jxv.cfg), upper-case keys, answers longer
// than 49 characters, paging hours with blank days, locked speed, FOSSIL
// kept, FIFO refused.
const std::string LONG_60 = "A123456789B123456789C123456789D123456789E123456789F123456789";
// This is what remains of LONG_60 when an answer is held to 49 characters: four full groups of ten
// make 40, and "E12345678" adds 9. The varying letters show at a glance where a wrong cut fell. If
// the limit on answers changes, this string has to change with it.
const std::string LONG_CUT = "A123456789B123456789C123456789D123456789E12345678";

std::vector<Exchange> interview_c() {
    // LONG_60 is typed for both the sysop name and the drop-file directory, so the cut is checked
    // once on a plain value and once on a value that has more text joined to it. Upper-case keys
    // must act like their lower-case forms. Sunday and Saturday get blank times while the weekdays
    // get bare hours, so that filled and empty days are mixed in one paging section.
    return {
        {"Press [ENTER] to start...", "\r"},
        {"Sysop name: ", LONG_60 + "\r"},
        {"BBS name  : ", "Upper Case\r"},
        {"Node #    : ", "\r"},
        {"Drop file location (C:\\ZeNoRBiX\\Door ) : ", LONG_60 + "\r"},
        {"Drop file name (door.sys, chain.txt, etc..) : ", "chain.txt\r"},
        {"Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ", "/opt/jaxl\r"},
        {"Is this config for local node ONLY? (y/N)? ", "N"},
        {"Log file name (jxv30.log) : ", "/var/log/jxv30.log\r"},
        {"Enable or Disable logging? (E/d)? ", "E"},
        {"Do you want to specfy special SysOp paging times? (Y/n)? ", "Y"},
        {"Sunday Start Time   : ", "\r"},
        {"Sunday End Time     : ", "\r"},
        {"Monday Start Time   : ", "9\r"},
        {"Monday End Time     : ", "17\r"},
        {"Tuesday Start Time  : ", "9\r"},
        {"Tuesday End Time    : ", "17\r"},
        {"Wednesday Start Time: ", "9\r"},
        {"Wednesday End Time  : ", "17\r"},
        {"Thursday Start Time : ", "9\r"},
        {"Thursday End Time   : ", "17\r"},
        {"Friday Start Time   : ", "9\r"},
        {"Friday End Time     : ", "17\r"},
        {"Saturday Start Time : ", "\r"},
        {"Saturday End Time   : ", "\r"},
        {"Number of beeps (5) ? ", "3\r"},
        {"Maximum Door Time (25) : ", "60\r"},
        {"Inactivity Timeout (200) : ", "0\r"},
        {"Know callers by their BBS alias? (y/N)? ", "N"},
        {"Chat User Color (Bright white on black)   : ", "White on red\r"},
        {"Chat SysOp Color (Magenta on black)       : ", "Bright cyan on black\r"},
        {"Page Prompt Color (Bright white on black) : ", "Flashing yellow on black\r"},
        {"Do you want to enable memory swapping? (Y/n)? ", "N"},
        {"Modem speed locked? (Y/n)? ", "Y"},
        {"Locked Modem Speed (38400) : ", "115200\r"},
        {"Serial Port (0-3) : ", "COM2\r"},
        {"Do you have a FOSSIL driver loaded? (Y/n)? ", "y"},
        {"Enter Port Address (2E8, 3F8, etc...) : ", "\r"},
        {"Enter Port IRQ (2, 3, 4, etc...) : ", "\r"},
        {"Receive Buffer (4096) : ", "8192\r"},
        {"Transmit Buffer (2048) : ", "8192\r"},
        {"Do you have FIFO buffers? (Y/n)? ", "N"},
        {"Quitting...", ""},
    };
}

// The cut happens before the path is joined, so "/chain.txt" survives whole after the 49
// characters of LONG_CUT. Blank paging days keep their keyword and padding: Sunday's two gaps of
// ten spaces run together into twenty trailing spaces, and Saturday's eight and ten into eighteen.
// An editor that strips spaces inside these literals would break the test. The blank node gives a
// comment in place of a Node line, and "COM2" is written just as it was typed.
const std::string expected_c = "; JaXL VoTe v3.0 by ZyNTHaX\n"
                               ";\n"
                               ";\n"
                               ";\n"
                               "; Location of drop file (including filename)\n"
                               "BBSDir          " +
                               LONG_CUT +
                               "/chain.txt\n"
                               ";\n"
                               ";\n"
                               "; Location of door's filez\n"
                               "DoorDir         /opt/jaxl\n"
                               ";\n"
                               ";\n"
                               "; Log file name\n"
                               "LogFileName           /var/log/jxv30.log\n"
                               ";\n"
                               ";\n"
                               "; Node Number: none here, the door's -N gives it\n"
                               ";\n"
                               ";\n"
                               "; Sysop Paging Hours\n"
                               "SundayPagingHours                    \n"
                               "MondayPagingHours          9          17\n"
                               "TuesdayPagingHours         9          17\n"
                               "WednesdayPagingHours       9          17\n"
                               "ThursdayPagingHours        9          17\n"
                               "FridayPagingHours          9          17\n"
                               "SaturdayPagingHours                  \n"
                               ";\n"
                               ";\n"
                               "; Number of beeps\n"
                               "PageDuration     3\n"
                               ";\n"
                               ";\n"
                               "; Maximum Time permitted to access the door\n"
                               "MaximumDoorTime     60\n"
                               ";\n"
                               ";\n"
                               "; Inactivity Timeout\n"
                               "InactivityTimeout     0\n"
                               ";\n"
                               ";\n"
                               "; Sysop Name\n"
                               "SysopName     " +
                               LONG_CUT +
                               "\n"
                               ";\n"
                               ";\n"
                               "; BBS name\n"
                               "SystemName    Upper Case\n"
                               ";\n"
                               ";\n"
                               "; Door color options\n"
                               "ChatUserColour     White on red\n"
                               "ChatSysopColour    Bright cyan on black\n"
                               "PagePromptColour   Flashing yellow on black\n"
                               ";\n"
                               ";\n"
                               "; Memory Swapping Stuff\n"
                               "SwappingNoEMS\n"
                               "SwappingDisable\n"
                               ";\n"
                               ";\n"
                               "; Serial Port options\n"
                               "LockedBPS     115200\n"
                               "SerialPort    COM2\n"
                               ";\n"
                               ";\n"
                               "; Port address\n"
                               ";PortAddress\n"
                               ";\n"
                               ";\n"
                               "; Port IRQ\n"
                               ";PortIRQ\n"
                               ";\n"
                               ";\n"
                               "; Serial I/O buffer sizes\n"
                               "ReceiveBuffer     8192\n"
                               "TransmitBuffer    8192\n"
                               ";\n"
                               ";\n"
                               "; FIFO Stuff\n"
                               "NoFIFO\n"
                               ";\n"
                               ";" +
                               DASHES + "\n";

// One run of the parameterised test: what to type, which file should appear, and what it should
// hold.
struct InterviewCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    // Held by value, so each case owns its steps and no case can alter another's.
    std::vector<Exchange> script;
    // Relative to the run's temporary directory, and it has to agree with the node answer in the
    // script: "1" gives jxv1.cfg, while a blank node gives jxv.cfg.
    const char *file_name;
    // Points at one of the constants above and owns nothing. Those strings live until the program
    // ends, so the pointer stays valid while the tests run.
    const std::string *expected;
};

// Carries only the parameter; each run makes its own directory in the test body. The plain tests
// below can share the suite name because the instantiated ones are registered under the prefix
// "Interviews/", which makes them a separate suite.
class InterviewFile : public ::testing::TestWithParam<InterviewCase> {};

// After "Quitting..." the program leaves a cleared light grey screen.
const std::string LEFT_IN_LIGHT_GREY = "\r\n\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0m";

// True when the text finishes with the given ending; an empty ending matches any text.
bool ends_with(const std::string &text, const std::string &end) {
    // The size test must come first. With a text shorter than the ending, the unsigned subtraction
    // would wrap round to a huge position, and compare would throw instead of returning false.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs once for each case listed in the instantiation below. The checks are EXPECTs, so a wrong
// exit code does not hide a difference in the file or on the screen.
TEST_P(InterviewFile, WritesTheFileOfItsAnswersOnAPty) {
    TempDir dir;
    std::string screen;
    // A prompt that never shows is reported by run_on_pty itself, which then drops the remaining
    // steps. An extra question from the program is caught in the same way, since the prompt the
    // script expects next does not come.
    EXPECT_EQ(run_on_pty(dir.path(), GetParam().script, &screen), 0);
    // A file that was not written reads as an empty string, so it fails here as a mismatch rather
    // than needing a check of its own.
    EXPECT_EQ(read_file(dir / GetParam().file_name), *GetParam().expected);
    // This needs the raw screen: the ending is made mostly of colour and cursor sequences, which
    // without_sequences would remove. On failure the whole screen is printed to show where the run
    // stopped.
    EXPECT_TRUE(ends_with(screen, LEFT_IN_LIGHT_GREY)) << screen;
}

// The prefix and the case name frame the full test name, for example
// Interviews/InterviewFile.WritesTheFileOfItsAnswersOnAPty/AllOptions, which can be used as a
// filter to run one interview. A new interview needs a script, an expected text and one more entry
// here.
INSTANTIATE_TEST_SUITE_P(
    Interviews, InterviewFile,
    ::testing::Values(InterviewCase{"AllOptions", interview_a(), "jxv1.cfg", &expected_a},
                      InterviewCase{"EnterForKeysNoPaging", interview_b(), "jxv2.cfg", &expected_b},
                      InterviewCase{"UpperCaseKeysLongAnswersBlankNode", interview_c(), "jxv.cfg",
                                    &expected_c}),
    [](const auto &info) { return std::string(info.param.name); });

// Enter at "Continue (y/N)? " overwrites an existing file with the new one.
TEST(InterviewFile, EnterAtContinueOverwritesTheOldFile) {
    TempDir dir;
    // The file must exist before the program starts, under the name that node 2 leads to, or the
    // question about continuing would not be asked. Its LocalMode line has no counterpart in
    // expected_b, so any of the old text that survived would show in the comparison.
    cfgtest::write_file(dir / "jxv2.cfg", "; an older configuration\nNode 2\nLocalMode\n");
    std::vector<Exchange> script = interview_b();
    // Steps 0 to 3 are the opening screen, sysop name, BBS name and node, so begin() + 4 is the
    // drop-file directory step. Inserting in front of it puts the new question directly after the
    // node answer, the point at which the file name is known.
    auto after_node = script.begin() + 4;
    // The insertion can move the vector's storage, so after_node must not be used again after this
    // line.
    script.insert(after_node, Exchange{"Continue (y/N)? ", "\r"});
    std::string screen;
    EXPECT_EQ(run_on_pty(dir.path(), script, &screen), 0);
    // The sequences are removed first, so that the message is found even when it is printed in
    // several coloured pieces.
    EXPECT_NE(cfgtest::without_sequences(screen).find("The config for this node ALREADY exists!"),
              std::string::npos);
    // Comparing the whole file shows that the old one was replaced, not appended to or kept.
    EXPECT_EQ(read_file(dir / "jxv2.cfg"), expected_b);
}

// Answers the door reads as numbers are asked again, with the reason, until they are one (or
// blank): the node names the file, and "My Linux BBS" would name jxvMy Linux BBS.cfg and read
// as node 0.
TEST(InterviewFile, AnswersThatMustBeNumbersAreAskedAgain) {
    TempDir dir;
    std::vector<Exchange> script = interview_b();
    // The message for decimal answers, used for the node and the timeout. The port address is read
    // as hex and has its own wording further down.
    const std::string reason = "Not a number: type digits, or leave it blank.";
    // Looks the step up afresh on each call, because an insertion into the script invalidates
    // iterators found earlier. It returns the first match, so once a question has been doubled it
    // still finds the original step and not the repeat. The prompt must be given in full, with its
    // padding.
    auto at = [&script](const std::string &prompt) {
        for (auto i = script.begin(); i != script.end(); ++i)
            if (i->prompt == prompt) return i;
        ADD_FAILURE() << prompt;
        return script.end();
    };
    // The first answer is replaced by the bad one, and the good one follows as an added step. This
    // order matters, as the lookup by prompt finds only the first of the two.
    at("Node #    : ")->typed = "My Linux BBS\r";
    // The step with the reason types nothing; it only makes sure that the message comes before the
    // question is repeated. The accepted answer " 2 " has spaces round it, yet the run must still
    // give jxv2.cfg and "Node     2", so the spaces may not reach either the file name or the
    // line.
    script.insert(at("Node #    : ") + 1, {{reason, ""}, {"Node #    : ", " 2 \r"}});
    // "5 minutes" starts with a digit but is not a number as a whole, so an answer with a numeric
    // beginning must be refused too.
    at("Inactivity Timeout (200) : ")->typed = "5 minutes\r";
    script.insert(at("Inactivity Timeout (200) : ") + 1,
                  {{reason, ""}, {"Inactivity Timeout (200) : ", "300\r"}});
    // "3G8" differs from the valid "3F8" in one letter only: F is a hex digit and G is not.
    at("Enter Port Address (2E8, 3F8, etc...) : ")->typed = "3G8\r";
    script.insert(at("Enter Port Address (2E8, 3F8, etc...) : ") + 1,
                  {{"Not a number: type hex digits (like 3F8), or leave it blank.", ""},
                   {"Enter Port Address (2E8, 3F8, etc...) : ", "3F8\r"}});
    std::string screen;
    EXPECT_EQ(run_on_pty(dir.path(), script, &screen), 0);
    // The answers finally accepted are those of interview B, so the refused ones must leave no
    // trace in the file.
    EXPECT_EQ(read_file(dir / "jxv2.cfg"), expected_b);
    // Checks that the refused node did not create a file of its own beside the right one.
    EXPECT_FALSE(std::filesystem::exists(dir / "jxvMy Linux BBS.cfg"));
}

// Both drop-file questions left blank: no BBSDir line at all (a "BBSDir /" would win over the
// -D the BBS passes), and a COM port given as the door reads it is a number.
TEST(InterviewFile, BlankDropFileQuestionsWriteNoBbsDirLine) {
    TempDir dir;
    std::vector<Exchange> script = interview_b();
    // Interview B already leaves the directory blank; setting it again here keeps this test's
    // condition in view even if that script changes.
    script[4].typed = "\r"; // drop-file directory
    // The name is what makes the difference: with the directory alone blank, interview B still
    // gets a "/door.sys" line.
    script[5].typed = "\r"; // drop-file name
    // The loop takes the steps by reference, since a copy would leave the script unchanged.
    // Finding the step by its prompt avoids counting to its position.
    for (Exchange &step : script)
        if (step.prompt == "Serial Port (0-3) : ") step.typed = "com1\r";
    EXPECT_EQ(run_on_pty(dir.path(), script), 0);
    // Works on a copy, because expected_b is shared with the other tests.
    std::string expected = expected_b;
    // Covers the heading and its value line, so both must be gone from the output, while the ";"
    // lines on either side stay.
    const std::string bbs_dir = "; Location of drop file (including filename)\n"
                                "BBSDir          /door.sys\n";
    // An ASSERT and not an EXPECT: if expected_b no longer holds this text, the test has to stop
    // here, as erasing from npos would throw.
    ASSERT_NE(expected.find(bbs_dir), std::string::npos);
    // With the two lines out, the three ";" lines after the title run straight into the two before
    // the door directory, leaving five in a row.
    expected.erase(expected.find(bbs_dir), bbs_dir.size());
    // The 16 characters replaced are "SerialPort" (10), five spaces and the "0". The answer is
    // expected back in lower case, as typed, with no change to "COM1" or to a bare number.
    expected.replace(expected.find("SerialPort     0"), 16, "SerialPort     com1");
    const std::string written = read_file(dir / "jxv2.cfg");
    EXPECT_EQ(written, expected);
    // Follows from the comparison above when that passes, but names the point of the test plainly
    // when it fails.
    EXPECT_EQ(written.find("BBSDir"), std::string::npos);
}

// Standard input from a pipe: keys are single bytes and lines end at LF, CR
// or CR LF; a CR LF after a key is one Enter, not a key and an empty line.
TEST(InterviewFile, ReadsAnswersFromAPipe) {
    TempDir dir;
    // The same answers as interview B, sent without waiting for prompts, so one byte too many or
    // too few shifts the answers after it. The endings are mixed on purpose. The "n" for the
    // locked speed has no line end, and the "0" right behind it must go to the serial port. In
    // "4\r" followed by "\r\n", the first CR ends the IRQ and the CR LF is the blank receive
    // buffer. Do not put a lone "\n" after an answer ending in "\r", because the two would be read
    // as one line end.
    const std::string input = "x\r\n"             // opening screen: a key, then Enter
                              "Jane Doe\r\n"      // sysop name
                              "Blank Slate BBS\r" // BBS name
                              "2\n"               // node
                              "\n"                // drop-file directory, blank
                              "door.sys\r\n"      // drop-file name
                              "/home/bbs/jaxl\n"  // door directory
                              "\r\n"              // local node? Enter
                              "\r\n"              // log file name, blank
                              "\n"                // logging? Enter as LF
                              "\r\n"              // paging hours? Enter
                              "10\r\n"            // beeps
                              "\r\n"              // maximum door time, blank
                              "300\n"             // inactivity timeout
                              "\r\n"              // alias? Enter
                              "\r"                // chat user colour, blank
                              "Magenta on black\r\n"
                              "\n"    // page prompt colour, blank
                              "\r\n"  // swapping? Enter
                              "n"     // speed locked? no
                              "0\r\n" // serial port
                              "\r"    // FOSSIL? Enter
                              "3F8\n"
                              "4\r"
                              "\r\n" // receive buffer, blank
                              "\n"   // transmit buffer, blank
                              "n";   // FIFO? no
    std::string screen;
    // The write end of the pipe is closed once the input is sent, so a program that asks for more
    // than the script holds meets the end of input.
    EXPECT_EQ(run_with_pipe(dir.path(), input, &screen), 0);
    // The same expected text as for the pseudo-terminal run: where the answers come from must make
    // no difference to the file.
    EXPECT_EQ(read_file(dir / "jxv2.cfg"), expected_b);
    // Shows that the run reached its normal last message. The exact ending of the screen is
    // checked only in the pseudo-terminal test; here the output goes to a file and not to a
    // terminal.
    EXPECT_NE(cfgtest::without_sequences(screen).find("Quitting..."), std::string::npos);
}

} // namespace
