// Typed-ahead keys are never lost: a caller pastes a whole new question with its thirty
// answers, 2,000 bytes in one burst, at the main menu. The input queue holds far fewer keys;
// the rest wait in the link and the kernel, and every prompt on the way gets its own bytes, in
// order. The question file shows each of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

uint16_t u16(const std::string &bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// Printable text of `size` characters that differs at every position from its neighbours'.
std::string numbered(const std::string &prefix, size_t size) {
    std::string text = prefix;
    for (size_t i = 0; text.size() < size; ++i)
        text += static_cast<char>('a' + i % 26);
    return text.substr(0, size);
}

class TypedAhead : public ::testing::TestWithParam<DoorProcess::Link> {};

TEST_P(TypedAhead, PastedQuestionWithThirtyAnswersArrivesWhole) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    if (GetParam() == DoorProcess::Link::socket)
        options.arguments.insert(options.arguments.end(), {"-HANDLE", "3"});
    options.directory = dir.path();
    options.link = GetParam();
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for("\x1b[23;17H")) << "the main menu's prompt";

    // The question field takes 70 characters; the rest of the line is typed into a full field.
    const std::string question = numbered("Q?", 70);
    std::vector<std::string> answers;
    for (int i = 0; i < 30; ++i)
        answers.push_back(numbered("A" + std::to_string(i + 1) + "-", 30));
    std::string paste = "A" + question + numbered("rest", 1066 - question.size()) + "\r";
    for (const auto &answer : answers)
        paste += answer + "\r";
    paste += "n"; // voters may not add their own answers
    paste += "y"; // save it
    ASSERT_EQ(paste.size(), 2000u);
    door.send(paste);

    const size_t mark = door.output().size();
    ASSERT_TRUE(door.wait_for("\x1b[23;17H", 20000, mark)) << "back at the main menu";
    const std::string questions = dir.read("JXV30.QST");
    ASSERT_EQ(questions.size(), 1107u) << "the question was saved";
    EXPECT_EQ(questions.substr(0, 71), question + std::string(1, '\0'));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(questions.substr(71 + 31 * i, 31), answers[i] + std::string(1, '\0')) << i;
    EXPECT_EQ(u16(questions, 1001), 30); // answer count
    EXPECT_EQ(questions[1065], 0);       // own answers not allowed: the "n" arrived

    door.send("Q");
    ASSERT_TRUE(door.wait_for("ENTER", 10000, mark));
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, TypedAhead,
                         ::testing::Values(DoorProcess::Link::pty, DoorProcess::Link::socket),
                         [](const ::testing::TestParamInfo<DoorProcess::Link> &info) {
                             return std::string(info.param == DoorProcess::Link::pty ? "pty"
                                                                                     : "socket");
                         });

} // namespace
