// The data files: opening with the 20-second retry under another node's lock, finding or
// creating the caller's record, storing it back, and appends at whole-record boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "door/data_files.h"
#include "session/door_control.h"
#include "tests/door/booth_session.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/session_harness.h"

namespace {

// Another node: an open file description holding the exclusive lock.
class OtherNode {
  public:
    explicit OtherNode(const char *name) {
        fd_ = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherNode() { release(); }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

class DataFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        door_control_reset();
        set_clock(&clock);
        copy_text(door_control.user_name, "Ann Lee");
    }
    void TearDown() override { set_clock(nullptr); }
    TempDataDirectory directory;
    FakeClock clock;
};

TEST_F(DataFilesTest, MissingFileInReadWriteModeFailsAtOnce) {
    int64_t start = clock.ticks_ms();
    EXPECT_FALSE(open_with_retry("JXV30.QST", OpenMode::read_write).has_value());
    EXPECT_EQ(clock.ticks_ms(), start);
    EXPECT_TRUE(read_file("JXV30.QST").empty());
}

TEST_F(DataFilesTest, AppendModeCreatesAnEmptyFile) {
    std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::append);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->whole_records(QUESTION_RECORD_SIZE), 0);
    file->close();
    EXPECT_EQ(access("JXV30.QST", F_OK), 0);
}

TEST_F(DataFilesTest, FileHeldByAnotherNodeFailsAfterTwentySecondsWaitingInLine) {
    write_questions({make_question("Q", {"a"})});
    OtherNode other("JXV30.QST");
    int64_t start_s = clock.now();
    EXPECT_FALSE(open_with_retry("JXV30.QST", OpenMode::read_write).has_value());
    int64_t waited = clock.now() - start_s;
    EXPECT_GE(waited, 20);
    EXPECT_LE(waited, 21);
    // The node waited for the lock in slices of 250 ms and in nothing else: 20 s is 80 slices.
    EXPECT_EQ(clock.longest_lock_wait_ms, 250);
    EXPECT_GE(clock.lock_waits, 78);
    EXPECT_LE(clock.lock_waits, 84);
    EXPECT_EQ(clock.waits, clock.lock_waits);
}

// The session goes on while the door waits for another node's lock: a caller who hangs up
// meanwhile ends the session as carrier loss at once, not after the 20 seconds.
TEST(DataFilesWaitTest, CarrierLostWhileWaitingForALockEndsTheSession) {
    BoothSession booth;
    write_questions({make_question("Q", {"a"})});
    OtherNode other("JXV30.QST");
    booth.session.script({pause_for(1000), hang_up()});
    int64_t start = booth.session.clock.now();
    QuestionRecord record;
    EXPECT_EQ(run_until_exit([&] { read_question(0, record); }), 1);
    EXPECT_LE(booth.session.clock.now() - start, 3);
    EXPECT_EQ(visible_text(booth.session.sent()).find("Unable"), std::string::npos);
}

TEST_F(DataFilesTest, FileHeldForAShortWhileOpensOnceReleased) {
    write_questions({make_question("Q", {"a"})});
    OtherNode other("JXV30.QST");
    struct Release {
        OtherNode *node;
        int waits_left;
    } release{&other, 30};
    clock.idle_context = &release;
    clock.on_idle = [](void *context) {
        auto *r = static_cast<Release *>(context);
        if (--r->waits_left == 0) r->node->release();
        return false;
    };
    std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::read_write);
    ASSERT_TRUE(file.has_value());
    QuestionRecord record;
    EXPECT_TRUE(file->read_question_at(0, record));
    EXPECT_STREQ(record.text, "Q");
    EXPECT_EQ(clock.waits, 30);
}

