// The caller hangs up at any moment: at the main menu, in a text prompt, while the page rings
// and in the middle of a vote. Each time the real door ends as on carrier loss: exit code 1,
// the drop file written back, the log's last line written, the data files whole.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

struct Moment {
    const char *name;
    std::vector<std::pair<std::string, std::string>> steps; // wait for visible text, then send
    bool by_signal;
};

// The door's files for one caller: configuration, DOOR.SYS and a question file of one question.
void write_door_files(const TempDirectory &dir) {
    // Paging all day, so that the page rings whatever the time.
    dir.write("JXV30.CFG", "SundayPagingHours 0:00 0:00\nMondayPagingHours 0:00 0:00\n"
                           "TuesdayPagingHours 0:00 0:00\nWednesdayPagingHours 0:00 0:00\n"
                           "ThursdayPagingHours 0:00 0:00\nFridayPagingHours 0:00 0:00\n"
                           "SaturdayPagingHours 0:00 0:00\n");
    dir.write("DOOR.SYS", sample_door_sys());
    // One question, so that the vote has something to stand in.
    std::string question(1107, '\0');
    question.replace(0, 4, "Tea?");
    question.replace(71, 3, "Yes");
    question.replace(102, 2, "No");
    question[1001] = 2;
    question.replace(1067, 3, "Bob");
    dir.write("JXV30.QST", question);
}

class HangUp : public ::testing::TestWithParam<Moment> {};

TEST_P(HangUp, EndsAsCarrierLoss) {
    const Moment &moment = GetParam();
    TempDirectory dir;
    write_door_files(dir);

    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    size_t mark = 0;
    for (const auto &[text, keys] : moment.steps) {
        ASSERT_TRUE(door.wait_for_visible(text, 10000, mark)) << moment.name << ": " << text;
        mark = door.output().size();
        door.send(keys);
    }
    if (moment.by_signal)
        door.signal(SIGHUP);
    else
        door.hang_up();
    EXPECT_EQ(door.wait_exit(3000), 1) << moment.name;

    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Carrier lost, exiting door\n"), std::string::npos) << log;
    std::string written = dir.read("DOOR.SYS");
    EXPECT_NE(written.find("ANN ONE\r\n"), std::string::npos) << "drop file written back";
    EXPECT_EQ(dir.read("JXV30.QST").size(), 1107u) << "question file whole";
    EXPECT_EQ(dir.read("JXV30.US1").size() % 736, 0u) << "user file whole";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUp,
    ::testing::Values(
        Moment{"menu", {{MENU_BOX, ""}}, false}, Moment{"menu_sighup", {{MENU_BOX, ""}}, true},
        Moment{"question_prompt", {{MENU_BOX, "A"}, {"Enter Your Question", "Half a que"}}, false},
        Moment{"page_ringing",
               {{MENU_BOX, "P"},
                {"Why would you like to chat?", "Hello\r"},
                {"Paging system operator for chat", ""}},
               false},
        Moment{"vote_prompt", {{MENU_BOX, "V"}, {"1. Tea?", "1"}, {"[Q] to quit: ", "1"}}, true}),
    [](const ::testing::TestParamInfo<Moment> &info) { return std::string(info.param.name); });

// A caller who votes and hangs up on the results screen that follows has voted: the vote is in
// the question file, and the log's count says so.
TEST(HangUpAfterVote, VoteIsCountedInTheLog) {
    TempDirectory dir;
    write_door_files(dir);
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX));
    door.send("V");
    ASSERT_TRUE(door.wait_for_visible("1. Tea?"));
    door.send("1");
    ASSERT_TRUE(door.wait_for_visible("[Q] to quit: "));
    size_t mark = door.output().size();
    door.send("1\r");
    ASSERT_TRUE(door.wait_for_visible("Question created by", 10000, mark));
    ASSERT_TRUE(door.wait_for_visible("ENTER", 10000, mark));
    door.hang_up();
    EXPECT_EQ(door.wait_exit(3000), 1);

    std::string question = dir.read("JXV30.QST");
    ASSERT_EQ(question.size(), 1107u);
    EXPECT_EQ(static_cast<uint8_t>(question[1003]), 1) << "the vote for answer 1 is stored";
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] User has voted on 1 question(s)\n"), std::string::npos) << log;
}

} // namespace
