// The sysop's -DROPINFO report: the file read, its type and every value the read set, with
// bytes from the file never reaching the terminal raw.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/custom_layout.h"
#include "session/drop_files/drop_files.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

class DropFileReport : public DropFileTest {};

std::string report() {
    testing::internal::CaptureStdout();
    print_drop_file_report();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST_F(DropFileReport, NamesTheFileTheTypeAndTheValuesSet) {
    write_file(path("door32.sys"),
               join_lines({"2", "6", "57600", "Test\x1b[2JBBS", "9", "JOHN SMITH",
                           "J\x9b"
                           "2JS",
                           "50", "75", "1", "2"},
                          "\r\n"));
    ASSERT_TRUE(read_drop_file());
    std::string text = report();
    EXPECT_NE(text.find("Drop file: door32.sys\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type: 12 (DOOR32.SYS)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Line ends: CR LF\n"), std::string::npos) << text;
    for (const char *line :
         {"bps                    57600\n", "port_handle            6\n",
          "link_kind              descriptor\n", "user_name              \"John Smith\"\n",
          "user_time_left         75\n", "node                   2\n",
          // The escape is left out when read; the CP437 byte stays, and is shown escaped.
          "system_name            \"Test[2JBBS\"\n", "user_alias             \"J\\x9B2js\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // Fields this format does not set are not listed: comm type 2 does not turn telnet on.
    EXPECT_EQ(text.find("user_location"), std::string::npos) << text;
    EXPECT_EQ(text.find("link_telnet"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos); // the escape is shown, not sent
    EXPECT_EQ(text.find('\x9b'), std::string::npos); // and so is the 8-bit CSI
}

TEST_F(DropFileReport, ExitinfoNamesTheDorinfoBesideIt) {
    write_file(path("EXITINFO.BBS"), std::string(476, '\0'));
    write_file(path("dorinfo1.def"), join_lines({"My BBS", "A", "B", "COM1", "2400", "0", "JOHN",
                                                 "SMITH", "HERE", "1", "5", "30"},
                                                "\n"));
    ASSERT_TRUE(read_drop_file());
    std::string text = report();
    EXPECT_NE(text.find("Drop file: EXITINFO.BBS\nWith: dorinfo1.def\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Type: 1 (EXITINFO.BBS basic record)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("user_minutes_used      0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("user_name              \"John Smith\"\n"), std::string::npos) << text;
}

TEST_F(DropFileReport, CustomDropFileNamesTheFileAndTheCallersValues) {
    // The configuration reader finds and reads the custom layout; read_drop_file reads nothing.
    std::string bbs = subdirectory("node4");
    write_file(bbs + "/CALLER.TXT", "JOHN SMITH\n");
    copy_text(door_control.drop_file_path, bbs.c_str());
    FILE *file = open_custom_drop_file("caller.txt");
    ASSERT_NE(file, nullptr);
    fclose(file);
    door_control.user_time_left = 42;
    ASSERT_EQ(door_control.drop_file_type, DROP_CUSTOM);
    std::string text = report();
    EXPECT_NE(text.find("Drop file: " + bbs + "/CALLER.TXT\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type: 9 (custom drop file)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("user_name              \"Unknown User\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("user_time_left         42\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("No drop file"), std::string::npos) << text;
}

TEST_F(DropFileReport, NothingRead) {
    EXPECT_FALSE(read_drop_file());
    EXPECT_EQ(report(), "No drop file was read.\n");
}

} // namespace
