// Several door processes at once on one data directory, each voting through the real screens:
// no vote is lost, no record is torn, every voter's record is whole and marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "door/data_files.h"
#include "door/records.h"
#include "door/vote.h"
#include "tests/process/voting_process_support.h"

namespace {

std::vector<uint8_t> file_bytes(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_question_file(int questions, int answers, bool own_answers) {
    std::vector<uint8_t> bytes;
    for (int q = 0; q < questions; ++q) {
        QuestionRecord record{};
        std::string text = "Question " + std::to_string(q);
        set_field_text(record.text, QUESTION_TEXT_SIZE, text.c_str());
        for (int a = 0; a < answers; ++a) {
            std::string answer = "Answer " + std::to_string(a + 1);
            set_field_text(record.answers[a], ANSWER_TEXT_SIZE, answer.c_str());
        }
        record.answer_count = static_cast<int16_t>(answers);
        record.allow_own_answers = own_answers ? 1 : 0;
        set_field_text(record.creator, CREATOR_SIZE, "Sysop");
        record.created = 1700000000;
        uint8_t raw[QUESTION_RECORD_SIZE];
        encode_question(record, raw);
        bytes.insert(bytes.end(), raw, raw + sizeof raw);
    }
    std::ofstream("JXV30.QST", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
}

QuestionRecord question_at(const std::vector<uint8_t> &bytes, int number) {
    uint8_t raw[QUESTION_RECORD_SIZE];
    memcpy(raw, &bytes[static_cast<size_t>(number) * QUESTION_RECORD_SIZE], sizeof raw);
    QuestionRecord record;
    decode_question(raw, record);
    return record;
}

TEST(VotingConcurrencyTest, EightNodesVotingOnEveryQuestionLoseNoVote) {
    ProcessDataDirectory directory;
    constexpr int NODES = 8, QUESTIONS = 12, ANSWERS = 3;
    write_question_file(QUESTIONS, ANSWERS, false);
    std::vector<int> pids;
    for (int node = 0; node < NODES; ++node) {
        // The first listed question each time; the answer follows the node and the question.
        std::deque<std::string> steps;
        for (int q = 0; q < QUESTIONS; ++q) {
            steps.push_back("1");
            steps.push_back(std::to_string((node + q) % ANSWERS + 1) + "\r");
            steps.push_back("\r"); // the results' pause
        }
        steps.push_back("\r"); // "You have voted on all the questions."
        pids.push_back(
            spawn_door("Voter " + std::to_string(node), steps, [] { vote_on_question(); }));
    }
    for (int pid : pids)
        EXPECT_EQ(wait_for(pid), 0);

    std::vector<uint8_t> questions = file_bytes("JXV30.QST");
    ASSERT_EQ(questions.size(), static_cast<size_t>(QUESTIONS) * QUESTION_RECORD_SIZE);
    for (int q = 0; q < QUESTIONS; ++q) {
        QuestionRecord record = question_at(questions, q);
        EXPECT_EQ(record.total_votes, NODES) << q;
        EXPECT_EQ(record.answer_count, ANSWERS) << q;
        EXPECT_EQ(record.text, "Question " + std::to_string(q));
        for (int a = 0; a < ANSWERS; ++a) {
            int expected = 0;
            for (int node = 0; node < NODES; ++node)
                expected += (node + q) % ANSWERS == a;
            EXPECT_EQ(record.votes[a], expected) << q << "/" << a;
        }
    }
    std::vector<uint8_t> users = file_bytes("JXV30.US1");
    ASSERT_EQ(users.size(), static_cast<size_t>(NODES) * USER_RECORD_SIZE);
    std::vector<bool> seen(NODES, false);
    for (int u = 0; u < NODES; ++u) {
        uint8_t raw[USER_RECORD_SIZE];
        memcpy(raw, &users[static_cast<size_t>(u) * USER_RECORD_SIZE], sizeof raw);
        UserRecord record;
        decode_user(raw, record);
        ASSERT_EQ(strncmp(record.name, "Voter ", 6), 0);
        int node = atoi(record.name + 6);
        ASSERT_TRUE(node >= 0 && node < NODES);
        EXPECT_FALSE(seen[static_cast<size_t>(node)]) << "two records for " << record.name;
        seen[static_cast<size_t>(node)] = true;
        for (int q = 0; q < QUESTIONS; ++q)
            EXPECT_EQ(record.voted[q], 1) << record.name << " " << q;
        for (int q = QUESTIONS; q < MAX_QUESTIONS; ++q)
            ASSERT_EQ(record.voted[q], 0);
    }
}

TEST(VotingConcurrencyTest, OwnAnswersRacingForTheLastSlotsNeverExceedThirty) {
    ProcessDataDirectory directory;
    constexpr int NODES = 6;
    write_question_file(1, 27, true); // three slots left for six nodes
    Barrier barrier;
    std::vector<int> pids;
    for (int node = 0; node < NODES; ++node) {
        // Every node has read the question with 27 answers and typed its own answer before
        // any of them presses Enter. A node whose answer was stored goes on to the results and
        // the empty picker and uses every step (exit 0). A refused node shows the message and
        // leaves for the menu; it ends with 3 at once, because keys it typed while waiting for
        // another node's lock may already sit in its input queue, so counting steps left would
        // not tell it from a stored one.
        std::deque<std::string> steps = {
            "1", "a\r", "Own " + std::to_string(node), BARRIER_STEP, "\r", "\r", "\r"};
        pids.push_back(spawn_door(
            "Adder " + std::to_string(node), steps,
            [] {
                vote_on_question();
                if (current_user.voted[0] == 0) _exit(3);
            },
            &barrier));
    }
    barrier.release_when_all_ready(NODES);
    int stored = 0, refused = 0;
    for (int pid : pids) {
        int status = wait_for(pid);
        stored += status == 0;
        refused += status == 3;
    }
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(refused, NODES - 3);

    QuestionRecord record = question_at(file_bytes("JXV30.QST"), 0);
    EXPECT_EQ(record.answer_count, 30);
    int own_votes = 0;
    std::vector<std::string> own_answers;
    for (int a = 27; a < 30; ++a) {
        EXPECT_EQ(strncmp(record.answers[a], "Own ", 4), 0) << a;
        EXPECT_EQ(record.votes[a], 1) << a;
        own_votes += record.votes[a];
        own_answers.push_back(record.answers[a]);
    }
    EXPECT_EQ(record.total_votes, own_votes);
    // Exactly the nodes whose answers were stored have their voted byte set in the user file.
    std::vector<uint8_t> users = file_bytes("JXV30.US1");
    ASSERT_EQ(users.size(), static_cast<size_t>(NODES) * USER_RECORD_SIZE);
    std::vector<std::string> voters;
    for (int u = 0; u < NODES; ++u) {
        uint8_t raw[USER_RECORD_SIZE];
        memcpy(raw, &users[static_cast<size_t>(u) * USER_RECORD_SIZE], sizeof raw);
        UserRecord user;
        decode_user(raw, user);
        ASSERT_EQ(strncmp(user.name, "Adder ", 6), 0);
        if (user.voted[0]) voters.push_back(std::string("Own ") + (user.name + 6));
    }
    std::sort(voters.begin(), voters.end());
    std::sort(own_answers.begin(), own_answers.end());
    EXPECT_EQ(voters, own_answers);
    EXPECT_EQ(file_bytes("JXV30.QST").size(), static_cast<size_t>(QUESTION_RECORD_SIZE));
}

} // namespace
