// Whole readings of the configuration file inside start-up: the file applied and the session
// started, the paging day from the clock, missing and misplaced files, DoorDir, and the
// configuration's values winning over the drop file's.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "session/config_file.h"
#include "session/door_control.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/input_queue.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

// Runs start-up with read_config_file plugged into door_control as its reader, then checks what
// the session record holds afterwards. Tests write their files into a temporary directory that is
// also the current directory, point door_control.config_file_name at one of them and call start()
// on a scripted session. door_control, pending_settings() and the handled list outlive a single
// test, so the fixture prepares them again before each one and puts the working directory back at
// the end. Starts that should end the program run inside run_until_exit, which hands back the exit
// code.
std::vector<std::pair<std::string, std::string>> handled; // keyword, value

void record_custom_keyword(const char *keyword, const char *value) {
    handled.emplace_back(keyword, value);
}

std::string current_directory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// Whole readings inside start-up, in a local scripted session with a settable clock.
class ReadConfigFile : public ::testing::Test {
  protected:
    // The starting directory is noted before chdir, or TearDown could not find its way back. TZ is
    // fixed because the paging day is a weekday taken from the clock, and near midnight another
    // zone would give another day. The reader and the handler go in after the session is built;
    // the test that builds a second session installs the reader again.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        unsetenv("TASK");
        start_directory = current_directory();
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        session = std::make_unique<ScriptedSession>(ScriptedSession::Mode::local);
        pending_settings() = PendingSettings{};
        handled.clear();
        door_control.config_file_reader = read_config_file;
        door_control.custom_keyword_handler = record_custom_keyword;
    }
    void TearDown() override {
        // The session never reaches session_exit here, so its input queue is released here.
        input_queue_destroy(door_control.input_queue);
        door_control.input_queue = nullptr;
        session.reset();
        // A DoorDir change is undone first, which leads back to the temporary directory, and the
        // chdir below then leaves that one too. In the reverse order a test that entered a DoorDir
        // would end up in the temporary directory again.
        restore_start_up_directory();
        if (chdir(start_directory.c_str()) != 0) ADD_FAILURE() << "could not change back";
    }
    TempDirectory dir;
    std::string start_directory;
    std::unique_ptr<ScriptedSession> session;
};

// Nine of the ten keywords are built in and only ViewUnanswered reaches the handler, upper-cased
// but with its value unchanged. The clock says Tuesday, so the Monday line is passed over and "8
// 21" becomes 8 * 60 = 480 to 21 * 60 = 1260 minutes after midnight.
TEST_F(ReadConfigFile, AppliesTheFileAndStartsTheSession) {
    // 1700000000 is Tuesday 2023-11-14, 22:13:20 UTC.
    std::string name = dir.write("jxv1.cfg", "; JaXL VoTe configuration\n"
                                             "Node 3\n"
                                             "MondayPagingHours 1:00 2:00\n"
                                             "TuesdayPagingHours 8 21\n"
                                             "InactivityTimeout 90\n"
                                             "SysopName Config Sysop\n"
                                             "SystemName Config BBS\n"
                                             "PageDuration 25\n"
                                             "MaximumDoorTime 40\n"
                                             "ViewUnanswered Yes\n");
    // Only the pointer is stored here, so the string must live until start() has returned.
    door_control.config_file_name = name.c_str();
    session->start();
    const DoorControl &d = door_control;
    EXPECT_EQ(d.session_started, 1);
    EXPECT_EQ(d.config_reader_active, 0);
    EXPECT_FALSE(pending_settings().continue_from_reader);
    EXPECT_EQ(d.node, 3);
    EXPECT_EQ(d.paging_start, 480);
    EXPECT_EQ(d.paging_end, 1260);
    EXPECT_EQ(d.inactivity_timeout, 90);
    EXPECT_STREQ(d.sysop_name, "Config Sysop"); // beats the name the session was given
    EXPECT_STREQ(d.system_name, "Config BBS");
    EXPECT_EQ(d.page_duration, 25);
    EXPECT_EQ(d.max_door_time, 40);
    const std::vector<std::pair<std::string, std::string>> expected = {{"VIEWUNANSWERED", "Yes"}};
    EXPECT_EQ(handled, expected);
}

