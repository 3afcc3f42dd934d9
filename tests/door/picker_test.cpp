// The question picker: pages of 17, keys 1-9 and A-H in either case, Next and Previous, the
// page position kept by the caller and pulled back, the filters and the three empty notices.
#include <gtest/gtest.h>

#include "door/door_main.h"
#include "door/picker.h"
#include "tests/door/booth_session.h"

namespace {

// Runs pick_question against scripted keys and checks what it sends, byte by byte against an
// AnsiModel or as fragments of visible text. Keys are queued before the call, because
// pick_question reads them while it runs and returns only on a choice, a quit or an empty list. A
// choice comes back as the record's number in the question file, whatever row it stood on, and -1
// means nothing was chosen. The position argument goes in and out: it holds the list index of the
// page's first row, so pages start at 0, 17, 34 and so on.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back("Question number " + std::to_string(i));
    return texts;
}

// The number in each text equals the record's place in the file, so a returned number can be
// checked against the text on screen.
void write_numbered(int count) {
    std::vector<QuestionRecord> records;
    for (const std::string &text : numbered(count))
        records.push_back(make_question(text, {"x"}));
    write_questions(records);
}

TEST(PickerTest, SeventeenQuestionsFillOnePageWithoutNextOrPrevious) {
    BoothSession booth;
    write_numbered(17);
    AnsiModel expected = booth.begin();
    picker_page(expected, VOTE_TITLE_TEXT, numbered(17), 0);
    booth.keys({"h"}); // lower case selects row 17
    int16_t position = 0;
    // Row 17 of a page that starts at 0 is list index 0 + 17 - 1 = 16, the last row a page can
    // hold.
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), 16);
    std::string sent = booth.session.take_sent();
    // The whole stream is compared, so an additional redraw, clear or colour change fails the test
    // as surely as a wrong text.
    EXPECT_EQ(printable(sent), printable(expected.bytes));
    std::string visible = visible_text(sent);
    EXPECT_NE(visible.find("H. Question number 16\n\r"), std::string::npos);
    // 17 entries end exactly at the page's end, so the prompt must offer neither Next nor
    // Previous; an off-by-one in the page count would show up here.
    EXPECT_NE(visible.find("[Page 1]  Choose a question  # or [Q]uit.\n\r"), std::string::npos);
    EXPECT_EQ(position, 0);
}

// A page is printed in many pieces but leaves in one write, all of it before the door waits
// for the caller's key; the next page likewise.
TEST(PickerTest, EachPageLeavesInOneWriteBeforeTheKeyIsAwaited) {
    BoothSession booth;
    write_numbered(40);
    booth.begin();
    // Taken after begin(), so that only the writes made by the picker are counted.
    const int writes_before = booth.session.link.writes;
    booth.keys({"n", "q"});
    int16_t position = 0;
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), -1);
    const std::string sent = booth.session.take_sent();
    EXPECT_EQ(booth.session.link.writes - writes_before, 2) << "one write per page";
    ASSERT_EQ(booth.session.marks.size(), 2u);
    // When "n" was typed the first page had gone out whole; when "q" was, the second one too.
    const size_t start = booth.session.sent().size() - sent.size();
    // The marks are offsets into everything the session ever sent, while take_sent() returned only
    // the last part. Subtracting start, where that part begins, turns the first mark into the
    // length of page one.
    const std::string first = booth.session.sent().substr(start, booth.session.marks[0] - start);
    EXPECT_NE(visible_text(first).find("[Page 1]  Choose a question  # or [N]ext page, [Q]uit."),
              std::string::npos);
    // Nothing follows the second mark: quitting sends no bytes of its own.
    EXPECT_EQ(booth.session.marks[1], booth.session.sent().size());
}

TEST(PickerTest, EighteenQuestionsMakeTwoPages) {
    BoothSession booth;
    write_numbered(18);
    AnsiModel expected = booth.begin();
    picker_page(expected, VOTE_TITLE_TEXT, numbered(18), 0);
    // Only two pages are expected for four keys, so the ignored "p" and "2" must not cause a
    // redraw. The last argument is the index of the page's first entry.
    picker_page(expected, VOTE_TITLE_TEXT, numbered(18), 17);
    // p on page 1 is ignored, n moves on, 2 is no row on page 2, 1 picks the 18th question.
    booth.keys({"p", "n", "2", "1"});
    int16_t position = 0;
    // Row 1 of the page starting at 17 is 17 + 1 - 1 = 17.
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), 17);
    std::string sent = booth.session.take_sent();
    EXPECT_EQ(printable(sent), printable(expected.bytes));
    std::string visible = visible_text(sent);
    EXPECT_NE(visible.find("[Page 1]  Choose a question  # or [N]ext page, [Q]uit."),
              std::string::npos);
    EXPECT_NE(visible.find("[Page 2]  Choose a question  # or [P]revious page, [Q]uit."),
              std::string::npos);
    // A choice writes the current page's start back, so the next call can open on the same page.
    EXPECT_EQ(position, 17);
}

