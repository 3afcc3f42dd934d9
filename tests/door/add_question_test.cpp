// Adding a question: the dialogue's exact screens, cancelling at each step, thirty answers, the
// permission rule, both 700 checks and the append after a torn tail.
#include <gtest/gtest.h>

#include "door/add_question.h"

#include <sys/stat.h>
#include <unistd.h>
#include "door/door_main.h"
#include "session/door_control.h"
#include "session/log.h"
#include "tests/door/booth_session.h"

namespace {

// Take the backquoted colour names away and this reads "Add A Question", the plain text that the
// permission test looks for to tell whether the dialogue was opened.
const char *const QUESTION_HEAD =
    "                                  `bright white`A`grey`d`bright black`d `grey`A "
    "`bright white`Q`grey`ue`bright black`stion\n\r";
const char *const ENTER_QUESTION =
    "                   `bright white`E`grey`n`bright black`ter `bright white`Y`grey`o"
    "`bright black`ur `bright white`Q`grey`ue`bright black`stion (`bright white`b`grey`l"
    "`bright black`ank `bright white`l`grey`i`bright black`ne `bright white`c`grey`an"
    "`bright black`cels)\n\r";
const char *const ENTER_ANSWERS =
    "\n\r`bright white`E`grey`n`bright black`ter `bright white`P`grey`os`bright black`sible "
    "`bright white`A`grey`ns`bright black`wers (`bright white`b`grey`l`bright black`ank "
    "`bright white`l`grey`i`bright black`ne `bright white`w`grey`h`bright black`en "
    "`bright white`d`grey`o`bright black`ne)\n\r";
const char *const OWN_OPTIONS =
    "\n\r`bright white`S`grey`ho`bright black`uld `bright white`v`grey`ot`bright black`ers "
    "`bright white`b`grey`e `bright white`a`grey`b`bright black`le `bright white`t`grey`o "
    "`bright white`a`grey`d`bright black`d `bright white`t`grey`h`bright black`eir "
    "`bright white`o`grey`w`bright black`n `bright white`o`grey`pt`bright black`ions? "
    "(`bright white`Y`bright black`/`grey`n`bright black`) `bright white`";
const char *const SAVE =
    "`bright white`D`grey`o `bright white`y`grey`o`bright black`u `bright white`w`grey`i"
    "`bright black`sh `bright white`t`bright black`o `bright white`s`grey`a`bright black`ve "
    "`bright white`t`grey`h`bright black`is `bright white`n`grey`e`bright black`w "
    "`bright white`q`grey`ue`bright black`stion? (`bright white`Y`bright black`/`grey`n"
    "`bright black`) ";
const char *const LIMIT =
    "`bright white`J`grey`XV`bright black`ote `bright white`i`grey`s `bright white`l`grey`im"
    "`bright black`ited `bright white`t`grey`o `bright white`700 `bright white`q`grey`ue"
    "`bright black`stions`grey`.\n\r";

// The dialogue up to the first answer prompt, with the question typed.
AnsiModel &dialogue_head(AnsiModel &model, const std::string &question) {
    // The title and a rule of 78 marks come before the input ruler. The ruler's opening "   ["
    // takes four columns and the typed question is indented by four spaces, so the question starts
    // right under the first of the 70 marks, one mark for each character the field holds.
    model.clear().text(QUESTION_HEAD).repeat('\xC4', 78).text("\n\r\n\r ").text(ENTER_QUESTION);
    model.text("   [").repeat('\xC4', 70).text("]\n\r    ").raw(question + "\n\r");
    return model;
}

// The number is padded to two places, so 1 gives " 1: " and 30 gives "30: ". Either way the prompt
// is four columns wide and the answer lines up under the ruler. An empty `typed` states the blank
// line that ends the list.
AnsiModel &answer_prompt(AnsiModel &model, int number, const std::string &typed) {
    char label[8];
    snprintf(label, sizeof label, "%2d", number);
    return model.text(std::string("`bright white`") + label + "`bright black`: `grey`")
        .raw(typed + "\n\r");
}

// The text carries the record's index, so a test can tell by "Q1" that record 1 is still in its
// place.
std::vector<QuestionRecord> questions(int count) {
    std::vector<QuestionRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(make_question("Q" + std::to_string(i), {"x"}));
    return records;
}

TEST(AddQuestionTest, SavedQuestionIsAppendedWithEveryFieldAndLogged) {
    BoothSession booth;
    // A fixed clock makes the creation time predictable, which the comparison of the whole record
    // below depends on.
    booth.session.clock.set_now(1700000000);
    door_control.logging_disabled = 0;
    copy_text(door_control.log_file_name, "JXV30.LOG");
    ASSERT_TRUE(log_open());
    // The model is taken after the log is opened, and begin() drops what was sent before it, so
    // the comparison starts at the dialogue's first byte.
    AnsiModel expected = booth.begin();
    dialogue_head(expected, "Best pet?");
    expected.text(ENTER_ANSWERS).text("   [").repeat('\xC4', 30).text("]\n\r");
    answer_prompt(expected, 1, "Cat");
    answer_prompt(expected, 2, "Dog");
    answer_prompt(expected, 3, "");
    expected.text(OWN_OPTIONS).text("`bright white`Y`grey`e`bright black`s\n\r\n\r");
    // The saving question ends with a colour change and no echoed word, whereas the own options
    // question above is answered with "Yes" on the screen.
    expected.text(SAVE).text("`bright white`");
    // Lines end with Enter, but the two yes/no answers are single keys. The blank third answer
    // ends the list, and the mixed "y" and "Y" show that both cases are accepted.
    booth.keys({"Best pet?\r", "Cat\r", "Dog\r", "\r", "y", "Y"});
    add_question();
    // The log is closed before it is read back from disk.
    log_close(0);
    EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes));
    std::vector<uint8_t> log = read_file("JXV30.LOG");
    EXPECT_NE(std::string(log.begin(), log.end()).find("User adding questions: Best pet?\n"),
              std::string::npos);

    QuestionRecord want = make_question("Best pet?", {"Cat", "Dog"});
    want.allow_own_answers = 1;
    set_field_text(want.creator, CREATOR_SIZE, "Test Caller");
    want.created = static_cast<int32_t>(booth.session.clock.now());
    // Comparing the whole file checks every byte of the record, and also that exactly one record
    // was written.
    EXPECT_EQ(read_file("JXV30.QST"), question_bytes(want));
}

