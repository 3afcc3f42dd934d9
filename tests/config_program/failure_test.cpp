// JxVcFg's ways of ending early: the sysop keeps an existing file (exit 4,
// file untouched), input ends mid-interview, the file cannot be created, and
// a node answer that would put the file outside the current directory.
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using cfgtest::read_file;
using cfgtest::TempDir;
using cfgtest::without_sequences;

// Runs the configurator in a fresh temporary directory with scripted answers, then checks the exit
// code, what is left on disk and what the screen says. The refusal is played on a pseudo-terminal
// and takes its key as the test parameter; the other runs get their answers through a pipe, where
// the end of the text is the end of input. The expected codes are 4 for a refusal, 1 for input
// that runs out and 2 for a file that cannot be created.
class RefuseOverwrite : public ::testing::TestWithParam<const char *> {};

TEST_P(RefuseOverwrite, ExitsFourAndLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string old_file = "; hand-made settings\nNode 7\nLocalMode\n";
    cfgtest::write_file(dir / "jxv7.cfg", old_file);
    std::string screen;
    int code = cfgtest::run_on_pty(dir.path(),
                                   {{"Press [ENTER] to start...", "\r"},
                                    {"Sysop name: ", "Sysop\r"},
                                    {"BBS name  : ", "BBS\r"},
                                    {"Node #    : ", "7\r"},
                                    {"Continue (y/N)? ", GetParam()},
                                    {"Quitting...", ""}},
                                   &screen);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(read_file(dir / "jxv7.cfg"), old_file);
    std::string plain = without_sequences(screen);
    // The line ends follow the question directly, so an echo of the pressed key would fail the
    // test too.
    EXPECT_NE(plain.find("The config for this node ALREADY exists!\r\nContinue (y/N)? "
                         "\r\n\r\nQuitting...\r\n"),
              std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("Drop file location"), std::string::npos);
    // The screen is left cleared in light grey.
    const std::string end = "\r\n\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0m";
    // Without this stop, a shorter screen would make the subtraction below wrap round and substr
    // throw.
    ASSERT_GE(screen.size(), end.size());
    EXPECT_EQ(screen.substr(screen.size() - end.size()), end) << screen;
}

INSTANTIATE_TEST_SUITE_P(Keys, RefuseOverwrite, ::testing::Values("n", "N"));

TEST(InputEnds, MidInterviewExitsOneAndSaysTheFileIsIncomplete) {
    TempDir dir;
    std::string screen;
    // The first LF leaves the opening screen; the input then runs out after the drop file name, at
    // the door directory question.
    int code = cfgtest::run_with_pipe(dir.path(), "\nSysop\nBBS\n3\n/bbs\ndoor.sys\n", &screen);
    EXPECT_EQ(code, 1);
    // What was written before the end stays on disk: the header and the first setting, with no
    // line end after it, because the next section was never begun.
    EXPECT_EQ(read_file(dir / "jxv3.cfg"), "; JaXL VoTe v3.0 by ZyNTHaX\n;\n;\n;\n"
                                           "; Location of drop file (including filename)\n"
                                           "BBSDir          /bbs/door.sys");
    EXPECT_NE(without_sequences(screen).find("Input ended before the interview was finished; "
                                             "jxv3.cfg is incomplete."),
              std::string::npos);
}

TEST(InputEnds, OnTheOpeningScreenExitsOneWithoutAFile) {
    TempDir dir;
    std::string screen;
    // The three letters carry no Enter, so the opening screen is never left and no node is known
    // to name a file by.
    EXPECT_EQ(cfgtest::run_with_pipe(dir.path(), "abc", &screen), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_NE(screen.find("Input ended before the interview was finished."), std::string::npos);
}

TEST(CannotCreate, ADirectoryInTheWayExitsTwoWithAMessage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "jxv1.cfg");
    std::string screen;
    // The directory counts as an existing file; "y" agrees to overwrite it.
    int code = cfgtest::run_with_pipe(dir.path(), "\nSysop\nBBS\n1\ny", &screen);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "jxv1.cfg"));
    EXPECT_NE(without_sequences(screen).find("Unable to create the config file jxv1.cfg: "),
              std::string::npos)
        << screen;
}

TEST(CannotCreate, NodeAnswerWithASlashWritesNothingOutsideTheDirectory) {
    TempDir dir;
    std::filesystem::path run_dir = dir / "run";
    std::filesystem::create_directories(run_dir / "jxv");
    std::string screen;
    // Joined as given, "jxv" + "/../../escaped" + ".cfg" would be a file in the directory
    // above the current one. The node is a number: the answer is asked again, and the input
    // then ends with no file written anywhere.
    int code =
        cfgtest::run_with_pipe(run_dir, "\nSysop\nBBS\n/../../escaped\n/bbs\ndoor.sys\n", &screen);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.cfg"));
    EXPECT_TRUE(std::filesystem::is_empty(run_dir / "jxv"));
    EXPECT_NE(without_sequences(screen).find("Not a number: type digits, or leave it blank."),
              std::string::npos)
        << screen;
}

} // namespace