// "black on black" gives attribute 0, which counts as not set, and start-up then fills in its
// default 0x0F. An empty value gives 0x07, which is not zero and therefore stays. Bright white
// (15) on blue (1) is 1 * 16 + 15 = 0x1F.
TEST_F(ReadConfigFile, BlackOnBlackGetsTheDefaultWhileAnEmptyColourIsLightGrey) {
    std::string name = dir.write("jxv1.cfg", "ChatUserColour black on black\nChatSysopColour\n"
                                             "PagePromptColour bright white on blue\n");
    door_control.config_file_name = name.c_str();
    session->start();
    EXPECT_EQ(door_control.chat_user_colour, 0x0F);
    EXPECT_EQ(door_control.chat_sysop_colour, 0x07);
    EXPECT_EQ(door_control.page_prompt_colour, 0x1F);
}

TEST_F(ReadConfigFile, ThePagingDayComesFromTheClock) {
    std::string name = dir.write("jxv1.cfg", "MondayPagingHours 1:00 2:00\n"
                                             "TuesdayPagingHours 3 4\n");
    // One day before Tuesday 22:13:20 is Monday at the same time. The Monday line then supplies 60
    // to 120, where the Tuesday line would have given 180 to 240.
    session->clock.set_now(1700000000 - 86400); // Monday
    door_control.config_file_name = name.c_str();
    session->start();
    EXPECT_EQ(door_control.paging_start, 60);
    EXPECT_EQ(door_control.paging_end, 120);
}

TEST_F(ReadConfigFile, AnotherDaysLineKeepsStartUpsWindow) {
    std::string name = dir.write("jxv1.cfg", "MondayPagingHours 8:00 22:00\nInactivityTimeout 0\n");
    door_control.config_file_name = name.c_str();
    session->start();
    EXPECT_EQ(door_control.paging_start, 480);
    EXPECT_EQ(door_control.paging_end, 1320);
    // A configured zero does not switch the limit off; start-up's 200 stays.
    EXPECT_EQ(door_control.inactivity_timeout, 200);
}