TEST(AddQuestionTest, CancellingLeavesTheFileUnchangedWithoutAMessage) {
    struct Case {
        const char *name;
        std::vector<std::string> keys;
    } cases[] = {
        {"empty question", {"\r"}},
        {"empty first answer", {"Q?\r", "\r"}},
        {"no to saving", {"Q?\r", "a\r", "\r", "n", "n"}},
    };
    // Each case stops one stage later: at the question, at the first answer, and at the saving
    // question after one answer and a "n" to own options.
    for (const Case &c : cases) {
        BoothSession booth;
        // Two records are already there, so a stray append, a truncation or a rewrite would all
        // show in the comparison.
        write_questions(questions(2));
        std::vector<uint8_t> before = read_file("JXV30.QST");
        booth.begin();
        booth.keys(c.keys);
        add_question();
        EXPECT_EQ(read_file("JXV30.QST"), before) << c.name;
        // No step may be left over. A dialogue that gave up earlier than the case intends would
        // leave keys unread and still pass the file comparison.
        EXPECT_EQ(booth.session.steps_left(), 0u) << c.name;
        std::string visible = visible_text(booth.session.take_sent());
        EXPECT_EQ(visible.find("Unable"), std::string::npos) << c.name;
        EXPECT_EQ(visible.find("Press [ENTER]"), std::string::npos) << c.name;
    }
}

TEST(AddQuestionTest, NoAnswerWithoutDefaultAndNoEchoOfOtherKeys) {
    BoothSession booth;
    AnsiModel expected = booth.begin();
    dialogue_head(expected, "Q?");
    expected.text(ENTER_ANSWERS).text("   [").repeat('\xC4', 30).text("]\n\r");
    answer_prompt(expected, 1, "a");
    answer_prompt(expected, 2, "");
    expected.text(OWN_OPTIONS)
        .text("`bright white`N`grey`o\n\r\n\r")
        .text(SAVE)
        .text("`bright white`");
    // After the blank line, Enter and "x" are ignored at the own options question until "N"
    // answers it. At the saving question Enter is ignored again until "y". The expected bytes have
    // nothing for the ignored keys, so an echo or a default answer would break the match.
    booth.keys({"Q?\r", "a\r", "\r", "\r", "x", "N", "\r", "y"});
    add_question();
    EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes));
    EXPECT_EQ(stored_question(0).allow_own_answers, 0);
    EXPECT_EQ(stored_question(0).answer_count, 1);
}

