// Voting on a question. The vote is stored with one read-modify-write of the question record
// inside one open (and lock) of the question file, so votes and answers that other nodes
// stored while the caller was choosing are kept; then the caller's voted byte is stored.
#include "door/vote.h"

#include <cstring>
#include <optional>

#include "door/data_files.h"
#include "door/notices.h"
#include "door/picker.h"
#include "door/results.h"
#include "door/settings.h"
#include "session/input.h"
#include "session/output.h"
#include "terminal/printable_text.h"

namespace {

// Lets the caller pick an unvoted question, asks for an answer number or a new answer, and stores
// the vote. The asking works on a copy of the record read beforehand, with no lock held; the
// storing reads the record again under the lock and changes that fresh copy. Only after the
// question is written are the session counter and the caller's voted byte updated, and then the
// results are shown from the same record. A quit or a failure at any step leaves the voting
// screen.
const char VOTE_TITLE[] = "                              `bright white`V`grey`o`bright black`te "
                          "`bright white`O`grey`n `bright black`A `bright white`Q`grey`ue"
                          "`bright black`stion\n\r";

struct Piece {
    int colour;
    const char *text;
};

// The array's length is deduced, so a notice can gain or lose pieces without a count to maintain.
// Texts are passed as arguments to "%s", never as the format itself.
template <size_t N> void print_pieces(const Piece (&pieces)[N]) {
    for (const Piece &piece : pieces) {
        set_colour(piece.colour, 0);
        print_formatted("%s", piece.text);
    }
}

void invalid_answer_notice() {
    static const Piece pieces[] = {
        {15, "T"},  {7, "h"},  {8, "aT"},  {15, " i"}, {7, "S"},
        {15, " N"}, {7, "o"},  {8, "T"},   {7, " a"},  {15, " v"},
        {7, "Al"},  {8, "iD"}, {15, " A"}, {7, "ns"},  {8, "wer.\n\r"},
    };
    clear_screen();
    print_formatted("\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\t");
    print_pieces(pieces);
    print_formatted("\n\r\n\r%25s", "");
    pause_for_enter();
    clear_screen();
}

// Waits for the caller, so store_vote closes the question file before calling it; otherwise other
// nodes would be locked out until Enter is pressed.
void maximum_answers_notice() {
    static const Piece pieces[] = {
        {15, "S"},   {7, "o"},   {8, "rry"}, {7, ","},     {15, "t"},  {7, "h"},
        {8, "is"},   {15, " q"}, {7, "ue"},  {8, "stion"}, {15, " a"}, {7, "lr"},
        {8, "eady"}, {15, " h"}, {7, "a"},   {8, "s"},     {15, " t"}, {7, "h"},
        {8, "e"},    {15, " m"}, {7, "ax"},  {8, "imum"},  {15, " n"}, {7, "u"},
        {8, "mber"}, {15, " o"}, {7, "f"},   {15, " a"},   {7, "ns"},  {8, "wers.\n\r"},
    };
    print_pieces(pieces);
    pause_for_enter();
}

// `letter` must be a capital, as only the text is raised to upper case. Empty text fails the first
// comparison, so text[1] is not read beyond its terminator.
bool same_ignoring_case(const char *text, char letter) {
    char first = text[0];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    return first == letter && text[1] == '\0';
}

// The caller's choice for one question.
struct Choice {
    // The kind decides which other member counts: index for answer, own_text for own_answer,
    // neither for quit.
    enum Kind { quit, answer, own_answer } kind;
    int index = 0;
    char own_text[ANSWER_TEXT_SIZE + 1] = {};
};

// Shows the question and asks until the input is valid.
Choice ask_for_choice(const QuestionRecord &record, bool takes_own_answers) {
    const int answers = answers_in_use(record);
    for (;;) {
        clear_screen();
        print_formatted_literal("`bright black`Que`grey`sti`bright white`on`bright black`: "
                                "`bright white`%s\n\r\n\r",
                                without_control_bytes(record.text).c_str());
        for (int i = 0; i < answers; ++i)
            print_formatted_literal("`bright white`%d`grey`. `bright black`%s\n\r", i + 1,
                                    without_control_bytes(record.answers[i]).c_str());
        print_formatted("\n\r`bright white`E`grey`n`bright black`ter `bright white`a`grey`ns"
                        "`bright black`wer `bright white`n`grey`u`bright black`mber, ");
        if (takes_own_answers)
            print_formatted("`bright black`[`bright white`A`bright black`] `bright white`t`grey`o "
                            "`bright white`a`grey`d`bright black`d `bright white`y`grey`o"
                            "`bright black`ur `bright white`o`grey`w`bright black`n "
                            "`bright white`r`grey`es`bright black`ponse, ");
        print_formatted("`bright black`[`bright white`Q`bright black`]`bright white` t`gery`o "
                        "`bright white`q`grey`u`bright black`it: `bright white`");
        // Room for two characters and a terminator, enough for the highest answer number, 30.
        char input[3];
        input_line(input, 2, 0x20, 0xFF);
        print_formatted("\n\r");

        // Made afresh each round, so nothing typed in a rejected round carries over.
        Choice choice{};
        if (same_ignoring_case(input, 'Q')) {
            choice.kind = Choice::quit;
            return choice;
        }
        // An empty new answer falls through to the invalid-answer notice and the question is asked
        // again, as does an "A" where own answers are not taken.
        if (same_ignoring_case(input, 'A') && takes_own_answers) {
            print_formatted("`bright white`P`grey`le`bright black`ase `bright white`e`grey`n"
                            "`bright black`ter `bright white`y`grey`o`bright black`ur "
                            "`bright white`n`grey`e`bright black`w `bright white`a`grey`ns"
                            "`bright black`wer:\n\r");
            print_formatted("`bright black`[");
            repeat_char(rule_character(), 30);
            print_formatted("]\n\r ");
            input_line(choice.own_text, 30, 0x20, 0xFF);
            if (choice.own_text[0] != '\0') {
                choice.kind = Choice::own_answer;
                return choice;
            }
        } else if (!same_ignoring_case(input, 'A')) {
            // Answers are numbered from 1 on the screen: "3" gives index 2, while "0", empty input
            // or a letter gives -1 and is refused, as is "12" when there are 5 answers.
            int index = parse_answer_number(input) - 1;
            if (index >= 0 && index < answers) {
                choice.kind = Choice::answer;
                choice.index = index;
                return choice;
            }
        }
        invalid_answer_notice();
    }
}

// Stores the vote: re-reads the record inside the same open in which it is written back.
// Returns false (the caller has been told) when nothing more is to be done.
bool store_vote(int number, QuestionRecord &record, const Choice &choice) {
    // The default lock is exclusive, and it is held from the read to the write; a lock dropped
    // between them would let another node's vote be overwritten.
    std::optional<DataFile> file = open_with_retry(QUESTION_FILE_NAME, OpenMode::read_write);
    if (!file) {
        report_failure("Unable to access the question file.\n\r");
        return false;
    }
    // Replaces the caller's older copy of the record, so votes from other nodes are in what is
    // written back and later shown.
    if (!read_question_at(*file, number, record)) {
        // Closed by hand in each failure branch, as the lock would otherwise last until the
        // function returns, with the message already on its way to the caller.
        file->close();
        report_failure("Unable to read from question file.\n\r");
        return false;
    }
    int index = choice.index;
    if (choice.kind == Choice::own_answer) {
        // Counted again because other nodes may have added answers since the question was shown:
        // with 29 then and 30 now, the new answer is refused here.
        int count = answers_in_use(record);
        if (count >= MAX_ANSWERS) {
            file->close();
            maximum_answers_notice();
            return false;
        }
        // With 4 answers in use, the text goes to slot 4, the count becomes 5 and index 4 receives
        // the vote. The slot's votes are cleared first, since an unused slot may hold a leftover
        // number. Adding at the end also keeps the numbers other callers are choosing from
        // pointing at the same answers.
        set_field_text(record.answers[count], ANSWER_TEXT_SIZE, choice.own_text);
        record.votes[count] = 0;
        record.answer_count = static_cast<int16_t>(count + 1);
        index = count;
    }
    record.votes[index] = static_cast<uint16_t>(record.votes[index] + 1);
    record.total_votes = static_cast<uint16_t>(record.total_votes + 1);
    if (!write_question_at(*file, number, record)) {
        file->close();
        report_failure("Unable to write question to file.\n\r");
        return false;
    }
    // Leaving the function destroys the file object, which drops the lock before the results
    // screen waits for the caller.
    return true;
}

} // namespace