TEST(PickerTest, QuitLeavesThePositionAsItWasOnEntry) {
    BoothSession booth;
    write_numbered(40);
    booth.begin();
    booth.keys({"n", "q"});
    // The 40 questions make pages starting at 0, 17 and 34. Entry is on page 2, "n" shows page 3,
    // and "q" must still leave 17 here and not 34: page turns reach the caller's variable only
    // with a choice.
    int16_t position = 17;
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), -1);
    EXPECT_EQ(position, 17);
    EXPECT_NE(visible_text(booth.session.take_sent()).find("[Page 3]"), std::string::npos);
}

TEST(PickerTest, LettersSelectRowsTenToSeventeenAndOtherKeysAreIgnored) {
    struct Case {
        const char *key;
        // The expected record number, one less than the row: "9" is row 9 and gives 8, "A" is row
        // 10 and gives 9, "h" is row 17 and gives 16.
        int number;
    } cases[] = {{"1", 0}, {"9", 8}, {"A", 9}, {"a", 9}, {"E", 13}, {"h", 16}};
    for (const Case &c : cases) {
        BoothSession booth;
        // More than 17 questions, so that every row key from 1 to H has a row to choose.
        write_numbered(20);
        booth.begin();
        // "I" is the first letter past the last row key. If one of the three leading keys chose a
        // row or quit, the call would return before c.key was read.
        booth.keys({"I", "0", "x", c.key});
        int16_t position = 0;
        EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), c.number) << c.key;
    }
}

// Cursor and function keys from either side choose no row and do not quit: the caller's Up was
// "[" and "A" (row 10), the sysop's PgDn the scan code of "Q".
TEST(PickerTest, CursorAndFunctionKeysChooseNothing) {
    BoothSession booth;
    // Twelve questions make rows 10 and 11 exist, so an "A" or "B" left over from a broken-up
    // cursor sequence would choose a record and be noticed.
    write_numbered(12);
    booth.begin();
    // The sysop's keys carry their code in the high byte: 0x51 is also ASCII "Q" and 0x48 is "H".
    // Only the final "2" may have an effect, giving record 1.
    booth.session.script(
        {caller("\x1b[A"), sysop(0x5100), caller("\x1bOB\x1b[6~"), sysop(0x4800), caller("2")});
    int16_t position = 0;
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), 1);
    // All five steps were used, so none of the special keys ended the picker early.
    EXPECT_EQ(booth.session.steps_left(), 0u);
}

TEST(PickerTest, PositionPastTheEndIsPulledBackOntoTheLastPage) {
    BoothSession booth;
    write_numbered(17);
    AnsiModel expected = booth.begin();
    picker_page(expected, VOTE_TITLE_TEXT, numbered(17), 0);
    booth.keys({"3"});
    // With 17 entries the valid indexes are 0 to 16, so 17 lies just past the end and the last
    // page is the one starting at 0.
    int16_t position = 17; // the list had 18 entries when the caller was last here
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), 2);
    EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes));
    // The corrected start is handed back to the caller, not just used for drawing.
    EXPECT_EQ(position, 0);
}

TEST(PickerTest, FiltersListByVotedByteAndNeverShowDeletedQuestions) {
    BoothSession booth;
    std::vector<QuestionRecord> records;
    for (const char *text : {"zero", "one", "two", "three"})
        records.push_back(make_question(text, {"x"}));
    records[2].deleted = 1;
    write_questions(records);
    // The voted bytes are indexed by record number. Record 2 is both voted on and deleted, so the
    // voted filter would list it if deletion were not checked first.
    current_user.voted[1] = 1;
    current_user.voted[2] = 1;

    struct Case {
        uint16_t filter;
        std::vector<std::string> listed;
        std::vector<int> numbers;
    } cases[] = {
        {FILTER_UNVOTED, {"zero", "three"}, {0, 3}},
        {FILTER_VOTED, {"one"}, {1}},
        {FILTER_VOTED | FILTER_UNVOTED, {"zero", "one", "three"}, {0, 1, 3}},
    };
    for (const Case &c : cases) {
        AnsiModel expected = booth.begin();
        picker_page(expected, RESULTS_TITLE_TEXT, c.listed, 0);
        // Presses the key of the last row listed; a single digit is enough for up to nine entries.
        std::string last(1, static_cast<char>('0' + c.listed.size()));
        booth.keys({last});
        int16_t position = 0;
        // Rows count only listed entries, so they must be mapped back to record numbers. With both
        // filters, row 3 is record 3, because deleted record 2 takes no row.
        EXPECT_EQ(pick_question(c.filter, RESULTS_TITLE_TEXT, position), c.numbers.back());
        EXPECT_EQ(printable(booth.session.take_sent()), printable(expected.bytes)) << c.filter;
    }
}

