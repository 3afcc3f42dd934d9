// Gathering passes over the question file: the picker's pass that copies only the parts of each
// record it needs, through a mapping of the file kept between passes. It must give exactly what
// reading gives, and a file that a program ignoring the lock shortens or replaces in the middle
// of a pass must neither fault the door nor yield a torn record.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "door/data_files.h"
#include "door/door_main.h"
#include "door/picker.h"
#include "session/door_control.h"
#include "tests/door/booth_session.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/session_harness.h"

namespace {

// The picker's parts: the deleted byte and the text.
constexpr RecordPart PARTS[] = {{question_offset::deleted, 1},
                                {question_offset::text, QUESTION_TEXT_SIZE}};
constexpr int PART_BYTES = 1 + QUESTION_TEXT_SIZE;

// What the step seam saw and what it does, for the test running.
struct Step {
    int calls = 0;             // calls with a record number (passes through the mapping)
    int at = -2;               // the call at which `act` is done once
    std::function<void()> act; // what another program does there
};
Step step;

void on_step(int number) {
    if (number >= 0) ++step.calls;
    if (step.act && number == step.at) {
        std::function<void()> act = std::move(step.act);
        step.act = nullptr;
        act();
    }
}

// Reading, as a test's read call makes every pass do.
ssize_t plain_read(int fd, void *bytes, size_t count, off_t offset) {
    return pread(fd, bytes, count, offset);
}

struct Gathered {
    int records = 0;
    std::vector<uint8_t> bytes; // the parts of the records gathered
};

Gathered gather(bool by_reading) {
    set_data_file_read(by_reading ? plain_read : nullptr);
    std::optional<DataFile> file =
        open_with_retry(QUESTION_FILE_NAME, OpenMode::read_write, LockKind::shared);
    Gathered result;
    if (file) {
        std::vector<uint8_t> out(size_t{MAX_QUESTIONS} * PART_BYTES, 0xEE);
        result.records =
            file->gather_records(QUESTION_RECORD_SIZE, MAX_QUESTIONS, PARTS, 2, out.data());
        out.resize(static_cast<size_t>(result.records) * PART_BYTES);
        result.bytes = out;
    }
    set_data_file_read(nullptr);
    return result;
}

// The parts of the first records of a file's bytes, stated from the format.
std::vector<uint8_t> expected_parts(const std::vector<uint8_t> &file, int records) {
    std::vector<uint8_t> parts;
    for (int n = 0; n < records; ++n) {
        const uint8_t *record = file.data() + static_cast<size_t>(n) * QUESTION_RECORD_SIZE;
        parts.push_back(record[question_offset::deleted]);
        parts.insert(parts.end(), record + question_offset::text,
                     record + question_offset::text + QUESTION_TEXT_SIZE);
    }
    return parts;
}

std::vector<uint8_t> file_of(int count, const char *prefix) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        QuestionRecord record = make_question(prefix + std::to_string(i), {"a"});
        record.deleted = i % 7 == 3 ? 1 : 0;
        std::vector<uint8_t> one = question_bytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Puts a file of these bytes under the question file's name as a new file (another inode), as
// a program that writes a new file and renames it over does.
void replace_file(const std::vector<uint8_t> &bytes) {
    write_file("JXV30.NEW", bytes);
    ASSERT_EQ(rename("JXV30.NEW", QUESTION_FILE_NAME), 0);
}

// Reached only by a fault that a pass failed to take as its own.
void own_bus_error_handler(int, siginfo_t *, void *) {
    abort();
}

class GatherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        door_control_reset();
        set_clock(&clock);
        step = Step{};
        set_data_file_gather_step(on_step);
    }
    void TearDown() override {
        set_data_file_gather_step(nullptr);
        set_data_file_read(nullptr);
        set_clock(nullptr);
    }
    TempDataDirectory directory;
    FakeClock clock;
};