TEST_F(DataFilesTest, TheLockExcludesASecondOpenUntilTheFirstCloses) {
    std::optional<DataFile> first = open_with_retry("JXV30.US1", OpenMode::append);
    ASSERT_TRUE(first.has_value());
    int fd = open("JXV30.US1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    first->close();
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(DataFilesTest, NewCallerGetsRecordZeroByteForByte) {
    ASSERT_TRUE(find_or_create_user());
    EXPECT_EQ(user_index, 0);
    std::vector<uint8_t> expected(736, 0);
    memcpy(&expected[0], "Ann Lee", 7);
    EXPECT_EQ(read_file("JXV30.US1"), expected);
}

TEST_F(DataFilesTest, KnownCallerIsFoundWithTheVotedBytes) {
    UserRecord first{}, second{};
    set_field_text(first.name, USER_NAME_SIZE, "Bob");
    set_field_text(second.name, USER_NAME_SIZE, "Ann Lee");
    second.voted[3] = 1;
    second.voted[699] = 1;
    std::vector<uint8_t> bytes = user_bytes(first);
    std::vector<uint8_t> more = user_bytes(second);
    bytes.insert(bytes.end(), more.begin(), more.end());
    write_file("JXV30.US1", bytes);

    ASSERT_TRUE(find_or_create_user());
    EXPECT_EQ(user_index, 1);
    EXPECT_EQ(current_user.voted[3], 1);
    EXPECT_EQ(current_user.voted[699], 1);
    EXPECT_EQ(current_user.voted[4], 0);
    EXPECT_EQ(read_file("JXV30.US1"), bytes); // nothing appended
}

TEST_F(DataFilesTest, OfTwoRecordsWithTheCallersNameTheFirstIsUsed) {
    std::vector<uint8_t> bytes;
    for (int copy = 0; copy < 70; ++copy) { // the second one lies in a later block of the read
        UserRecord record{};
        set_field_text(record.name, USER_NAME_SIZE, copy == 1 || copy == 66 ? "Ann Lee" : "Bob");
        record.voted[copy] = 1;
        std::vector<uint8_t> one = user_bytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    write_file("JXV30.US1", bytes);
    ASSERT_TRUE(find_or_create_user());
    EXPECT_EQ(user_index, 1);
    EXPECT_EQ(current_user.voted[1], 1);
    EXPECT_EQ(current_user.voted[66], 0);
    EXPECT_EQ(read_file("JXV30.US1"), bytes);
}

TEST_F(DataFilesTest, NamesMatchExactlyWithLetterCaseAndWholeLength) {
    struct Case {
        const char *stored;
        const char *caller;
        bool same;
    } cases[] = {
        {"Ann Lee", "Ann Lee", true},
        {"ann lee", "Ann Lee", false},
        {"Ann Lee", "Ann Le", false},
        {"Ann Le", "Ann Lee", false},
    };
    for (const Case &c : cases) {
        unlink("JXV30.US1");
        UserRecord stored{};
        set_field_text(stored.name, USER_NAME_SIZE, c.stored);
        write_file("JXV30.US1", user_bytes(stored));
        copy_text(door_control.user_name, c.caller);
        ASSERT_TRUE(find_or_create_user());
        EXPECT_EQ(user_index, c.same ? 0 : 1) << c.stored << " / " << c.caller;
        EXPECT_EQ(read_file("JXV30.US1").size(), c.same ? 736u : 1472u);
    }
}

TEST_F(DataFilesTest, FullUserFileLetsNoNewCallerInButFindsTheLastRecord) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 3000; ++i) {
        UserRecord record{};
        std::string name = "Caller " + std::to_string(i);
        set_field_text(record.name, USER_NAME_SIZE, name.c_str());
        std::vector<uint8_t> one = user_bytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    write_file("JXV30.US1", bytes);
    EXPECT_FALSE(find_or_create_user());
    EXPECT_EQ(read_file("JXV30.US1").size(), bytes.size());

    copy_text(door_control.user_name, "Caller 2999");
    ASSERT_TRUE(find_or_create_user());
    EXPECT_EQ(user_index, 2999);
    current_user.voted[7] = 1;
    ASSERT_TRUE(store_user_record());
    std::vector<uint8_t> after = read_file("JXV30.US1");
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after[2999 * 736 + 36 + 7], 1);
    after[2999 * 736 + 36 + 7] = 0;
    EXPECT_EQ(after, bytes); // only that one byte changed
}

TEST_F(DataFilesTest, AppendAfterATornTailLandsOnTheRecordBoundary) {
    UserRecord first{};
    set_field_text(first.name, USER_NAME_SIZE, "Bob");
    std::vector<uint8_t> bytes = user_bytes(first);
    bytes.insert(bytes.end(), 100, 0xEE); // a write cut short
    write_file("JXV30.US1", bytes);

    ASSERT_TRUE(find_or_create_user());
    EXPECT_EQ(user_index, 1);
    std::vector<uint8_t> after = read_file("JXV30.US1");
    ASSERT_EQ(after.size(), 1472u);
    EXPECT_EQ(stored_user(1).name, std::string("Ann Lee"));
    EXPECT_EQ(stored_user(0).name, std::string("Bob"));
}

TEST_F(DataFilesTest, StoringTheCallerRewritesOnlyTheirRecord) {
    UserRecord other{};
    set_field_text(other.name, USER_NAME_SIZE, "Bob");
    other.voted[1] = 1;
    write_file("JXV30.US1", user_bytes(other));
    ASSERT_TRUE(find_or_create_user());
    ASSERT_EQ(user_index, 1);
    current_user.voted[42] = 1;
    ASSERT_TRUE(store_user_record());
    EXPECT_EQ(stored_user(0).voted[1], 1);
    EXPECT_EQ(stored_user(1).voted[42], 1);
    EXPECT_EQ(read_file("JXV30.US1").size(), 1472u);
}

TEST_F(DataFilesTest, QuestionRecordsAreReadAtTheirNumberAndTornTailIsNoRecord) {
    write_questions({make_question("zero", {"a"}), make_question("one", {"b", "c"})});
    std::vector<uint8_t> bytes = read_file("JXV30.QST");
    bytes.insert(bytes.end(), 500, 0x41);
    write_file("JXV30.QST", bytes);
    std::optional<DataFile> file = open_with_retry("JXV30.QST", OpenMode::read_write);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->whole_records(QUESTION_RECORD_SIZE), 2);
    QuestionRecord record;
    ASSERT_TRUE(file->read_question_at(1, record));
    EXPECT_STREQ(record.text, "one");
    EXPECT_EQ(record.answer_count, 2);
    EXPECT_FALSE(file->read_question_at(2, record));
}

} // namespace