TEST(AddQuestionTest, ThirtyAnswersGoStraightToTheOwnOptionsQuestion) {
    BoothSession booth;
    std::vector<std::string> keys = {"Many?\r"};
    AnsiModel expected = booth.begin();
    dialogue_head(expected, "Many?");
    expected.text(ENTER_ANSWERS).text("   [").repeat('\xC4', 30).text("]\n\r");
    // There is no blank line after the thirtieth answer. If a prompt for number 31 appeared, the
    // first "y" would be typed into it and the bytes would differ.
    for (int i = 1; i <= 30; ++i) {
        keys.push_back("A" + std::to_string(i) + "\r");
        answer_prompt(expected, i, "A" + std::to_string(i));
    }
    expected.text(OWN_OPTIONS).text("`bright white`Y`grey`e`bright black`s\n\r\n\r");
    expected.text(SAVE).text("`bright white`");
    keys.push_back("y");
    keys.push_back("y");
    booth.keys(keys);
    add_question();
    EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes));
    QuestionRecord stored = stored_question(0);
    EXPECT_EQ(stored.answer_count, 30);
    EXPECT_STREQ(stored.answers[29], "A30");
}

TEST(AddQuestionTest, InputIsCutToTheFieldWidths) {
    BoothSession booth;
    booth.begin();
    // The 80 letters are cut to 70 and the 40 to 30. The surplus is dropped rather than carried on
    // into the next prompt, since the first answer holds nothing but its own letters.
    booth.keys({std::string(80, 'q') + "\r", std::string(40, 'a') + "\r", "\r", "n", "y"});
    add_question();
    QuestionRecord stored = stored_question(0);
    EXPECT_EQ(std::string(stored.text), std::string(70, 'q'));
    EXPECT_EQ(std::string(stored.answers[0]), std::string(30, 'a'));
}

TEST(AddQuestionTest, SixHundredNinetyNineThenSevenHundred) {
    BoothSession booth;
    // With 699 records there is room for one more, which becomes record 699 and brings the file to
    // 700.
    write_questions(questions(699));
    booth.begin();
    booth.keys({"Last?\r", "a\r", "\r", "n", "y"});
    ASSERT_TRUE(add_entry());
    EXPECT_EQ(read_file("JXV30.QST").size(), 700u * QUESTION_RECORD_SIZE);
    EXPECT_STREQ(stored_question(699).text, "Last?");

    // The second entry meets the full file. This begin() also drops the screens of the first
    // entry, so the model states the refusal alone.
    AnsiModel expected = booth.begin();
    expected.clear().text("\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\t").text(LIMIT);
    expected.raw(std::string(33, ' '));
    expected.text("`bright white`T`grey`e`bright black`ll `bright white`t`grey`h`bright black`e "
                  "`bright white`S`grey`ys`bright black`op`grey`!\n\r");
    expected.text("\n\r\n\r").raw(std::string(28, ' ')).pause();
    booth.keys({"\r"});
    ASSERT_TRUE(add_entry());
    std::string sent = booth.session.take_sent();
    EXPECT_EQ(printable(sent), printable(expected.bytes));
    EXPECT_NE(visible_text(sent).find("JXVote is limited to 700 questions.\n\r" +
                                      std::string(33, ' ') + "Tell the Sysop!\n\r"),
              std::string::npos);
    EXPECT_EQ(read_file("JXV30.QST").size(), 700u * QUESTION_RECORD_SIZE);
}

TEST(AddQuestionTest, DeletedQuestionsStillCountTowardsTheLimit) {
    BoothSession booth;
    std::vector<QuestionRecord> records = questions(700);
    // The indexes 0, 3, up to 699 mark 234 records as deleted. A count that skipped them would
    // find 466 and let the caller in.
    for (int i = 0; i < 700; i += 3)
        records[static_cast<size_t>(i)].deleted = 1;
    write_questions(records);
    booth.begin();
    booth.keys({"\r"});
    ASSERT_TRUE(add_entry());
    EXPECT_NE(visible_text(booth.session.take_sent()).find("Tell the Sysop!"), std::string::npos);
    EXPECT_EQ(read_file("JXV30.QST").size(), 700u * QUESTION_RECORD_SIZE);
}