// Every shape of file gives the same records and bytes through the mapping as by reading, and
// both what the format says: the first whole records, at most 700, a torn tail no record.
TEST_F(GatherTest, TheMappingGivesExactlyWhatReadingGives) {
    std::vector<uint8_t> unended = file_of(3, "Q");
    memset(unended.data() + QUESTION_RECORD_SIZE, 'X', QUESTION_TEXT_SIZE); // no terminator
    std::vector<uint8_t> torn = file_of(2, "Q");
    torn.insert(torn.end(), 500, 0x41);
    std::vector<uint8_t> damaged = file_of(4, "Q");
    damaged[2 * QUESTION_RECORD_SIZE + question_offset::deleted] = 0xFF; // any non-zero
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool new_inode; // put in place as another file rather than rewritten
        int records;
    } cases[] = {
        {"empty", {}, false, 0},
        {"one record", file_of(1, "Q"), false, 1},
        {"torn tail", torn, false, 2},
        {"a text without its terminator", unended, true, 3},
        {"a damaged deleted byte", damaged, false, 4},
        {"records across page ends", file_of(11, "Q"), false, 11},
        {"exactly 700", file_of(MAX_QUESTIONS, "Q"), true, MAX_QUESTIONS},
        {"beyond 700", file_of(MAX_QUESTIONS + 5, "Q"), false, MAX_QUESTIONS},
        {"grown again after 700", file_of(40, "R"), false, 40},
        {"fewer than the mapping holds", file_of(9, "S"), true, 9},
        {"grown beyond the mapping", file_of(300, "T"), false, 300},
    };
    for (const Case &c : cases) {
        if (c.new_inode)
            replace_file(c.bytes);
        else
            write_file(QUESTION_FILE_NAME, c.bytes);
        step.calls = 0;
        Gathered mapped = gather(false);
        const int mapped_steps = step.calls;
        Gathered read = gather(true);
        EXPECT_EQ(mapped.records, c.records) << c.name;
        EXPECT_EQ(read.records, c.records) << c.name;
        EXPECT_EQ(mapped.bytes, expected_parts(c.bytes, c.records)) << c.name;
        EXPECT_EQ(read.bytes, mapped.bytes) << c.name;
        EXPECT_EQ(mapped_steps, c.records) << c.name << ": the pass did not use the mapping";
        EXPECT_EQ(step.calls, mapped_steps) << c.name << ": reading used the mapping";
    }
}

// The picker's screens for every filter, over a file with deleted and voted questions and a
// text without its terminator, are byte for byte the same through the mapping as by reading.
TEST_F(GatherTest, ThePickerShowsTheSameListsThroughTheMappingAsByReading) {
    const uint16_t filters[] = {FILTER_VOTED, FILTER_UNVOTED, FILTER_VOTED | FILTER_UNVOTED};
    for (uint16_t filter : filters) {
        std::string screens[2];
        for (int by_reading = 0; by_reading < 2; ++by_reading) {
            BoothSession booth;
            std::vector<uint8_t> bytes = file_of(60, "Question ");
            // Question 7's text fills its field without a terminator.
            memset(bytes.data() + 7 * QUESTION_RECORD_SIZE, 'X', QUESTION_TEXT_SIZE);
            write_file(QUESTION_FILE_NAME, bytes);
            current_user = UserRecord{};
            for (int n = 0; n < 60; n += 4)
                current_user.voted[n] = 1;
            booth.begin();
            booth.keys({"n", "n", "p", "q"});
            set_data_file_read(by_reading ? plain_read : nullptr);
            int16_t position = 0;
            EXPECT_EQ(pick_question(filter, VOTE_TITLE_TEXT, position), -1);
            set_data_file_read(nullptr);
            screens[by_reading] = booth.session.take_sent();
        }
        EXPECT_EQ(screens[0], screens[1]) << "filter " << filter;
        std::string visible = visible_text(screens[0]);
        // Question 3 is deleted; 4 is voted on; 5 is neither.
        EXPECT_EQ(visible.find("Question 3\n\r"), std::string::npos) << "filter " << filter;
        EXPECT_EQ(visible.find("Question 4\n\r") != std::string::npos, (filter & FILTER_VOTED) != 0)
            << "filter " << filter;
        EXPECT_EQ(visible.find("Question 5\n\r") != std::string::npos,
                  (filter & FILTER_UNVOTED) != 0)
            << "filter " << filter;
        // The unended text is shown whole and ends with its field, nothing after it.
        EXPECT_EQ(visible.find(" " + std::string(QUESTION_TEXT_SIZE, 'X') + "\n\r") !=
                      std::string::npos,
                  (filter & FILTER_UNVOTED) != 0)
            << "filter " << filter;
    }
}