TEST_F(ReadConfigFile, AMissingNamedFileEndsTheProgram) {
    door_control.config_file_name = "/nonexistent/jx/jxv9.cfg";
    testing::internal::CaptureStdout();
    int code = run_until_exit([&] { session->start(); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, START_UP_FAILURE_EXIT_CODE);
    EXPECT_EQ(door_control.last_error, 4);
    EXPECT_EQ(out, "JXVoTe v3.0: Unable to access configuration file.\n");
    // The active flag must also be lowered on the path that fails, not just after a complete
    // reading.
    EXPECT_EQ(door_control.config_reader_active, 0);
}

// The hook is a plain function that captures nothing, so it reports through this flag. Each test
// that uses it must clear it first.
bool before_exit_ran = false;
void note_before_exit() {
    before_exit_ran = true;
}

// The failed start-up ends the program without session_exit: the at-exit handler, registered
// by an earlier session of the same run, must find no session to end.
TEST_F(ReadConfigFile, AMissingNamedFileLeavesNoSessionForTheAtExitHandler) {
    door_control.config_file_name = "/nonexistent/jx/jxv9.cfg";
    before_exit_ran = false;
    door_control.before_exit_hook = note_before_exit;
    testing::internal::CaptureStdout();
    run_until_exit([&] { session->start(); });
    testing::internal::GetCapturedStdout();
    run_until_exit([] { at_exit_handler(); });
    EXPECT_FALSE(before_exit_ran);
    EXPECT_EQ(door_control.session_started, 0);
}

// On Linux a directory can be opened for reading and fails only when it is read, so a successful
// open is not enough to accept a name. The result is the same exit code and error 4 as for a
// missing file.
TEST_F(ReadConfigFile, ADirectoryIsNoConfigurationFile) {
    door_control.config_file_name = dir.path().c_str();
    testing::internal::CaptureStdout();
    int code = run_until_exit([&] { session->start(); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, START_UP_FAILURE_EXIT_CODE);
    EXPECT_EQ(door_control.last_error, 4);
}

TEST_F(ReadConfigFile, ANameWithADirectoryFallsBackToTheCurrentDirectory) {
    // The part after the last slash, backslash or drive colon is what is looked up in the current
    // directory; all three names lead to jxv2.cfg there.
    const char *names[] = {"/nonexistent/bbs/jxv2.cfg", "C:\\BBS\\jxv2.cfg", "D:jxv2.cfg"};
    dir.write("jxv2.cfg", "Node 2\n");
    for (const char *name : names) {
        SCOPED_TRACE(name);
        ConfigReaderState unused;
        // The three starts share one session object, so the started flag and the pending settings
        // are put back by hand before each.
        door_control.session_started = 0;
        pending_settings() = PendingSettings{};
        door_control.config_file_name = name;
        session->start();
        EXPECT_EQ(door_control.node, 2);
    }
}

TEST_F(ReadConfigFile, NoNameReadsDoorCfgWhenThere) {
    door_control.config_file_name = nullptr;
    dir.write("door.cfg", "Node 6\n");
    session->start();
    EXPECT_EQ(door_control.node, 6);
}

// A missing file is an error only when a name was given. Here start() returns normally, which
// run_until_exit reports as -1.
TEST_F(ReadConfigFile, NoNameAndNoDoorCfgIsNoError) {
    door_control.config_file_name = nullptr;
    int code = run_until_exit([&] { session->start(); });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(door_control.session_started, 1);
    EXPECT_EQ(door_control.last_error, 0);
    EXPECT_EQ(door_control.inactivity_timeout, 200);
}

TEST_F(ReadConfigFile, DoorDirIsEnteredAfterStartUp) {
    TempDirectory door;
    std::string name = dir.write("jxv1.cfg", "DoorDir " + door.path() + "/\n");
    door_control.config_file_name = name.c_str();
    const std::string before = current_directory();
    session->start();
    char resolved[PATH_MAX];
    // getcwd gives a path with symbolic links resolved, so the expected path is resolved as well
    // before the two are compared.
    ASSERT_NE(realpath(door.path().c_str(), resolved), nullptr);
    EXPECT_EQ(current_directory(), resolved);
    restore_start_up_directory();
    EXPECT_EQ(current_directory(), before);
}

// A remote session whose BBS wrote a DORINFO1.DEF naming its own sysop, BBS and rate: the
// configuration file's names and locked rate are the ones in force once the session runs.
TEST_F(ReadConfigFile, ConfigurationNamesAndRateWinOverTheDropFile) {
    for (const char *variable : {"RA", "QUICK", "PCB", "BBS"})
        unsetenv(variable);
    dir.write("DORINFO1.DEF", "Drop File BBS\r\nALICE\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n"
                              "JOHN\r\nSMITH\r\nSPRINGFIELD\r\n1\r\n50\r\n60\r\n");
    std::string name = dir.write("jxv1.cfg", "SysopName Config Sysop\nSystemName Config BBS\n"
                                             "LockedBPS 19200\n");
    // The old session is destroyed before the new one is built; a bare assignment from make_unique
    // would build the second while the first still existed.
    session.reset();
    session = std::make_unique<ScriptedSession>(ScriptedSession::Mode::remote_ascii);
    DoorControl &d = door_control;
    // The ~ operator yields an int, hence the cast back to the 16-bit type of the options. With
    // this bit cleared start-up looks for a drop file.
    d.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
    d.bps = 0;
    d.port = 0;
    // Blank fields make sure that the names checked below come from one of the two files and not
    // from the scripted session.
    d.user_name[0] = d.user_location[0] = d.sysop_name[0] = d.system_name[0] = '\0';
    d.user_time_left = 0;
    d.config_file_reader = read_config_file;
    d.config_file_name = name.c_str();
    session->start();
    EXPECT_EQ(d.drop_file_type, 0); // DORINFO1.DEF was read
    EXPECT_STREQ(d.user_name, "John Smith");
    EXPECT_STREQ(d.sysop_name, "Config Sysop");
    EXPECT_STREQ(d.system_name, "Config BBS");
    // The locked rate replaces the 2400 given in the drop file.
    EXPECT_EQ(d.bps, 19200u);
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
}

TEST_F(ReadConfigFile, TheCustomDropFileIsClosedAndItsCallerKept) {
    dir.write("caller.txt", "JOHN\nSMITH\n45\n");
    std::string name = dir.write("jxv1.cfg", "CustomFileName caller.txt\n"
                                             "CustomFileLine UserFirstName\n"
                                             "CustomFileLine UserLastName\n"
                                             "CustomFileLine MinutesLeft\n");
    // A custom drop file stands in for the BBS's drop file; run without link all the same.
    door_control.local_mode = 0;
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
    door_control.bps = 0;
    door_control.config_file_name = name.c_str();
    session->start();
    EXPECT_STREQ(door_control.user_name, "John Smith");
    EXPECT_EQ(door_control.user_time_left, 45);
    EXPECT_EQ(door_control.drop_file_type, 9);
}

} // namespace
