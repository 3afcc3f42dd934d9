// The file the configuration program writes for a scripted interview, read back by the door's
// configuration reader: every answer arrives where the sysop meant it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "session/config_file.h"
#include "session/door_control.h"
#include "session/start.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

// Runs the configuration program in `dir` with `answers` on its standard input; its exit code,
// or -1 when it did not exit.
int run_config_program(const TempDirectory &dir, const std::string &answers) {
    std::string command =
        "cd '" + dir.path() + "' && '" + built_program("JxVcFg") + "' >/dev/null 2>&1";
    FILE *program = popen(command.c_str(), "w");
    if (program == nullptr) return -1;
    fwrite(answers.data(), 1, answers.size(), program);
    int status = pclose(program);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConfigProgramRoundTrip, TheDoorReadsWhatTheSysopAnswered) {
    TempDirectory dir;
    const std::string answers = "\n"                         // opening screen
                                "Jack Sysop\nThe Board\n1\n" // sysop, BBS, node
                                "/var/bbs\ndoor.sys\n" +
                                dir.path() +
                                "\n"       // drop file, door directory
                                "n"        // not local only
                                "jx.log\n" // log file
                                "e"        // logging enabled
                                "y"
                                "8:00\n22:00\n8:00\n22:00\n8:00\n22:00\n8:00\n22:00\n"
                                "8:00\n22:00\n8:00\n22:00\n8:00\n22:00\n" // paging hours
                                "5\n"                                     // beeps
                                "25\n300\n"                               // door time, inactivity
                                "y"                                       // known by alias
                                "Bright white on black\nMagenta on black\nBright white on black\n"
                                "y" // swapping
                                "y"
                                "38400\n0\n"           // locked speed, port
                                "y"                    // FOSSIL
                                "3F8\n4\n4096\n2048\n" // address, IRQ, buffers
                                "y"
                                "8\n"; // FIFO trigger
    ASSERT_EQ(run_config_program(dir, answers), 0);
    ASSERT_TRUE(dir.exists("jxv1.cfg"));

    ScriptedSession session;
    std::string name = dir.file("jxv1.cfg");
    door_control.config_file_name = name.c_str();
    door_control.config_file_reader = read_config_file;
    session.start();

    EXPECT_STREQ(door_control.sysop_name, "Jack Sysop");
    EXPECT_STREQ(door_control.system_name, "The Board");
    EXPECT_EQ(door_control.node, 1);
    EXPECT_STREQ(door_control.drop_file_path, "/var/bbs/door.sys");
    EXPECT_STREQ(door_control.log_file_name, "jx.log");
    EXPECT_EQ(door_control.paging_start, 480);
    EXPECT_EQ(door_control.paging_end, 1320);
    EXPECT_EQ(door_control.page_duration, 5);
    EXPECT_EQ(door_control.max_door_time, 25);
    EXPECT_EQ(door_control.inactivity_timeout, 300);
    EXPECT_EQ(door_control.use_alias, 1);
    EXPECT_EQ(door_control.chat_user_colour, 0x0F);
    EXPECT_EQ(door_control.chat_sysop_colour, 0x05);
    EXPECT_EQ(door_control.page_prompt_colour, 0x0F);
    EXPECT_EQ(pending_settings().locked_bps, 38400u);
    EXPECT_EQ(pending_settings().forced_port, 0);
    EXPECT_EQ(door_control.port_address, 0x3F8);
    EXPECT_EQ(door_control.port_irq, 4);
    EXPECT_EQ(door_control.receive_buffer_size, 4096);
    EXPECT_EQ(door_control.transmit_buffer_size, 2048);
    EXPECT_EQ(door_control.fifo_trigger, 8);
    EXPECT_EQ(door_control.local_mode, 0);
    EXPECT_EQ(door_control.no_fossil, 0);
    EXPECT_EQ(door_control.swapping_disabled, 0);
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir.path()) << "DoorDir was entered";
    restore_start_up_directory();
}

// One file for every node: the node and the drop-file questions left blank give a file with
// neither a Node nor a BBSDir line, so the -N and -D of each node's command line stand.
TEST(ConfigProgramRoundTrip, BlankNodeAndDropFileLeaveThemToTheCommandLine) {
    TempDirectory dir;
    const std::string answers = "\n"                        // opening screen
                                "Jack Sysop\nThe Board\n\n" // sysop, BBS, no node
                                "\n\n\n"                    // no drop file, no door directory
                                "n\ne"                      // not local, log file, logging
                                "n5\n"                      // no paging hours, beeps
                                "\n\nn"                     // door time, inactivity, no alias
                                "\n\n\n"                    // colours
                                "yn\ny\n\n\n\ny4\n";        // hardware
    ASSERT_EQ(run_config_program(dir, answers), 0);
    const std::string text = dir.read("jxv.cfg");
    EXPECT_EQ(text.find("\nNode"), std::string::npos) << text;
    EXPECT_EQ(text.find("BBSDir"), std::string::npos) << text;

    ScriptedSession session;
    std::string name = dir.file("jxv.cfg");
    door_control.config_file_name = name.c_str();
    door_control.config_file_reader = read_config_file;
    door_control.node = 3;                         // -N 3
    set_drop_file_path("/var/bbs/node3/door.sys"); // -D
    session.start();
    EXPECT_EQ(door_control.node, 3);
    EXPECT_STREQ(door_control.drop_file_path, "/var/bbs/node3/door.sys");
    EXPECT_STREQ(door_control.sysop_name, "Jack Sysop");
}

} // namespace