// Another program, ignoring the lock, cuts the file after the pass has taken its identity and
// size under the lock (before the mapping is made or reused), or while the pass copies from
// the mapping: the pass ends with the records still whole in the file, never faults and never hands
// on a record that the cut went through (the end of the mapping's last page reads as zeros); the
// door's handling of bus errors is as it was afterwards, and the next pass sees the cut file.
TEST_F(GatherTest, AFileCutDuringThePassEndsItAtTheRecordsStillWhole) {
    struct Case {
        const char *name;
        bool mapped_before; // a pass has mapped the file already
        int at;             // the record before whose copy the file is cut (-1: before mapping)
        long new_size;      // what it is cut to
    } cases[] = {
        {"after the size was taken, before a new mapping", false, -1,
         10L * QUESTION_RECORD_SIZE + 5},
        {"after the size was taken, before the mapping is reused", true, -1,
         10L * QUESTION_RECORD_SIZE + 5},
        {"to nothing before the first record", true, 0, 0},
        {"to nothing after five records", true, 5, 0},
        {"behind the pass", true, 300, 100L * QUESTION_RECORD_SIZE + 7},
        {"ahead of the pass, inside a page", true, 100, 400L * QUESTION_RECORD_SIZE + 500},
        {"ahead of the pass, at a record end", true, 100, 650L * QUESTION_RECORD_SIZE},
        {"within the last record", true, 699, 699L * QUESTION_RECORD_SIZE + 1106},
    };
    // A handling of bus errors of the program's own, which every pass must put back.
    struct sigaction own {};
    own.sa_sigaction = own_bus_error_handler;
    own.sa_flags = SA_SIGINFO;
    sigemptyset(&own.sa_mask);
    struct sigaction original {};
    ASSERT_EQ(sigaction(SIGBUS, &own, &original), 0);
    for (const Case &c : cases) {
        const std::vector<uint8_t> bytes = file_of(MAX_QUESTIONS, "Old ");
        replace_file(bytes); // another inode than any pass has mapped
        if (c.mapped_before) {
            ASSERT_EQ(gather(false).records, MAX_QUESTIONS) << c.name;
        }
        step.calls = 0;
        step.at = c.at;
        const long new_size = c.new_size;
        step.act = [new_size] { ASSERT_EQ(truncate(QUESTION_FILE_NAME, new_size), 0); };
        Gathered cut = gather(false);
        EXPECT_FALSE(step.act) << c.name << ": the file was never cut";
        EXPECT_GT(step.calls, 0) << c.name << ": the pass did not read the mapping";
        const int whole = static_cast<int>(new_size / QUESTION_RECORD_SIZE);
        EXPECT_EQ(cut.records, whole) << c.name;
        EXPECT_EQ(cut.bytes, expected_parts(bytes, cut.records)) << c.name;
        struct sigaction after {};
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
        EXPECT_EQ(after.sa_sigaction, own_bus_error_handler) << c.name;
        EXPECT_NE(after.sa_flags & SA_SIGINFO, 0) << c.name;
        Gathered next = gather(false);
        EXPECT_EQ(next.records, whole) << c.name;
        EXPECT_EQ(next.bytes, cut.bytes) << c.name;
    }
    sigaction(SIGBUS, &original, nullptr);
}

// Another program renames a new file over the question file after the pass has taken the
// locked file's identity: before the mapping is made (it would map the new file), before it is
// reused, or in the middle of the copy. The pass reads on as the file that was locked; the next
// pass finds the new file.
TEST_F(GatherTest, AFileReplacedDuringThePassIsReadAsTheFileThatWasLocked) {
    struct Case {
        const char *name;
        bool mapped_before; // a pass has mapped the file already
        int at;
    } cases[] = {
        {"before the mapping is made", false, -1},
        {"before the mapping is reused", true, -1},
        {"before the first record", true, 0},
        {"in the middle of the pass", true, 350},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> old_bytes = file_of(MAX_QUESTIONS, "Old ");
        const std::vector<uint8_t> new_bytes = file_of(3, "New ");
        replace_file(old_bytes); // another inode than any pass has mapped
        if (c.mapped_before) {
            ASSERT_EQ(gather(false).records, MAX_QUESTIONS) << c.name;
        }
        step.at = c.at;
        step.act = [&new_bytes] { replace_file(new_bytes); };
        Gathered during = gather(false);
        EXPECT_FALSE(step.act) << c.name << ": the file was never replaced";
        EXPECT_EQ(during.records, MAX_QUESTIONS) << c.name;
        EXPECT_EQ(during.bytes, expected_parts(old_bytes, MAX_QUESTIONS)) << c.name;
        Gathered next = gather(false);
        EXPECT_EQ(next.records, 3) << c.name;
        EXPECT_EQ(next.bytes, expected_parts(new_bytes, 3)) << c.name;
    }
}

} // namespace
