// Voting: the question screen, valid and invalid answer numbers, own answers, the re-read that
// keeps other nodes' votes, the 30-answer limit raced by another node, and both files updated.
#include <gtest/gtest.h>

#include "door/door_main.h"
#include "door/vote.h"

#include <unistd.h>
#include "session/door_control.h"
#include "tests/door/booth_session.h"

namespace {

const char *const ENTER_ANSWER =
    "\n\r`bright white`E`grey`n`bright black`ter `bright white`a"
    "`grey`ns`bright black`wer `bright white`n`grey`u`bright black`mber, ";
// This piece goes between the other two only when an own answer is offered; the whole prompt then
// reads "Enter answer number, [A] to add your own response, [Q] to quit: " once the colour
// descriptions are taken out.
const char *const ADD_OWN = "`bright black`[`bright white`A`bright black`] `bright white`t`grey`o "
                            "`bright white`a`grey`d`bright black`d `bright white`y`grey`o"
                            "`bright black`ur `bright white`o`grey`w`bright black`n "
                            "`bright white`r`grey`es`bright black`ponse, ";
const char *const QUIT_PROMPT = "`bright black`[`bright white`Q`bright black`]`bright white` t"
                                "`gery`o `bright white`q`grey`u`bright black`it: `bright white`";

// Adds the bytes of one freshly drawn question screen to the model and returns the model, so calls
// can be chained. `own` is handed in rather than taken from record.allow_own_answers, because a
// question with 30 answers may have that flag set and still not offer the choice.
AnsiModel &question_screen(AnsiModel &model, const QuestionRecord &record, bool own) {
    model.clear().text(std::string("`bright black`Que`grey`sti`bright white`on`bright black`: "
                                   "`bright white`") +
                       record.text + "\n\r\n\r");
    // The numbers on the screen start at 1 while the arrays start at 0: the answer shown as "3."
    // is answers[2], and a vote for it is counted in votes[2].
    for (int i = 0; i < record.answer_count; ++i)
        model.text("`bright white`" + std::to_string(i + 1) + "`grey`. `bright black`" +
                   record.answers[i] + "\n\r");
    model.text(ENTER_ANSWER);
    if (own) model.text(ADD_OWN);
    return model.text(QUIT_PROMPT);
}

// The notice reads "ThaT iS NoT a vAliD Answer." with the colour changing inside the words, so
// each colour change is a step of its own here. It ends by clearing the screen after the pause,
// and the question screen that follows clears once more; both clears belong to the expected bytes.
AnsiModel &invalid_notice(AnsiModel &model) {
    model.clear().text("\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\t");
    model.colour(15).text("T").colour(7).text("h").colour(8).text("aT").colour(15).text(" i");
    model.colour(7).text("S").colour(15).text(" N").colour(7).text("o").colour(8).text("T");
    model.colour(7).text(" a").colour(15).text(" v").colour(7).text("Al").colour(8).text("iD");
    model.colour(15).text(" A").colour(7).text("ns").colour(8).text("wer.\n\r");
    return model.text("\n\r\n\r").raw(std::string(25, ' ')).pause().clear();
}

// Texts are numbered from 1, so "Answer 3" is the one a caller picks by typing 3.
std::vector<std::string> answer_texts(int count) {
    std::vector<std::string> answers;
    for (int i = 1; i <= count; ++i)
        answers.push_back("Answer " + std::to_string(i));
    return answers;
}

// Follows one vote from the picker to both files. The keys are: question 1, answer 2, Enter to
// leave the results, and Enter again after the message that no question is left. The screens up to
// the answer's echo are compared byte for byte, the later ones only by their visible text.
TEST(VoteTest, AVoteIsStoredInBothFilesAndTheResultsFollow) {
    BoothSession booth;
    QuestionRecord record = make_question("Best pet?", {"Cat", "Dog"});
    write_questions({record});
    AnsiModel expected = booth.begin();
    picker_page(expected, VOTE_TITLE_TEXT, {"Best pet?"}, 0);
    question_screen(expected, record, false);
    expected.raw("2\n\r").text("\n\r");
    booth.keys({"1", "2\r", "\r", "\r"});
    vote_on_question();
    std::string sent = booth.session.take_sent();
    ASSERT_GE(sent.size(), expected.bytes.size());
    // Only the front part is compared, as the results and the closing message come after it in the
    // same output.
    EXPECT_EQ(printable(sent.substr(0, expected.bytes.size())), printable(expected.bytes));
    std::string visible = visible_text(sent);
    EXPECT_NE(visible.find("Dog                             1      100%"), std::string::npos);
    EXPECT_NE(visible.find("You have voted on all the questions."), std::string::npos);

    QuestionRecord stored = stored_question(0);
    // The typed 2 must land in votes[1]; a slip by one in turning the number into an index would
    // show up in votes[0].
    EXPECT_EQ(stored.votes[0], 0);
    EXPECT_EQ(stored.votes[1], 1);
    EXPECT_EQ(stored.total_votes, 1);
    // The user's mark is 1 although answer 2 was chosen: it tells that this caller has voted on
    // the question, not for which answer.
    EXPECT_EQ(stored_user(user_index).voted[0], 1);
    EXPECT_EQ(door_settings.votes_this_session, 1);
    // No key may be left over; a remaining one would mean that the door asked for less than the
    // script foresaw.
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

// The question has three answers and offers no own one. "0", "-1", "4" and "31" lie outside 1 to
// 3, "?", "x" and the empty line count as 0 because they hold no number, and "A" has no meaning on
// this screen. All must lead to the same notice and then to the same question again.
TEST(VoteTest, InvalidAnswersShowTheNoticeAndAskAgain) {
    for (const char *input : {"0", "-1", "31", "4", "?", "A", "", "x"}) {
        BoothSession booth;
        QuestionRecord record = make_question("Q", answer_texts(3));
        write_questions({record});
        AnsiModel expected = booth.begin();
        picker_page(expected, VOTE_TITLE_TEXT, {"Q"}, 0);
        question_screen(expected, record, false);
        expected.raw(std::string(input) + "\n\r").text("\n\r");
        invalid_notice(expected);
        question_screen(expected, record, false);
        expected.raw("q\n\r").text("\n\r");
        // The keys pick the question, give the bad input, leave the notice's pause and quit from
        // the second showing. For the empty input the second entry is a bare Enter.
        booth.keys({"1", std::string(input) + "\r", "\r", "q\r"});
        vote_on_question();
        EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes)) << input;
        // Comparing the whole file also catches a changed count or text that a look at the votes
        // alone would miss.
        EXPECT_EQ(read_file("JXV30.QST"), question_bytes(record)) << input;
        EXPECT_EQ(door_settings.votes_this_session, 0);
    }
}