TEST(AddQuestionTest, FileFilledByAnotherNodeWhileTypingShowsTheSysOpNotice) {
    BoothSession booth;
    write_questions(questions(699));
    booth.begin();
    booth.keys({"Late?\r", "a\r", "\r", "n"});
    // The script pauses before the confirming key, which gives the hook time to run while the
    // saving question is on the screen.
    booth.session.script({pause_for(10)});
    booth.keys({"y", "\r"});
    // Another node adds the 700th question before this caller confirms.
    static ScriptedSession *watched;
    // The hook's lambda captures nothing, so it reaches the session through a static pointer.
    watched = &booth.session;
    // The hook waits for the saving question, because a file filled any sooner could be refused by
    // the check on entry. Once it has written 700 records the size no longer matches, so it does
    // not write again.
    door_control.supervise_hook = [] {
        if (visible_text(watched->sent()).find("save this new question?") != std::string::npos &&
            read_file("JXV30.QST").size() == 699u * QUESTION_RECORD_SIZE)
            write_questions(questions(700));
    };
    ASSERT_TRUE(add_entry());
    // The hook is removed before the test ends, since it uses a pointer to a session that is
    // destroyed with `booth`.
    door_control.supervise_hook = nullptr;
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_NE(
        visible.find("\t\t\tJXVote is limited to 700 questions.\n\rTell the SysOp.\n\r\n\r\n\r" +
                     std::string(27, ' ') + "Press [ENTER] to continue"),
        std::string::npos)
        << printable(visible);
    EXPECT_EQ(read_file("JXV30.QST").size(), 700u * QUESTION_RECORD_SIZE);
    // The last record must still be the other node's "Q699", so the late question neither extended
    // the file nor replaced a record.
    EXPECT_STRNE(stored_question(699).text, "Late?");
}

TEST(AddQuestionTest, AppendAfterATornTailLandsOnTheRecordBoundary) {
    BoothSession booth;
    write_questions(questions(2));
    std::vector<uint8_t> bytes = read_file("JXV30.QST");
    // These 300 bytes are less than a record. The new question has to start at record 2 and cover
    // them, giving exactly three records; writing at the file's end would leave 300 bytes too
    // many.
    bytes.insert(bytes.end(), 300, 0x55);
    write_file("JXV30.QST", bytes);
    booth.begin();
    booth.keys({"New?\r", "a\r", "\r", "n", "y"});
    ASSERT_TRUE(add_entry());
    EXPECT_EQ(read_file("JXV30.QST").size(), 3u * QUESTION_RECORD_SIZE);
    EXPECT_STREQ(stored_question(2).text, "New?");
    EXPECT_STREQ(stored_question(1).text, "Q1");
}

TEST(AddQuestionTest, PermissionFollowsAllowAddAndTheSysopsExactName) {
    struct Case {
        uint8_t allow_add;
        const char *caller;
        bool may_add;
    } cases[] = {
        {1, "Test Caller", true}, {0, "Test Caller", false}, {0, "Sysop", true},
        {0, "sysop", false},      {1, "Sysop", true},
    };
    for (const Case &c : cases) {
        BoothSession booth;
        // The setting is changed after `booth` is built, because the constructor puts the door
        // settings back to their defaults.
        door_settings.allow_add = c.allow_add;
        copy_text(door_control.user_name, c.caller);
        booth.begin();
        booth.keys({"Mine?\r", "a\r", "\r", "n", "y"});
        // A refused caller also gets true here, so the screen and the file size tell the cases
        // apart, not the return value.
        ASSERT_TRUE(add_entry());
        std::string visible = visible_text(booth.session.take_sent());
        EXPECT_EQ(visible.find("Add A Question") != std::string::npos, c.may_add) << c.caller;
        // The count check creates the question file in every case.
        EXPECT_EQ(read_file("JXV30.QST").size(), c.may_add ? QUESTION_RECORD_SIZE : 0u) << c.caller;
        EXPECT_EQ(access("JXV30.QST", F_OK), 0);
    }
}

TEST(AddQuestionTest, UnopenableQuestionFileEndsTheEntryWithTheMessage) {
    BoothSession booth;
    mkdir("JXV30.QST", 0755); // a directory cannot be opened for writing
    booth.begin();
    booth.keys({"\r"});
    // False is kept for a file that cannot be opened, unlike the refusals for the limit or for
    // permission, which return true.
    EXPECT_FALSE(add_entry());
    EXPECT_EQ(visible_text(booth.session.take_sent()),
              "Unable to access the question file.\n\rPress [ENTER] to continue");
    rmdir("JXV30.QST");
}

} // namespace
