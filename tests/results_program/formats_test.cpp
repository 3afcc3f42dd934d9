// Every output form of JxVRes against the door's own results screen, on question files with
// hostile texts, deleted questions, 30 answers, a torn tail, 700 questions and more, and
// records the door never writes: each form must hold, for every question the door lists, what
// the door shows (texts, votes, percentages, bars) in the door's numbering, and standard error
// must name the file and what is wrong with it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "door/records.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/process_harness.h"
#include "tests/results_program/results_support.h"

namespace {

// Works on its own copy of the record, so one made question can be wrapped again by deleted().
// Only the first votes.size() slots are set, and the list must not be longer than the record's
// votes array.
QuestionRecord voted(QuestionRecord record, const std::vector<uint16_t> &votes) {
    unsigned total = 0;
    for (size_t i = 0; i < votes.size(); ++i) {
        record.votes[i] = votes[i];
        total += votes[i];
    }
    // The record holds the total in 16 bits. The largest sum in these fixtures is that of
    // thirty_answers(), 40000 + 37 * 435 = 56095, which still fits.
    record.total_votes = static_cast<uint16_t>(total);
    return record;
}

// Sets only the flag. Texts and votes stay in the record, so a form that ignored the flag would
// show them and the comparison would fail.
QuestionRecord deleted(QuestionRecord record) {
    record.deleted = 1;
    return record;
}

// One record with something awkward for each form: tags and an ampersand for HTML, quotes, a comma
// and a line break for CSV, escape sequences and control bytes for the terminal forms, CP437
// letters and blocks for the conversions, and blanks at both ends of an answer. The votes add up
// to 13, which divides none of them evenly.
QuestionRecord hostile() {
    QuestionRecord record =
        voted(make_question("<script>alert(1)</script> caf\x82 \x9c\x1b[2J",
                            {"<img src=x onerror=alert(2)>", "Tea, \"milk\"\r\n& sugar",
                             "\x07\x7f\xC4\xDC\xDB box", "  spaced  "}),
              {3, 2, 1, 7});
    set_field_text(record.creator, CREATOR_SIZE, "Bob <b>\x1b]0;x\x07 O'Neil");
    record.allow_own_answers = 1;
    return record;
}

// Fills every answer slot. The first answer's 40000 votes are more than a signed 16-bit number can
// hold, and the others get 37, 74 and so on up to 29 * 37 = 1073. The texts are 28 or 29
// characters long, so they fit the 30-column answer field.
QuestionRecord thirty_answers() {
    std::vector<std::string> answers;
    std::vector<uint16_t> votes;
    for (int i = 0; i < 30; ++i) {
        answers.push_back("Answer " + std::to_string(i + 1) + std::string(20, 'x'));
        votes.push_back(static_cast<uint16_t>(i == 0 ? 40000 : i * 37));
    }
    return voted(make_question("Thirty answers, the first with 40000 votes", answers), votes);
}

// Bytes of a question file.
std::string file_of(const std::vector<QuestionRecord> &records) {
    // The records lie end to end with no header, so record n starts at n times the record size.
    // The numbers in the expected messages are these positions, counted from 0 with deleted
    // records included.
    std::string bytes;
    for (const QuestionRecord &record : records) {
        std::vector<uint8_t> one = question_bytes(record);
        bytes.append(one.begin(), one.end());
    }
    return bytes;
}

// One question file and what JxVRes must do with it.
struct Fixture {
    const char *name;
    // A function, so that the bytes are built only when the loop reaches the fixture.
    std::function<std::string()> file;
    int exit_code;
    // Parts of lines to be found anywhere in standard error. An empty list is a stronger demand:
    // nothing at all may be written there.
    std::vector<std::string> told; // on standard error
};

TEST(Formats, EveryFormHoldsWhatTheDoorShows) {
    const Fixture fixtures[] = {
        {"hostile texts and a question nobody voted on",
         [] {
             return file_of({hostile(), make_question("Nobody yet", {"yes", "n\x82"}),
                             voted(make_question("Three ways", {"a", "b", "c"}), {1, 1, 1})});
         },
         0,
         {}},
        {"deleted questions between others",
         [] {
             // Deleted records stand first, in the middle and last. The records at positions 1 and
             // 3 must come out as questions 1 and 2.
             return file_of({deleted(voted(make_question("gone 1", {"x"}), {1})),
                             voted(make_question("first listed", {"p", "q"}), {2, 1}),
                             deleted(voted(make_question("gone 2", {"x"}), {4})),
                             voted(make_question("second listed", {"r"}), {1}),
                             deleted(make_question("gone 3", {"x"}))});
         },
         0,
         {}},
        {"30 answers",
         [] {
             return file_of({thirty_answers(), hostile()});
         },
         0,
         {}},
        {"a torn tail",
         [] {
             // The 500 bytes are less than one record, so only record 0 can be read whole.
             return file_of({voted(make_question("whole", {"a", "b"}), {1, 6})}) +
                    std::string(500, '\x41');
         },
         6,
         {"/JXV30.QST: ends in a torn record of 500 bytes after record 0: left out"}},
        {"records the door never writes",
         [] {
             // The answers hold 5 + 9 + 0 = 14 votes against a total of 7, so 9 of 7 would come to
             // 128 % without the cap.
             QuestionRecord counts = voted(make_question("counts", {"a", "b", "c"}), {5, 9, 0});
             counts.total_votes = 7;   // fewer than its answers hold: capped at 100 %
             counts.answer_count = 45; // all 30 answers shown
             QuestionRecord endless = voted(make_question("", {"a"}), {2});
             std::memset(endless.text, 'T', QUESTION_TEXT_SIZE); // no end within the field
             // Any deleted byte but 0 hides the question, so two of the three records are listed
             // here.
             QuestionRecord odd = deleted(make_question("odd deleted byte", {"a"}));
             odd.deleted = 7;
             return file_of({counts, endless, odd});
         },
         6,
         {"record 0: answer count 45 outside 1 to 30: 30 answers shown",
          "record 0: total of 7 votes, but its answers hold 14",
          "record 1: question text without its end within 71 bytes",
          "record 2: deleted byte 7, not 0 or 1: left out as deleted"}},
        {"700 questions and 3 past the limit",
         [] {
             std::vector<QuestionRecord> records;
             for (int i = 0; i < 703; ++i) {
                 // The third answer has one vote in every record, so none of them falls into the
                 // form for questions without votes, not even i = 0 with its votes 0, 0 and 1.
                 QuestionRecord record = voted(
                     make_question("Question record " + std::to_string(i), {"yes", "no", "?"}),
                     {static_cast<uint16_t>(i % 5), static_cast<uint16_t>(i % 3), 1});
                 // Deletes 7, 57, 107 and so on up to 657, which is 14 of the first 700 records
                 // and leaves 686 listed. The three records past the limit are not deleted, so
                 // reading too far would show.
                 records.push_back(i % 50 == 7 ? deleted(record) : record);
             }
             return file_of(records);
         },
         6,
         {"/JXV30.QST: holds 703 whole records: only the first 700 are read"}},
    };
    for (const Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        // A new directory for each fixture, so no question file is left over from the one before.
        TempDirectory data;
        data.write("JXV30.QST", fixture.file());
        expect_every_format_holds_the_door_results(data.path(), fixture.exit_code);
        // Runs once more without -f, only for standard error. The call above has compared the
        // forms and the exit code.
        RunResult run = run_jxvres({"-D", data.path()});
        // Each line names the program and the file.
        for (const std::string &line : split_lines(run.err, "\n"))
            EXPECT_EQ(line.rfind("JxVRes: " + data.path() + "/JXV30.QST: ", 0), 0u) << line;
        // The order of the messages is not checked, and a further message passes as long as it
        // begins with the program and the file.
        for (const std::string &line : fixture.told)
            EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        if (fixture.told.empty()) {
            EXPECT_EQ(run.err, "");
        }
    }
}

// The door's numbering: deleted questions are not counted, -q picks by it and -n takes the
// last added first.
TEST(Formats, QuestionNumbersAreThePickersNumbers) {
    TempDirectory data;
    data.write("JXV30.QST", file_of({voted(make_question("one", {"a"}), {1}),
                                     deleted(make_question("deleted", {"a"})),
                                     voted(make_question("two", {"a"}), {1}),
                                     voted(make_question("three", {"a"}), {1})}));
    // Question 2 is the record at position 2 counted from 0, because the deleted one at position 1
    // gets no number.
    RunResult second = run_jxvres({"-D", data.path(), "-f", "csv", "-q", "2"});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, "question_number,question_text,answer_text,votes,percent\r\n"
                          "2,\"two\",\"a\",1,100\r\n");
    // The order is turned round but each question keeps its number, so 3 comes before 2.
    RunResult newest = run_jxvres({"-D", data.path(), "-f", "csv", "-n", "2"});
    EXPECT_EQ(newest.out, "question_number,question_text,answer_text,votes,percent\r\n"
                          "3,\"three\",\"a\",1,100\r\n2,\"two\",\"a\",1,100\r\n");
    // The file holds four records but only three are listed, so 4 is out of range: an exit code of
    // its own and nothing on standard output.
    RunResult beyond = run_jxvres({"-D", data.path(), "-q", "4"});
    EXPECT_EQ(beyond.exit_code, 3);
    EXPECT_EQ(beyond.out, "");
    EXPECT_NE(beyond.err.find("no question 4 in " + data.path() + "/JXV30.QST (the door lists 3"),
              std::string::npos)
        << beyond.err;
    // Picking one question does not change the total in its title, which still counts all the
    // listed ones.
    RunResult one = run_jxvres({"-D", data.path(), "-q", "3"});
    EXPECT_NE(one.out.find("Question 3 of 3\n[=- three -=]\n"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("[=- one -=]"), std::string::npos);
}

// No question file yet: the "no questions" form in every format, the file not created, and
// standard error says why.
TEST(Formats, NoQuestionFileGivesTheNoQuestionsForm) {
    TempDirectory data;
    const struct {
        const char *format;
        // Looked for as a part of the output, because some forms hold more around it, such as the
        // time in the JSON.
        std::string shown;
    } forms[] = {
        {"utf8", "No questions have been created so far.\n"},
        {"ascii", "No questions have been created so far.\r\n"},
        {"html", "<p>No questions have been created so far.</p>"},
        {"json", "\"questions\": []\n}\n"},
        {"csv", "question_number,question_text,answer_text,votes,percent\r\n"},
    };
    for (const auto &form : forms) {
        RunResult run = run_jxvres({"-D", data.path(), "-f", form.format});
        EXPECT_EQ(run.exit_code, 5) << form.format;
        EXPECT_NE(run.out.find(form.shown), std::string::npos) << form.format << ": " << run.out;
        EXPECT_EQ(run.err, "JxVRes: " + data.path() +
                               "/JXV30.QST: no such file: no questions have been created so "
                               "far\n");
    }
    // Checked after five runs, so none of the forms may have created the file.
    EXPECT_FALSE(data.exists("JXV30.QST"));
    // A file with only deleted questions is not the same as no file: the exit code is 0 instead of
    // 5 and the notice has another wording.
    data.write("JXV30.QST", file_of({deleted(make_question("only deleted", {"a"}))}));
    RunResult none = run_jxvres({"-D", data.path()});
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_NE(none.out.find("\nThere are no questions.\n"), std::string::npos) << none.out;
}

} // namespace