// After a vote the picker comes back on the caller's page; when that page has emptied it is
// pulled back onto the last one.
TEST(VoteTest, PickerComesBackOnTheSamePageOrTheLastOne) {
    struct Case {
        int questions;
        const char *page_after; // the page shown after the vote and its results
        const char *first_row;  // its first row
    } cases[] = {
        {19, "[Page 2]", "1. Question 18\n\r"},
        {18, "[Page 1]", "1. Question 0\n\r"},
    };
    // A page holds 17 questions, so page 2 starts at index 17. With 19 questions it lists 17 and
    // 18; the vote takes 17 off the list and 18 moves up to its first row. With 18 questions it
    // lists 17 alone, so the vote empties it and the picker has to show page 1, from Question 0.
    for (const Case &c : cases) {
        BoothSession booth;
        std::vector<QuestionRecord> records;
        for (int i = 0; i < c.questions; ++i)
            records.push_back(make_question("Question " + std::to_string(i), {"a", "b"}));
        write_questions(records);
        booth.begin();
        // Page 2, its first question (number 17), answer 1, the results' pause, then quit.
        booth.keys({"n", "1", "1\r", "\r", "q"});
        vote_on_question();
        EXPECT_EQ(booth.session.steps_left(), 0u) << c.questions;
        EXPECT_EQ(stored_question(17).votes[0], 1) << c.questions;
        std::string visible = visible_text(booth.session.take_sent());
        // Both page marks may already have been sent before the vote, on the way to page 2, so
        // only the output from the last pause onwards says where the picker came back. The check
        // for npos has to come first, since substr would throw on it.
        size_t results = visible.rfind("Press [ENTER] to continue");
        ASSERT_NE(results, std::string::npos);
        std::string after = visible.substr(results);
        EXPECT_NE(after.find(c.first_row), std::string::npos) << c.questions << printable(after);
        EXPECT_NE(after.find(c.page_after), std::string::npos) << c.questions << printable(after);
    }
}