// Reads leading blanks, one optional sign and then digits, and ignores whatever follows: "7x"
// gives 7 and "-3" gives -3. Text without digits gives 0, which the caller's subtraction turns
// into an index it refuses.
int parse_answer_number(const char *text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int value = 0;
    // The limit stops the reading after at most six digits, so value never exceeds 999999 and
    // cannot overflow an int.
    while (*text >= '0' && *text <= '9' && value < 100000)
        value = value * 10 + (*text++ - '0');
    return negative ? -value : value;
}

void vote_on_question() {
    int16_t position = 0;
    for (;;) {
        int number = pick_question(FILTER_UNVOTED, VOTE_TITLE, position);
        if (number < 0) return;
        QuestionRecord record;
        if (!read_question(number, record)) return;
        // A question with every answer slot used takes no new answer on this screen.
        bool takes_own_answers =
            record.allow_own_answers != 0 && answers_in_use(record) < MAX_ANSWERS;
        Choice choice = ask_for_choice(record, takes_own_answers);
        if (choice.kind == Choice::quit) return;
        // False ends voting altogether, and neither the counter nor the voted byte has been
        // touched.
        if (!store_vote(number, record, choice)) return;
        // The vote counts once it is in the question file: a caller who hangs up on the
        // results screen, or whose user record cannot be written, has still voted.
        ++door_settings.votes_this_session;
        // The question number is the index into the voted bytes, so it must be below
        // MAX_QUESTIONS. The byte is set in memory first because store_user_record takes no
        // arguments.
        current_user.voted[number] = 1;
        if (!store_user_record()) return;
        show_results(record);
    }
}
