// Adding a question. The file is opened twice with the caller's typing in between and held by
// neither open; the count check right before the append, under the file's lock, is the one
// that keeps the file at MAX_QUESTIONS records. The append goes at count x record size, so a
// torn tail left by a failed write is overwritten instead of shifting the new record.
#include "door/add_question.h"

#include <cstdio>
#include <optional>

#include "door/data_files.h"
#include "door/notices.h"
#include "door/settings.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/log.h"
#include "session/output.h"
#include "terminal/clock.h"

namespace {

const char LIMIT_LINE[] =
    "`bright white`J`grey`XV`bright black`ote `bright white`i`grey`s `bright white`l`grey`im"
    "`bright black`ited `bright white`t`grey`o `bright white`%d `bright white`q`grey`ue"
    "`bright black`stions`grey`.\n\r";

void limit_notice_head() {
    clear_screen();
    print_formatted("\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\t");
    print_formatted(LIMIT_LINE, MAX_QUESTIONS);
}

// The notice of the menu's count check.
void limit_notice() {
    limit_notice_head();
    print_formatted("%33s", "");
    print_formatted("`bright white`T`grey`e`bright black`ll `bright white`t`grey`h`bright black`e "
                    "`bright white`S`grey`ys`bright black`op`grey`!\n\r");
    print_formatted("\n\r\n\r%28s", "");
    pause_for_enter();
}

// The notice when the file filled up while the caller was typing.
void limit_notice_at_save() {
    limit_notice_head();
    print_formatted("`bright white`T`grey`e`bright black`ll `bright white`t`grey`h`bright black`e "
                    "`bright white`S`grey`ys`bright black`Op`grey`.\n\r");
    print_formatted("\n\r\n\r%27s", "");
    pause_for_enter();
}

void rule_line() {
    repeat_char(rule_character(), 78);
}

// Asks Y or N, echoing the word for the own-options question.
bool ask_own_options() {
    print_formatted(
        "\n\r`bright white`S`grey`ho`bright black`uld `bright white`v`grey`ot`bright black`ers "
        "`bright white`b`grey`e `bright white`a`grey`b`bright black`le `bright white`t`grey`o "
        "`bright white`a`grey`d`bright black`d `bright white`t`grey`h`bright black`eir "
        "`bright white`o`grey`w`bright black`n `bright white`o`grey`pt`bright black`ions? "
        "(`bright white`Y`bright black`/`grey`n`bright black`) `bright white`");
    if (get_answer("YN") == 'Y') {
        print_formatted("`bright white`Y`grey`e`bright black`s\n\r\n\r");
        return true;
    }
    print_formatted("`bright white`N`grey`o\n\r\n\r");
    return false;
}

bool confirm_save() {
    print_formatted(
        "`bright white`D`grey`o `bright white`y`grey`o`bright black`u `bright white`w`grey`i"
        "`bright black`sh `bright white`t`bright black`o `bright white`s`grey`a`bright black`ve "
        "`bright white`t`grey`h`bright black`is `bright white`n`grey`e`bright black`w "
        "`bright white`q`grey`ue`bright black`stion? (`bright white`Y`bright black`/`grey`n"
        "`bright black`) ");
    print_formatted("`bright white`");
    return get_answer("YN") == 'Y';
}

} // namespace

bool caller_may_add() {
    return door_settings.allow_add != 0 || caller_is_sysop();
}

bool add_entry() {
    // Only the count is read here: a shared lock, so voters' readers need not wait.
    std::optional<DataFile> file =
        open_with_retry(QUESTION_FILE_NAME, OpenMode::append, LockKind::shared);
    if (!file) {
        print_formatted("Unable to access the question file.\n\r");
        pause_for_enter();
        return false;
    }
    int count = file->whole_records(QUESTION_RECORD_SIZE);
    file->close();
    if (count >= MAX_QUESTIONS) {
        limit_notice();
        return true;
    }
    if (caller_may_add()) add_question();
    return true;
}

void add_question() {
    QuestionRecord record{};
    clear_screen();
    print_formatted("                                  `bright white`A`grey`d`bright black`d "
                    "`grey`A `bright white`Q`grey`ue`bright black`stion\n\r");
    rule_line();
    print_formatted("\n\r\n\r ");
    print_formatted("                   `bright white`E`grey`n`bright black`ter `bright white`Y"
                    "`grey`o`bright black`ur `bright white`Q`grey`ue`bright black`stion "
                    "(`bright white`b`grey`l`bright black`ank `bright white`l`grey`i"
                    "`bright black`ne `bright white`c`grey`an`bright black`cels)\n\r");
    print_formatted("   [");
    repeat_char(rule_character(), 70);
    print_formatted("]\n\r    ");
    input_line(record.text, 70, 0x20, 0xFF);
    if (record.text[0] == '\0') return;

    print_formatted("\n\r`bright white`E`grey`n`bright black`ter `bright white`P`grey`os"
                    "`bright black`sible `bright white`A`grey`ns`bright black`wers "
                    "(`bright white`b`grey`l`bright black`ank `bright white`l`grey`i"
                    "`bright black`ne `bright white`w`grey`h`bright black`en `bright white`d"
                    "`grey`o`bright black`ne)\n\r");
    print_formatted("   [");
    repeat_char(rule_character(), 30);
    print_formatted("]\n\r");
    int answers = 0;
    while (answers < MAX_ANSWERS) {
        print_formatted("`bright white`%2d`bright black`: `grey`", answers + 1);
        input_line(record.answers[answers], 30, 0x20, 0xFF);
        if (record.answers[answers][0] == '\0') break;
        record.votes[answers] = 0;
        ++answers;
    }
    if (answers == 0) return;
    record.answer_count = static_cast<int16_t>(answers);

    record.allow_own_answers = ask_own_options() ? 1 : 0;
    if (!confirm_save()) return;

    record.total_votes = 0;
    set_field_text(record.creator, CREATOR_SIZE, caller_name());
    record.created = static_cast<int32_t>(static_cast<uint32_t>(clock_now()));
    record.deleted = 0;

    std::optional<DataFile> file = open_with_retry(QUESTION_FILE_NAME, OpenMode::append);
    if (!file) {
        report_failure("Unable to access the question file.\n\r");
        return;
    }
    // Another node may have added questions while the caller was typing.
    int count = file->whole_records(QUESTION_RECORD_SIZE);
    if (count >= MAX_QUESTIONS) {
        file->close();
        limit_notice_at_save();
        return;
    }
    if (!write_question_at(*file, count, record)) {
        file->close();
        report_failure("Unable to write to question file.\n\r");
        return;
    }
    file->close();
    char line[100];
    snprintf(line, sizeof line, "User adding questions: %s", record.text);
    write_log(line);
}
