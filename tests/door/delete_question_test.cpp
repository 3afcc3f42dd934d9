// Deleting a question: sysop only by exact name, the confirmation, the deleted byte set in place
// and nothing else changed, and the deleted record keeping its slot.
#include <gtest/gtest.h>

#include "door/add_question.h"
#include "door/delete_question.h"
#include "door/door_main.h"
#include "door/picker.h"
#include "session/door_control.h"
#include "tests/door/booth_session.h"

namespace {

// Colour names between back quotes are turned into ANSI codes by AnsiModel::text. The string ends
// in bright white, so the question's own text, appended by the test, is expected in that colour.
const char *const CONFIRM_HEAD =
    "\n\r`bright white`A`grey`r`bright black`e `bright white`y`grey`o`bright black`u "
    "`bright white`s`grey`u`bright black`re `bright white`y`grey`o`bright black`u "
    "`bright white`w`grey`a`bright black`nt `bright white`t`grey`o `bright white`d`grey`el"
    "`bright black`ete `bright white`t`grey`h`bright black`e `bright white`q`grey`ue"
    "`bright black`stion:\n\r   `bright white`";
const char *const CONFIRM_KEYS =
    "`bright black`[`bright white`Y`bright black`]`grey`e`bright black`s `bright white`o`grey`r "
    "`bright black`[`bright white`N`bright black`]`grey`o`bright black`?\n\r`bright white`";

// Two of the four keys must be ignored: "x" in the picker and "q" at the confirmation. "2" picks
// the second question and "y" confirms. The output is compared byte for byte, so an ignored key
// may not echo or redraw anything.
TEST(DeleteQuestionTest, SysopConfirmsAndOnlyTheDeletedByteChanges) {
    BoothSession booth;
    copy_text(door_control.user_name, "Sysop");
    QuestionRecord first = make_question("Keep me", {"a"});
    QuestionRecord second = make_question("Drop me", {"a", "b"});
    // The question has votes, and the caller has voted on it. It must still be listed for
    // deletion, and its counts must survive in the record.
    second.votes[1] = 4;
    second.total_votes = 4;
    current_user.voted[1] = 1;
    write_questions({first, second});
    AnsiModel expected = booth.begin();
    picker_page(expected, DELETE_TITLE_TEXT, {"Keep me", "Drop me"}, 0);
    expected.text(CONFIRM_HEAD).text("Drop me\n\r").text(CONFIRM_KEYS);
    booth.keys({"x", "2", "q", "y"});
    delete_question();
    EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes));
    EXPECT_EQ(booth.session.steps_left(), 0u);
    QuestionRecord want = second;
    want.deleted = 1;
    std::vector<uint8_t> bytes = question_bytes(first);
    std::vector<uint8_t> more = question_bytes(want);
    bytes.insert(bytes.end(), more.begin(), more.end());
    EXPECT_EQ(read_file("JXV30.QST"), bytes);
}

// Another node votes and adds an answer while the sysop reads the confirmation: the delete marks
// the record as it stands in the file then, so those votes are not thrown away.
QuestionRecord other_node_record;
ScriptedSession *confirming_session = nullptr;
bool other_node_wrote = false;
void other_node_votes() {
    // The write happens once only. Repeating it after the delete would put back a record whose
    // deleted byte is 0.
    if (other_node_wrote || confirming_session == nullptr) return;
    // Colour codes split the words of the prompt, so the search runs on the visible text.
    if (visible_text(confirming_session->sent()).find("[Y]es or [N]o?") == std::string::npos)
        return;
    write_questions({other_node_record});
    other_node_wrote = true;
}