// Reading stops at the first character that can't belong to the number, so "3x" is 3, while "x3"
// has no digits at its start and gives 0. As answers are numbered from 1, 0 can stand for "no
// number". The function does no range check: -1 and 12 come back as they are, and the voting code
// has to turn them down.
TEST(VoteTest, NumbersAreReadWithLeadingBlanksSignsAndTrailingLetters) {
    struct Case {
        const char *text;
        int value;
    } cases[] = {{"3", 3},  {" 3", 3}, {"3x", 3}, {"+2", 2},  {"-1", -1},
                 {"x3", 0}, {"", 0},   {"  ", 0}, {"12", 12}, {"0", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(parse_answer_number(c.text), c.value) << c.text;
}

// The same reading rule as seen from the voting screen: both inputs must be stored as a vote for
// answer 3, which is votes[2], and not end in the notice.
TEST(VoteTest, BlankThenThreeAndThreeThenLetterBothChooseAnswerThree) {
    for (const char *input : {" 3", "3x"}) {
        BoothSession booth;
        write_questions({make_question("Q", answer_texts(4))});
        booth.begin();
        booth.keys({"1", std::string(input) + "\r", "\r", "\r"});
        vote_on_question();
        QuestionRecord stored = stored_question(0);
        EXPECT_EQ(stored.votes[2], 1) << input;
        EXPECT_EQ(stored.total_votes, 1) << input;
    }
}

// Quitting from the question screen ends vote_on_question as a whole. The script holds no key for
// a picker that would come back, although both questions are still open to this caller.
TEST(VoteTest, LowerCaseQLeavesForTheMenu) {
    BoothSession booth;
    write_questions({make_question("Q", answer_texts(2)), make_question("R", answer_texts(2))});
    booth.begin();
    booth.keys({"1", "q\r"});
    vote_on_question();
    EXPECT_EQ(booth.session.steps_left(), 0u);
    EXPECT_EQ(stored_question(0).total_votes, 0);
}

// An own answer does two things in one store: the record grows from two answers to three, and the
// new one gets the caller's vote. So "Maybe" is answers[2], votes[2] is 1 and the total is 1, with
// no second choice asked for.
TEST(VoteTest, OwnAnswerIsAppendedAndCountsAsTheVote) {
    BoothSession booth;
    QuestionRecord record = make_question("Q", {"Yes", "No"});
    record.allow_own_answers = 1;
    write_questions({record});
    AnsiModel expected = booth.begin();
    picker_page(expected, VOTE_TITLE_TEXT, {"Q"}, 0);
    question_screen(expected, record, true);
    expected.raw("a\n\r").text("\n\r");
    expected.text("`bright white`P`grey`le`bright black`ase `bright white`e`grey`n"
                  "`bright black`ter `bright white`y`grey`o`bright black`ur `bright white`n"
                  "`grey`e`bright black`w `bright white`a`grey`ns`bright black`wer:\n\r");
    // The frame is "[", 30 line characters and "]". The blank after the line end moves the cursor
    // one column in, so the typed text stands right under the first line character.
    expected.text("`bright black`[").repeat('\xC4', 30).text("]\n\r ").raw("Maybe\n\r");
    booth.keys({"1", "a\r", "Maybe\r", "\r", "\r"});
    vote_on_question();
    std::string sent = booth.session.take_sent();
    ASSERT_GE(sent.size(), expected.bytes.size());
    EXPECT_EQ(printable(sent.substr(0, expected.bytes.size())), printable(expected.bytes));
    QuestionRecord stored = stored_question(0);
    EXPECT_EQ(stored.answer_count, 3);
    EXPECT_STREQ(stored.answers[2], "Maybe");
    EXPECT_EQ(stored.votes[2], 1);
    EXPECT_EQ(stored.total_votes, 1);
    EXPECT_EQ(stored_user(user_index).voted[0], 1);
}

// The keys are: the question, a capital A (which works like the small one), an empty text, Enter
// for the notice's pause, and q when the question is asked again. An empty text must not use up an
// answer slot, so the file has to stay as it was.
TEST(VoteTest, EmptyOwnAnswerIsInvalid) {
    BoothSession booth;
    QuestionRecord record = make_question("Q", {"Yes"});
    record.allow_own_answers = 1;
    write_questions({record});
    booth.begin();
    booth.keys({"1", "A\r", "\r", "\r", "q\r"});
    vote_on_question();
    EXPECT_NE(visible_text(booth.session.take_sent()).find("ThaT iS NoT a vAliD Answer."),
              std::string::npos);
    EXPECT_EQ(read_file("JXV30.QST"), question_bytes(record));
}

// With all 30 slots taken the flag for own answers no longer counts: the prompt leaves out the [A]
// part and typing "a" brings the notice. The last answer can still be voted for, and the typed 30
// is counted in votes[29].
TEST(VoteTest, ThirtyAnswersNeverOfferAnOwnAnswer) {
    BoothSession booth;
    QuestionRecord record = make_question("Q", answer_texts(30));
    record.allow_own_answers = 1;
    write_questions({record});
    AnsiModel expected = booth.begin();
    picker_page(expected, VOTE_TITLE_TEXT, {"Q"}, 0);
    question_screen(expected, record, false);
    expected.raw("a\n\r").text("\n\r");
    invalid_notice(expected);
    question_screen(expected, record, false);
    expected.raw("30\n\r").text("\n\r");
    booth.keys({"1", "a\r", "\r", "30\r", "\r", "\r"});
    vote_on_question();
    std::string sent = booth.session.take_sent();
    ASSERT_GE(sent.size(), expected.bytes.size());
    EXPECT_EQ(printable(sent.substr(0, expected.bytes.size())), printable(expected.bytes));
    EXPECT_EQ(stored_question(0).votes[29], 1);
}

// Another node writing the question record while this caller is on the question screen: the
// supervision hook writes `other_node_record` once the caller has been shown `trigger`.
ScriptedSession *watched_session = nullptr;
const char *trigger = nullptr;
QuestionRecord other_node_record;
// Keeps the write to one time. The trigger text stays in the output once it has been sent, so
// without this flag a later call of the hook would write the record again, over the vote the door
// has just stored.
bool other_node_wrote = false;
void other_node_writes() {
    if (other_node_wrote || watched_session == nullptr) return;
    // The search runs over the visible text because the prompts change colour inside their words,
    // so the trigger does not appear in one piece among the bytes sent.
    if (visible_text(watched_session->sent()).find(trigger) == std::string::npos) return;
    write_file("JXV30.QST", question_bytes(other_node_record));
    other_node_wrote = true;
}

// Sets up the other node's write for one test. The flag has to be cleared each time, or a write
// made in an earlier test would keep the hook from acting in this one.
void watch(BoothSession &booth, const char *text, const QuestionRecord &record) {
    watched_session = &booth.session;
    trigger = text;
    other_node_record = record;
    other_node_wrote = false;
    door_control.supervise_hook = other_node_writes;
}

// The other node adds a third answer and two votes while this caller is choosing. The vote must go
// into the record as it is then in the file: votes 1, 0, 1 become 1, 1, 1 and the total goes from
// 2 to 3. Storing the copy read for the question screen would lose the new answer and both votes.
TEST(VoteTest, ReReadKeepsWhatAnotherNodeStoredMeanwhile) {
    BoothSession booth;
    QuestionRecord record = make_question("Q", {"Yes", "No"});
    record.allow_own_answers = 1;
    write_questions({record});
    QuestionRecord other = record;
    other.answer_count = 3;
    set_field_text(other.answers[2], ANSWER_TEXT_SIZE, "Other");
    other.votes[0] = 1;
    other.votes[2] = 1;
    other.total_votes = 2;
    // The trigger is the end of the prompt, so the write falls after the door has read the record
    // for the screen and before it stores the vote.
    watch(booth, "[Q] to quit: ", other);
    booth.begin();
    booth.keys({"1", "2\r", "\r", "\r"});
    vote_on_question();
    ASSERT_TRUE(other_node_wrote);
    QuestionRecord stored = stored_question(0);
    EXPECT_EQ(stored.answer_count, 3);
    EXPECT_STREQ(stored.answers[2], "Other");
    EXPECT_EQ(stored.votes[0], 1);
    EXPECT_EQ(stored.votes[1], 1);
    EXPECT_EQ(stored.votes[2], 1);
    EXPECT_EQ(stored.total_votes, 3);
    // The results shown are those of the stored record.
    EXPECT_NE(
        visible_text(booth.session.sent()).find("Other                           1       33%"),
        std::string::npos);
}

// The question has 29 answers when it is shown, so an own answer is offered. The other node fills
// the last slot while the text is being typed, and the limit has to be checked again on the record
// read for the store; an answer added then would be the 31st.
TEST(VoteTest, OwnAnswerRacedToTheThirtiethSlotIsRefused) {
    BoothSession booth;
    QuestionRecord record = make_question("Q", answer_texts(29));
    record.allow_own_answers = 1;
    write_questions({record});
    QuestionRecord other = make_question("Q", answer_texts(30));
    other.allow_own_answers = 1;
    other.votes[29] = 1;
    other.total_votes = 1;
    watch(booth, "Please enter your new answer:", other);
    AnsiModel expected = booth.begin();
    booth.keys({"1", "a\r", "Mine\r", "\r"});
    vote_on_question();
    ASSERT_TRUE(other_node_wrote);
    std::string sent = booth.session.take_sent();
    AnsiModel sorry;
    sorry.current = 8; // the answer frame and the echo are bright black
    sorry.raw("Mine\n\r");
    // Colour and text in turn, spelling "Sorry, this question already has the maximum number of
    // answers."
    const std::pair<int, const char *> pieces[] = {
        {15, "S"},   {7, "o"},   {8, "rry"}, {7, ","},     {15, "t"},  {7, "h"},
        {8, "is"},   {15, " q"}, {7, "ue"},  {8, "stion"}, {15, " a"}, {7, "lr"},
        {8, "eady"}, {15, " h"}, {7, "a"},   {8, "s"},     {15, " t"}, {7, "h"},
        {8, "e"},    {15, " m"}, {7, "ax"},  {8, "imum"},  {15, " n"}, {7, "u"},
        {8, "mber"}, {15, " o"}, {7, "f"},   {15, " a"},   {7, "ns"},  {8, "wers.\n\r"}};
    for (const auto &piece : pieces)
        sorry.colour(piece.first).text(piece.second);
    sorry.pause();
    ASSERT_GE(sent.size(), sorry.bytes.size());
    // The end of the output is compared here, so the refusal and its pause must be the last things
    // sent: neither results nor a new picker may follow.
    EXPECT_EQ(printable(sent.substr(sent.size() - sorry.bytes.size())), printable(sorry.bytes));
    EXPECT_EQ(read_file("JXV30.QST"), question_bytes(other)); // no vote stored for this caller
    // The mark is checked both in memory and in the user file, since one set in either place would
    // count the question as voted on.
    EXPECT_EQ(current_user.voted[0], 0);
    EXPECT_EQ(stored_user(user_index).voted[0], 0);
    EXPECT_EQ(door_settings.votes_this_session, 0);
    EXPECT_EQ(booth.session.steps_left(), 0u);
    door_control.supervise_hook = nullptr;
}

TEST(VoteTest, QuestionFileGoneBeforeTheStoreReportsIt) {
    BoothSession booth;
    QuestionRecord record = make_question("Q", {"Yes", "No"});
    write_questions({record});
    booth.begin();
    booth.keys({"1", "1"});
    // The answer's digit and its Enter are split by a pause, which gives the hook time to see the
    // echoed "1" and remove the file before the choice is completed.
    booth.session.script({pause_for(10)});
    booth.keys({"\r", "\r"});
    // The sysop's reset on another node removes the file while the caller chooses.
    watched_session = &booth.session;
    door_control.supervise_hook = [] {
        // The echoed prompt stays in the output, so later calls try to remove the file again; with
        // the file gone, unlink just fails and changes nothing.
        if (visible_text(watched_session->sent()).find("[Q] to quit: 1") != std::string::npos)
            unlink("JXV30.QST");
    };
    vote_on_question();
    door_control.supervise_hook = nullptr;
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_NE(
        visible.find("1\n\r\n\rUnable to access the question file.\n\rPress [ENTER] to continue"),
        std::string::npos)
        << printable(visible);
    // The caller must not be marked as having voted when the vote itself could not be stored.
    EXPECT_EQ(current_user.voted[0], 0);
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

} // namespace
