// The results screen, shown from the menu's "S" entry and after every stored vote.
#include "door/results.h"

#include <cstdio>

#include "door/data_files.h"
#include "door/notices.h"
#include "door/picker.h"
#include "door/settings.h"
#include "session/door_control.h"
#include "session/output.h"
#include "terminal/clock.h"
#include "terminal/printable_text.h"

namespace {

// Shows a question's votes as a table with whole percentages and bars, either for questions the
// caller picks in turn or for one record handed in by other code. Each row's percentage is worked
// out from the answer's votes and the question's total, and the bar length from that percentage.
// Counts and times from the record go through the accessors of the records code, so a damaged
// answer count cannot lead the table beyond its arrays.
const char RESULTS_TITLE[] =
    "                                 `bright white`V`grey`i`bright black`ew "
    "`bright white`R`grey`es`bright black`ults\n\r";
const char NOBODY_VOTED[] =
    "`bright white`N`grey`ob`bright black`ody `bright white`h`grey`a`bright black`s "
    "`bright white`v`grey`o`bright black`ted `bright white`o`grey`n `bright white`t`grey`h"
    "`bright black`is `bright white`q`grey`ue`bright black`stion `bright white`y`grey`e"
    "`bright black`t.\n\r";

// The columns before the bar take 48 characters, so a row with a full bar is 48 + 31 = 79 wide.
constexpr unsigned BAR_WIDTH = 31;

} // namespace

unsigned result_percentage(unsigned votes, unsigned total) {
    if (total == 0) return 0;
    // The division drops the fraction: 1 vote of 3 gives 33, so three equal answers add up to 99.
    // With 5 votes of 3 it gives 166, which the next line cuts to 100.
    unsigned long percentage = static_cast<unsigned long>(votes) * 100 / total;
    return percentage > 100 ? 100 : static_cast<unsigned>(percentage);
}

unsigned bar_length(unsigned percentage) {
    // Also rounded down: 50% gives 1550 / 100 = 15 characters, 4% gives 1, and 3% or less gives no
    // bar even though there are votes.
    unsigned length = percentage * BAR_WIDTH / 100;
    return length > BAR_WIDTH ? BAR_WIDTH : length;
}

std::string ctime_text(int64_t seconds) {
    // The C library's ctime form, always in English day and month names.
    struct tm local = clock_local_time(seconds);
    char text[64];
    // The fallback is a bare line end because asctime_r's text ends in one too, so the layout
    // below the date stays the same.
    if (asctime_r(&local, text) == nullptr) return "\n";
    return text;
}

void show_results(const QuestionRecord &record) {
    clear_screen();
    if (record.total_votes == 0) {
        show_notice(NOBODY_VOTED, 27);
        return;
    }
    // Bytes above 0x7F are sent only to callers with ANSI or Avatar; others get plain ASCII.
    const bool graphics = door_control.user_ansi || door_control.user_avatar;
    const char rule = graphics ? static_cast<char>(0xC4) : '-';
    const char bar = graphics ? static_cast<char>(0xDC) : '=';

    print_formatted_literal("`bright black`[`grey`=`bright white`- `bright black`%s `bright white`-"
                            "`grey`=`bright black`]\n\r",
                            without_control_bytes(record.text).c_str());
    print_formatted_literal(
        "`bright white`Q`grey`ue`bright black`stion `bright white`c`grey`re"
        "`bright black`ated `grey`b`bright black`y `bright black`[`grey`=`bright white`- "
        "%s -`grey`=`bright black`] `grey`o`bright black`n `bright white`%s\n\r",
        without_control_bytes(record.creator).c_str(), ctime_text(created_time(record)).c_str());
    print_formatted("`bright white`R`grey`es`bright black`ponse                        "
                    "`bright white`V`grey`o`bright black`tes  `bright white`P`grey`er"
                    "`bright black`cent  `bright white`G`grey`r`bright black`aph\n\r");
    repeat_char(rule, 78);
    print_formatted("\n\r");
    // Taken once through the clamping accessor, so i stays below 30 whatever answer_count holds.
    const int answers = answers_in_use(record);
    for (int i = 0; i < answers; ++i) {
        unsigned percentage = result_percentage(record.votes[i], record.total_votes);
        print_formatted_literal(
            "`bright black`%-30.30s  `bright white`%-5u `grey` %3u%%     `bright black`",
            without_control_bytes(record.answers[i]).c_str(),
            static_cast<unsigned>(record.votes[i]), percentage);
        unsigned length = bar_length(percentage);
        if (length > 0) repeat_char(bar, static_cast<uint8_t>(length));
        print_formatted("\n\r");
    }
    repeat_char(rule, 78);
    print_formatted("\n\r\n\r");
    pause_for_enter();
}

void view_results() {
    int16_t position = 0;
    for (;;) {
        int number = pick_question(door_settings.results_filter, RESULTS_TITLE, position);
        if (number < 0) return;
        // Not initialised, so it may be shown only after read_question has succeeded; a failed
        // read leaves the whole screen, not just this round.
        QuestionRecord record;
        if (!read_question(number, record)) return;
        show_results(record);
    }
}