TEST(PickerTest, EmptyListsShowTheirNotices) {
    const char *no_file =
        "`bright white`N`grey`o `bright white`q`grey`ue`bright black`stions `bright white`h`grey`a"
        "`bright black`ve `bright white`b`grey`e`bright black`en `bright white`c`grey`re"
        "`bright black`ated `bright white`s`grey`o `bright white`f`grey`a`bright black`r.\n\r";
    const char *none = "`bright white`T`grey`h`bright black`ere `bright white`a`grey`r"
                       "`bright black`e `bright white`n`grey`o `bright white`q`grey`ue"
                       "`bright black`stions.\n\r";
    const char *none_voted =
        "`bright white`T`grey`h`bright black`ere `bright white`a`grey`r`bright black`e "
        "`bright white`n`grey`o `bright white`q`grey`ue`bright black`stions `bright white`t`grey`h"
        "`bright black`at `bright white`y`grey`o`bright black`u `bright white`h`grey`a"
        "`bright black`ve `bright white`v`grey`o`bright black`ted `bright white`o`grey`n"
        "`bright black`.\n\r";
    const char *all_voted =
        "`bright white`Y`grey`o`bright black`u `bright white`h`grey`a`bright black`ve "
        "`bright white`v`grey`o`bright black`ted `bright white`o`grey`n `bright white`a`grey`l"
        "`bright black`l `bright white`t`grey`h`bright black`e `bright white`q`grey`ue"
        "`bright black`stions.\n\r";
    struct Case {
        // False leaves the question file unwritten, and that notice wins whatever the filter. True
        // writes a file whose only question is deleted: the file exists but the list is empty, and
        // the filter then decides the wording.
        bool file;
        uint16_t filter;
        const char *message;
        const char *visible;
    } cases[] = {
        {false, FILTER_UNVOTED, no_file, "No questions have been created so far."},
        {false, FILTER_VOTED, no_file, "No questions have been created so far."},
        {false, 3, no_file, "No questions have been created so far."},
        {true, 3, none, "There are no questions."},
        {true, FILTER_VOTED, none_voted, "There are no questions that you have voted on."},
        {true, FILTER_UNVOTED, all_voted, "You have voted on all the questions."},
    };
    for (const Case &c : cases) {
        BoothSession booth;
        if (c.file) {
            QuestionRecord gone = make_question("gone", {"x"});
            gone.deleted = 1;
            write_questions({gone});
        }
        AnsiModel expected = booth.begin();
        expected.notice(c.message, 27);
        // The notice waits for Enter before pick_question returns.
        booth.keys({"\r"});
        int16_t position = 0;
        // An empty list gives the same -1 as a quit, so callers need only one check.
        EXPECT_EQ(pick_question(c.filter, VOTE_TITLE_TEXT, position), -1);
        std::string sent = booth.session.take_sent();
        EXPECT_EQ(printable(sent), printable(expected.bytes)) << c.visible;
        EXPECT_NE(visible_text(sent).find(std::string("\t\t\t") + c.visible + "\n\r\n\r\n\r" +
                                          std::string(27, ' ') + "Press [ENTER] to continue"),
                  std::string::npos)
            << c.visible;
    }
}

TEST(PickerTest, AsciiCallerGetsADashedRule) {
    BoothSession booth(ScriptedSession::Mode::remote_ascii);
    write_numbered(1);
    // Drops what the session sent so far, leaving only the picker's output to search.
    booth.session.take_sent();
    booth.keys({"1"});
    int16_t position = 0;
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), 0);
    std::string sent = booth.session.take_sent();
    // The 78 dashes and two brackets make a rule of 80 columns.
    EXPECT_NE(sent.find("Question\n\r[" + std::string(78, '-') + "]\n\r1. Question number 0\n\r"),
              std::string::npos)
        << printable(sent);
    // A caller in ASCII mode must get no escape sequences at all.
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

TEST(PickerTest, OnlyTheFirstSevenHundredRecordsOfAnOversizedFileAreListed) {
    BoothSession booth;
    // The user record has voted bytes for questions 0 to 699 only, so record 700 and those after
    // it would have no byte to look up.
    write_numbered(705);
    booth.begin();
    // Page 42 starts at 697: rows 1-3 exist, row 4 (record 700) must not.
    booth.keys({std::string(41, 'n'), "4", "3"});
    int16_t position = 0;
    // 41 page turns lead to 41 x 17 = 697. "4" would be record 700 and is ignored; "3" is 697 + 2
    // = 699.
    EXPECT_EQ(pick_question(FILTER_UNVOTED, VOTE_TITLE_TEXT, position), 699);
    std::string visible = visible_text(booth.session.take_sent());
    EXPECT_EQ(visible.find("Question number 700"), std::string::npos);
    // No Next is offered, although the file holds five more records.
    EXPECT_NE(visible.find("[Page 42]  Choose a question  # or [P]revious page, [Q]uit."),
              std::string::npos);
}

} // namespace
