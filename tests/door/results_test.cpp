// The results screen: whole percentages rounded down, bars of percentage x 31 / 100 (never more
// than 31, even for a damaged record), CP437 or ASCII characters, the ctime line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "door/door_main.h"
#include "door/results.h"
#include "tests/door/booth_session.h"

namespace {

// Checks the results screen at three levels: the arithmetic and date helpers on their own,
// show_results on records built in memory, and view_results, which alternates between the picker
// and the results over a written question file. The screens end in a pause, so an Enter must be
// queued before show_results is called, and view_results also needs the picker's keys. Tests that
// expect an exact date set the time zone first. Damaged records are included, since counts read
// from a file need not agree with each other.
TEST(ResultsTest, PercentagesAndBars) {
    struct Case {
        unsigned votes, total, percentage, bar;
    } cases[] = {
        {1, 3, 33, 10},
        {2, 3, 66, 20},
        {1, 7, 14, 4},
        {700, 1000, 70, 21},
        {5, 5, 100, 31},
        {0, 5, 0, 0},
        {65535, 65535, 100, 31},
        {9, 3, 100, 31}, // damaged: more votes for one answer than in all
        {3, 0, 0, 0},    // damaged: no total
    };
    for (const Case &c : cases) {
        unsigned p = result_percentage(c.votes, c.total);
        EXPECT_EQ(p, c.percentage) << c.votes << "/" << c.total;
        EXPECT_EQ(bar_length(p), c.bar) << c.votes << "/" << c.total;
    }
}

TEST(ResultsTest, CtimeFormWithTwoColumnDay) {
    // The text is in local time, so the zone is fixed to get the same result on every machine;
    // tzset() makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(ctime_text(1700000000), "Tue Nov 14 22:13:20 2023\n");
    // A one-digit day is padded with a blank, which keeps the line's length constant.
    EXPECT_EQ(ctime_text(1699142400), "Sun Nov  5 00:00:00 2023\n");
    // One more than the largest signed 32-bit value, so the time has to be passed in a wider type.
    EXPECT_EQ(ctime_text(2147483648LL), "Tue Jan 19 03:14:08 2038\n");
}

// `created` is stored signed; from 2038 on it turns negative and still means the later date.
TEST(ResultsTest, CreationLineAfter2038ShowsTheLaterDate) {
    setenv("TZ", "UTC", 1);
    tzset();
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    QuestionRecord record = make_question("Q", {"a"});
    record.votes[0] = 1;
    record.total_votes = 1;
    // Stored as -2147483648; read as unsigned it is 2147483648 seconds, the date expected below.
    record.created = static_cast<int32_t>(0x80000000u);
    booth.session.take_sent();
    booth.keys({"\r"});
    show_results(record);
    // The first newline belongs to the ctime text itself and the second to the screen line. ASCII
    // mode puts no colour codes in between, so the line can be searched for in one piece.
    EXPECT_NE(booth.session.take_sent().find("[=- Ann Lee -=] on Tue Jan 19 03:14:08 2038\n\n\r"),
              std::string::npos);
}

// The full screen for three answers with one vote each.
TEST(ResultsTest, ThreeEqualAnswersShowThirtyThreePercentAndBarsOfTen) {
    setenv("TZ", "UTC", 1);
    tzset();
    BoothSession booth;
    QuestionRecord record = make_question("Best pet?", {"Cat", "Dog", "Fish"});
    record.votes[0] = record.votes[1] = record.votes[2] = 1;
    // The total is a stored field of its own and must be set along with the votes: percentages are
    // taken from it, and a total of 0 would bring up the notice instead of the table. Here 1 of 3
    // gives 33, and 33 x 31 / 100 = 10.23 gives a bar of 10.
    record.total_votes = 3;
    AnsiModel expected = booth.begin();
    expected.clear();
    expected.text("`bright black`[`grey`=`bright white`- `bright black`Best pet? `bright white`-"
                  "`grey`=`bright black`]\n\r");
    expected.text("`bright white`Q`grey`ue`bright black`stion `bright white`c`grey`re"
                  "`bright black`ated `grey`b`bright black`y `bright black`[`grey`=`bright white`- "
                  "Ann Lee -`grey`=`bright black`] `grey`o`bright black`n `bright white`"
                  "Tue Nov 14 22:13:20 2023\n\n\r");
    // "Response" and its padding take 32 columns, "Votes" with its gap 7 and "Percent" with its
    // gap 9, so "Graph" begins at offset 48.
    expected.text("`bright white`R`grey`es`bright black`ponse                        "
                  "`bright white`V`grey`o`bright black`tes  `bright white`P`grey`er"
                  "`bright black`cent  `bright white`G`grey`r`bright black`aph\n\r");
    // 0xC4 is the horizontal line in CP437, and 0xDC, used for the bars below, is the lower half
    // block.
    expected.repeat('\xC4', 78).text("\n\r");
    for (const char *answer : {"Cat", "Dog", "Fish"}) {
        // Answers are padded to 30 columns, the longest text a stored answer can hold with its
        // terminator. The row then adds 2 + 6 + 5 + 5 columns and reaches offset 48, where the bar
        // starts.
        std::string padded = std::string(answer) + std::string(30 - strlen(answer), ' ');
        expected.text("`bright black`" + padded +
                      "  `bright white`1     `grey`  33%     `bright black`");
        expected.repeat('\xDC', 10).text("\n\r");
    }
    expected.repeat('\xC4', 78).text("\n\r\n\r").pause();
    booth.keys({"\r"});
    show_results(record);
    std::string sent = booth.session.take_sent();
    EXPECT_EQ(printable(sent), printable(expected.bytes));
    // The bar starts in column 49, under "Graph".
    std::string visible = visible_text(sent);
    size_t heading = visible.find("Response");
    size_t row = visible.find("Cat");
    ASSERT_NE(heading, std::string::npos);
    // Offsets count from 0, so 48 is column 49. Heading and bar are measured separately, each from
    // the start of its own line, so a change to one width alone is caught.
    EXPECT_EQ(visible.find("Graph", heading) - heading, 48u);
    EXPECT_EQ(visible.find('\xDC', row) - row, 48u);
}

TEST(ResultsTest, OneAnswerWithAllVotesAndAsciiCharacters) {
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    QuestionRecord record = make_question("Q", {"Yes", "No"});
    record.votes[0] = 4;
    record.total_votes = 4;
    booth.session.take_sent();
    booth.keys({"\r"});
    show_results(record);
    std::string sent = booth.session.take_sent();
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_NE(sent.find("aph\n\r" + std::string(78, '-') + "\n\r"), std::string::npos);
    // 4 of 4 votes give the full bar of 31. The percentage is right-aligned, so "100%" and "0%"
    // end in the same column and the bars stay lined up.
    EXPECT_NE(sent.find("Yes" + std::string(27, ' ') + "  4      100%     " + std::string(31, '=') +
                        "\n\r"),
              std::string::npos)
        << printable(sent);
    // At 0% the line ends right after the padding, without a single bar character.
    EXPECT_NE(sent.find("No" + std::string(28, ' ') + "  0        0%     \n\r"), std::string::npos)
        << printable(sent);
}

TEST(ResultsTest, AvatarCallerGetsRepeatCodesOfTheCp437Characters) {
    BoothSession booth(ScriptedSession::Mode::remote_avatar);
    QuestionRecord record = make_question("Q", {"Yes", "No"});
    record.votes[0] = 2;
    record.votes[1] = 1;
    record.total_votes = 3;
    booth.session.take_sent();
    booth.keys({"\r"});
    show_results(record);
    std::string sent = booth.session.take_sent();
    // AVATAR's repeat code is 0x19, the character and a count byte: 0x4E is 78.
    EXPECT_NE(sent.find("\x19\xC4\x4E"), std::string::npos) << printable(sent); // rule of 78
    // 2 of 3 votes are 66%, and 66 x 31 / 100 = 20.46 gives 20, or 0x14.
    EXPECT_NE(sent.find("\x19\xDC\x14"), std::string::npos) << printable(sent); // bar of 20
    // The 0x0A here is the count 10 for the 33% bar, not a line feed.
    EXPECT_NE(sent.find("\x19\xDC\x0A"), std::string::npos) << printable(sent); // bar of 10
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

TEST(ResultsTest, DamagedRecordNeverDrawsPastItsColumns) {
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    QuestionRecord record = make_question("Q", {"a"});
    record.answer_count = 500; // clamped to 30 rows
    record.votes[0] = 60000;   // more than the total
    record.total_votes = 10;
    // Fills all 31 bytes of the stored field and leaves only the additional byte in memory as
    // terminator, so the text is one character longer than its column.
    memset(record.answers[1], 'Z', sizeof record.answers[1] - 1); // no terminator in its field
    booth.session.take_sent();
    booth.keys({"\r"});
    show_results(record);
    std::string sent = booth.session.take_sent();
    EXPECT_NE(sent.find("100%     " + std::string(31, '=') + "\n\r"), std::string::npos);
    // Together with the check above, this pins the bar at exactly 31 characters.
    EXPECT_EQ(sent.find(std::string(32, '=')), std::string::npos);
    EXPECT_NE(sent.find(std::string(30, 'Z') + "  0    "), std::string::npos); // cut at 30
    size_t rows = 0;
    // Each answer row has one percent sign followed by the padding before the bar, so counting
    // these counts the rows, including those with empty answers.
    for (size_t at = sent.find("%     "); at != std::string::npos; at = sent.find("%     ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 30u);
}

TEST(ResultsTest, QuestionWithoutVotesShowsOnlyTheNotice) {
    BoothSession booth;
    // No votes are set, so the total stays 0 and the notice replaces the table.
    QuestionRecord record = make_question("Q", {"a", "b"});
    AnsiModel expected = booth.begin();
    expected.clear().notice(
        "`bright white`N`grey`ob`bright black`ody `bright white`h`grey`a`bright black`s "
        "`bright white`v`grey`o`bright black`ted `bright white`o`grey`n `bright white`t`grey`h"
        "`bright black`is `bright white`q`grey`ue`bright black`stion `bright white`y`grey`e"
        "`bright black`t.\n\r",
        27);
    booth.keys({"\r"});
    show_results(record);
    std::string sent = booth.session.take_sent();
    // The byte comparison also proves that no heading or rule is sent before the notice.
    EXPECT_EQ(printable(sent), printable(expected.bytes));
    EXPECT_NE(visible_text(sent).find("Nobody has voted on this question yet."), std::string::npos);
}

TEST(ResultsTest, ViewResultsWithDefaultFilterListsOnlyVotedQuestions) {
    BoothSession booth;
    QuestionRecord voted = make_question("Voted one", {"a"});
    voted.votes[0] = 1;
    voted.total_votes = 1;
    write_questions({make_question("Not voted", {"a"}), voted});
    current_user.voted[1] = 1;
    booth.begin();
    // "1" is the first row of the filtered list, which is record 1 here. Enter leaves the results,
    // and "q" leaves the picker that view_results returns to.
    booth.keys({"1", "\r", "q"});
    view_results();
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_EQ(visible.find("Not voted"), std::string::npos);
    EXPECT_NE(visible.find("[=- Voted one -=]"), std::string::npos);
    // A leftover "q" would mean that view_results ended after one question instead of showing the
    // picker again.
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

TEST(ResultsTest, ViewResultsComesBackOnTheSamePage) {
    BoothSession booth;
    std::vector<QuestionRecord> records;
    for (int i = 0; i < 19; ++i) {
        records.push_back(make_question("Question " + std::to_string(i), {"a"}));
        records.back().votes[0] = 1;
        records.back().total_votes = 1;
        // All 19 are marked as voted on, so the default filter lists them all and list indexes
        // equal record numbers.
        current_user.voted[i] = 1;
    }
    write_questions(records);
    booth.begin();
    // Page 2 starts at 17, so row 2 is 17 + 1 = record 18.
    booth.keys({"n", "2", "\r", "q"});
    view_results();
    EXPECT_EQ(booth.session.steps_left(), 0u);
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_NE(visible.find("[=- Question 18 -=]"), std::string::npos);
    // Cuts the output at the last pause prompt, so what follows is only the picker as drawn after
    // the results. Page 2 was also on screen before, and a search of the whole output would find
    // that one.
    std::string after = visible.substr(visible.rfind("Press [ENTER] to continue"));
    EXPECT_NE(after.find("[Page 2]"), std::string::npos) << printable(after);
    EXPECT_NE(after.find("2. Question 18\n\r"), std::string::npos) << printable(after);
}

TEST(ResultsTest, ViewUnansweredListsEveryQuestion) {
    BoothSession booth;
    // The settings are global to the test program, so the defaults are put back at the end for the
    // tests that run later.
    door_settings.results_filter = FILTER_VOTED | FILTER_UNVOTED;
    write_questions({make_question("Not voted", {"a"})});
    booth.begin();
    booth.keys({"1", "\r", "q"});
    view_results();
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_NE(visible.find("1. Not voted"), std::string::npos);
    // An unvoted question can be chosen with this filter; its notice uses up the Enter that would
    // otherwise leave the table.
    EXPECT_NE(visible.find("Nobody has voted on this question yet."), std::string::npos);
    door_settings = DoorSettings{};
}

TEST(ResultsTest, DefaultFilterWithoutVotesShowsThePickerNotice) {
    BoothSession booth;
    write_questions({make_question("Not voted", {"a"})});
    booth.begin();
    // Enter is the only key needed: after the notice the picker returns -1, and view_results ends
    // without a "q".
    booth.keys({"\r"});
    view_results();
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_NE(visible.find("There are no questions that you have voted on."), std::string::npos);
    // The table heading is missing, so no results were drawn for the empty choice.
    EXPECT_EQ(visible.find("Response"), std::string::npos);
}

} // namespace