TEST(DeleteQuestionTest, VotesStoredByAnotherNodeDuringTheConfirmationAreKept) {
    BoothSession booth;
    copy_text(door_control.user_name, "Sysop");
    QuestionRecord record = make_question("Drop me", {"a", "b"});
    record.allow_own_answers = 1;
    write_questions({record});
    // Starts as the stored record, then gains a third answer and 2 + 0 + 1 = 3 votes. A delete
    // that wrote back the copy read for the picker would restore two answers and no votes.
    other_node_record = record;
    other_node_record.answer_count = 3;
    set_field_text(other_node_record.answers[2], ANSWER_TEXT_SIZE, "c");
    other_node_record.votes[0] = 2;
    other_node_record.votes[2] = 1;
    other_node_record.total_votes = 3;
    confirming_session = &booth.session;
    other_node_wrote = false;
    door_control.supervise_hook = other_node_votes;
    booth.begin();
    booth.keys({"1", "y"});
    delete_question();
    // The hook reaches the session through a pointer to this test's local booth, so it is removed
    // before the booth goes out of scope.
    door_control.supervise_hook = nullptr;
    ASSERT_TRUE(other_node_wrote);
    QuestionRecord want = other_node_record;
    want.deleted = 1;
    EXPECT_EQ(read_file("JXV30.QST"), question_bytes(want));
}

TEST(DeleteQuestionTest, AnsweringNoLeavesTheQuestionListed) {
    BoothSession booth;
    copy_text(door_control.user_name, "Sysop");
    write_questions({make_question("Stay", {"a"})});
    std::vector<uint8_t> before = read_file("JXV30.QST");
    booth.begin();
    booth.keys({"1", "n"});
    delete_question();
    EXPECT_EQ(read_file("JXV30.QST"), before);
}

// Wrong letter case, a trailing blank and an ordinary name are each refused before the picker:
// nothing is sent, and both keys stay unread.
TEST(DeleteQuestionTest, OnlyTheSysopsExactNameMayDelete) {
    for (const char *name : {"sysop", "SYSOP", "Sysop ", "Test Caller"}) {
        BoothSession booth;
        copy_text(door_control.user_name, name);
        write_questions({make_question("Stay", {"a"})});
        std::vector<uint8_t> before = read_file("JXV30.QST");
        booth.begin();
        booth.keys({"1", "y"});
        delete_question();
        EXPECT_EQ(booth.session.take_sent(), "") << name;
        EXPECT_EQ(booth.session.steps_left(), 2u) << name;
        EXPECT_EQ(read_file("JXV30.QST"), before) << name;
    }
}

TEST(DeleteQuestionTest, AfterDeletingTheOnlyQuestionThePickersShowTheirNotices) {
    BoothSession booth;
    copy_text(door_control.user_name, "Sysop");
    write_questions({make_question("Only", {"a"})});
    booth.begin();
    // "1" and "y" delete the question; each "\r" then dismisses one notice, first the voting
    // picker's, then the delete picker's.
    booth.keys({"1", "y", "\r", "\r"});
    delete_question();
    int16_t position = 0;
    // The file still holds the deleted record, yet the picker finds nothing to offer and returns
    // -1.
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), -1);
    delete_question();
    std::string visible = visible_text(booth.session.take_sent());
    size_t voting = visible.find("You have voted on all the questions.");
    size_t deleting = visible.find("There are no questions.");
    EXPECT_NE(voting, std::string::npos);
    EXPECT_NE(deleting, std::string::npos);
    EXPECT_LT(voting, deleting);
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

TEST(DeleteQuestionTest, DeletedSlotIsNotReused) {
    BoothSession booth;
    copy_text(door_control.user_name, "Sysop");
    write_questions({make_question("Old", {"a"})});
    booth.begin();
    // After the delete, the keys give the question text, one answer, an empty line to end the
    // answers, "n" to callers' own answers and "y" to save.
    booth.keys({"1", "y", "New\r", "b\r", "\r", "n", "y"});
    delete_question();
    ASSERT_TRUE(add_entry());
    // The new question is appended as record 1. A user's voted entries go by record number, so
    // reusing slot 0 would make those who voted on "Old" count as having voted on "New".
    EXPECT_EQ(read_file("JXV30.QST").size(), 2u * QUESTION_RECORD_SIZE);
    EXPECT_EQ(stored_question(0).deleted, 1);
    EXPECT_STREQ(stored_question(0).text, "Old");
    EXPECT_STREQ(stored_question(1).text, "New");
    EXPECT_EQ(stored_question(1).deleted, 0);
}

} // namespace
