// The data files: opening with the 20-second retry under another node's lock, finding or
// creating the caller's record, storing it back, and appends at whole-record boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/data_files.h"
#include "door/door_main.h"
#include "door/picker.h"
#include "door/vote.h"
#include "session/door_control.h"
#include "tests/door/booth_session.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/session_harness.h"

namespace {

// Another node: an open file description holding the exclusive lock (or, for a node that
// only reads, the shared one).
class OtherNode {
  public:
    explicit OtherNode(const char *name, int operation = LOCK_EX) {
        fd_ = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(flock(fd_, operation | LOCK_NB), 0);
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
    EXPECT_TRUE(read_question_at(*file, 0, record));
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

// Between two accesses the door keeps the file open, unlocked; what the name names by the next
// access is what that access uses: a file put in its place, a file removed, a FIFO.
TEST_F(DataFilesTest, EachAccessUsesTheFileTheNameNamesThen) {
    enum class Change { none, replaced, removed, fifo };
    struct Case {
        Change change;
        OpenMode mode;
        bool opens;
        int records; // whole records the second access finds
        const char *first_text;
    } cases[] = {
        {Change::none, OpenMode::read_write, true, 2, "old"},
        {Change::replaced, OpenMode::read_write, true, 1, "new"},
        {Change::replaced, OpenMode::append, true, 1, "new"},
        {Change::removed, OpenMode::read_write, false, 0, nullptr},
        {Change::removed, OpenMode::append, true, 0, nullptr},
        {Change::fifo, OpenMode::read_write, false, 0, nullptr},
        {Change::fifo, OpenMode::append, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        unlink("JXV30.QST");
        write_questions({make_question("old", {"a"}), make_question("old 2", {"a"})});
        {
            std::optional<DataFile> first = open_with_retry("JXV30.QST", c.mode);
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first->whole_records(QUESTION_RECORD_SIZE), 2);
        }
        if (c.change == Change::replaced) {
            ASSERT_EQ(rename("JXV30.QST", "JXV30.OLD"), 0);
            write_questions({make_question("new", {"b"})});
        } else if (c.change == Change::removed) {
            ASSERT_EQ(unlink("JXV30.QST"), 0);
        } else if (c.change == Change::fifo) {
            ASSERT_EQ(unlink("JXV30.QST"), 0);
            ASSERT_EQ(mkfifo("JXV30.QST", 0600), 0);
        }
        std::optional<DataFile> second = open_with_retry("JXV30.QST", c.mode);
        ASSERT_EQ(second.has_value(), c.opens);
        if (c.opens) {
            EXPECT_EQ(second->whole_records(QUESTION_RECORD_SIZE), c.records);
            QuestionRecord record;
            if (c.first_text != nullptr) {
                ASSERT_TRUE(read_question_at(*second, 0, record));
                EXPECT_STREQ(record.text, c.first_text);
            }
            // A store goes to the file under the name, not to the one it replaced.
            ASSERT_TRUE(write_question_at(*second, c.records, make_question("stored", {"c"})));
            second->close();
            EXPECT_EQ(read_file("JXV30.QST").size(),
                      static_cast<size_t>(c.records + 1) * QUESTION_RECORD_SIZE);
        }
        unlink("JXV30.OLD");
    }
    unlink("JXV30.QST");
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

// Writes to the data files put down at most 300 bytes, then fail as a full disk does.
ssize_t write_300_bytes_then_fill_the_disk(int fd, const void *bytes, size_t count, off_t offset) {
    static size_t written = 0;
    if (bytes == nullptr) { // a new case starts
        written = 0;
        return 0;
    }
    if (written >= 300) {
        errno = ENOSPC;
        return -1;
    }
    size_t now = std::min(count, 300 - written);
    ssize_t put = pwrite(fd, bytes, now, offset);
    if (put > 0) written += static_cast<size_t>(put);
    return put;
}

// A new caller's record that the disk takes only in part leaves the user file no longer than
// it was, with a whole file or one that had a torn tail; the records before are untouched.
TEST_F(DataFilesTest, AnAppendCutShortByAFullDiskIsTakenBack) {
    UserRecord first{};
    set_field_text(first.name, USER_NAME_SIZE, "Bob");
    for (size_t tail : {size_t{0}, size_t{100}}) {
        std::vector<uint8_t> bytes = user_bytes(first);
        bytes.insert(bytes.end(), tail, 0xEE);
        write_file("JXV30.US1", bytes);
        write_300_bytes_then_fill_the_disk(-1, nullptr, 0, 0);
        set_data_file_write(write_300_bytes_then_fill_the_disk);
        EXPECT_FALSE(find_or_create_user()) << tail;
        set_data_file_write(nullptr);
        std::vector<uint8_t> after = read_file("JXV30.US1");
        ASSERT_EQ(after.size(), bytes.size()) << tail;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + USER_RECORD_SIZE, after.begin()))
            << tail;
    }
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
    ASSERT_TRUE(read_question_at(*file, 1, record));
    EXPECT_STREQ(record.text, "one");
    EXPECT_EQ(record.answer_count, 2);
    EXPECT_FALSE(read_question_at(*file, 2, record));
}

// While another node only reads a file (a shared lock), every reader of the door goes ahead
// without waiting, and every writer waits for it: here until the 20 seconds are over.
TEST(DataFilesLockKindTest, ReadersShareAFileAndWritersWaitForTheReaders) {
    struct Case {
        const char *name;
        const char *held;                        // the file that another node is reading
        std::vector<std::string> keys;           // the caller's keys, one step each
        std::function<bool(BoothSession &)> run; // true when the operation did its work
        bool waits;
    };
    const Case cases[] = {
        {"picker",
         "JXV30.QST",
         {"q"},
         [](BoothSession &booth) {
             int16_t position = 0;
             return pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position) == -1 &&
                    visible_text(booth.session.take_sent()).find("1. Tea?") != std::string::npos;
         },
         false},
        {"read_question",
         "JXV30.QST",
         {},
         [](BoothSession &) {
             QuestionRecord record;
             return read_question(0, record) && std::string(record.text) == "Tea?";
         },
         false},
        {"vote",
         "JXV30.QST",
         {"1", "1\r", "\r"},
         [](BoothSession &) {
             vote_on_question();
             return stored_question(0).total_votes == 1;
         },
         true},
        {"store_user_record",
         "JXV30.US1",
         {"\r"},
         [](BoothSession &) { return store_user_record(); },
         true},
        {"find_or_create_user",
         "JXV30.US1",
         {},
         [](BoothSession &) { return find_or_create_user(); },
         true},
    };
    for (const Case &c : cases) {
        BoothSession booth;
        write_questions({make_question("Tea?", {"Yes", "No"})});
        OtherNode reader(c.held, LOCK_SH);
        booth.keys(c.keys);
        int64_t start = booth.session.clock.now();
        bool done = c.run(booth);
        int64_t waited = booth.session.clock.now() - start;
        EXPECT_EQ(done, !c.waits) << c.name;
        if (c.waits) {
            EXPECT_GE(waited, 20) << c.name;
            EXPECT_GT(booth.session.clock.lock_waits, 0) << c.name;
        } else {
            EXPECT_EQ(booth.session.clock.lock_waits, 0) << c.name;
        }
    }
}

// What another program might do to the question file between the reads of one pass.
struct ReadFault {
    int reads_before = 0;        // reads that go through before the fault
    std::function<void()> fault; // done once, before the read after those
};
ReadFault read_fault;

ssize_t faulty_read(int fd, void *bytes, size_t count, off_t offset) {
    if (read_fault.fault && read_fault.reads_before-- == 0) {
        read_fault.fault();
        read_fault.fault = nullptr;
    }
    return pread(fd, bytes, count, offset);
}

std::vector<QuestionRecord> numbered_questions(int count, const char *prefix) {
    std::vector<QuestionRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(make_question(prefix + std::to_string(i), {"a"}));
    return records;
}

// A file that another program shortens or replaces while a node reads it, before the first
// read of the pass or between two: the pass ends at the last whole record it could read, never
// faults and never yields a torn record; a replaced file is read on as the file that was locked.
TEST_F(DataFilesTest, AFileShortenedOrReplacedDuringAPassEndsItAtAWholeRecord) {
    struct Case {
        const char *name;
        int reads_before;
        long new_size; // the size the file is cut to; -1: replaced by another file instead
        int expected;  // records the pass visits
    } cases[] = {
        {"cut to nothing before the first read", 0, 0, 0},
        {"cut within the first block", 0, 5L * QUESTION_RECORD_SIZE + 300, 5},
        {"cut after the first block", 1, 100L * QUESTION_RECORD_SIZE + 1, 100},
        {"cut at a record boundary in the last block", 16, 690L * QUESTION_RECORD_SIZE, 690},
        {"replaced before the first read", 0, -1, MAX_QUESTIONS},
        {"replaced after the first block", 1, -1, MAX_QUESTIONS},
    };
    set_data_file_read(faulty_read);
    for (const Case &c : cases) {
        write_questions(numbered_questions(MAX_QUESTIONS + 5, "Old "));
        read_fault.reads_before = c.reads_before;
        long new_size = c.new_size;
        read_fault.fault = [new_size] {
            if (new_size >= 0) {
                ASSERT_EQ(truncate("JXV30.QST", new_size), 0);
            } else {
                // Another program writes a new file of three records and renames it over.
                std::vector<uint8_t> bytes;
                for (const QuestionRecord &record : numbered_questions(3, "New "))
                    for (uint8_t byte : question_bytes(record))
                        bytes.push_back(byte);
                write_file("JXV30.NEW", bytes);
                ASSERT_EQ(rename("JXV30.NEW", "JXV30.QST"), 0);
            }
        };
        std::optional<DataFile> file =
            open_with_retry("JXV30.QST", OpenMode::read_write, LockKind::shared);
        ASSERT_TRUE(file.has_value()) << c.name;
        std::vector<std::string> texts;
        int visited = file->scan_records(
            QUESTION_RECORD_SIZE, MAX_QUESTIONS, [&](const uint8_t *bytes, int number) {
                QuestionRecord record;
                uint8_t raw[QUESTION_RECORD_SIZE];
                memcpy(raw, bytes, sizeof raw);
                decode_question(raw, record);
                EXPECT_EQ(std::string(record.text), "Old " + std::to_string(number)) << c.name;
                EXPECT_EQ(record.answer_count, 1) << c.name;
                texts.push_back(record.text);
                return true;
            });
        EXPECT_EQ(visited, c.expected) << c.name;
        EXPECT_EQ(static_cast<int>(texts.size()), c.expected) << c.name;
        EXPECT_FALSE(read_fault.fault) << c.name << ": the fault was never done";
    }
    set_data_file_read(nullptr);
}

// The picker's list over a file cut short during its pass: the questions read whole.
TEST(DataFilesPassTest, ThePickerListsTheWholeRecordsOfAFileCutDuringItsPass) {
    BoothSession booth;
    write_questions(numbered_questions(60, "Q"));
    read_fault.reads_before = 1; // the first 42 records come through, then the file is cut
    read_fault.fault = [] { ASSERT_EQ(truncate("JXV30.QST", 50L * QUESTION_RECORD_SIZE + 7), 0); };
    set_data_file_read(faulty_read);
    booth.keys({"n", "n", "n", "q"});
    int16_t position = 0;
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), -1);
    set_data_file_read(nullptr);
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_NE(visible.find("[Page 3]"), std::string::npos); // 50 questions: 3 pages
    EXPECT_NE(visible.find("Q49\n\r"), std::string::npos);  // the last whole one
    EXPECT_EQ(visible.find("Q50"), std::string::npos);      // the torn one is none
    EXPECT_EQ(visible.find("[Page 4]"), std::string::npos);
}

} // namespace
