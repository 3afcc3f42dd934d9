// Deleting a question: the record keeps its number, texts and counts and still counts towards
// MAX_QUESTIONS; only its deleted byte is set, and it is listed nowhere any more. The record is
// read again and written back within one open, as a vote is, so nothing another node stored on
// it while the sysop was confirming is lost.
#include "door/delete_question.h"

#include <optional>

#include "door/data_files.h"
#include "door/notices.h"
#include "door/picker.h"
#include "door/settings.h"
#include "session/input.h"
#include "session/output.h"
#include "terminal/printable_text.h"

namespace {

const char DELETE_TITLE[] =
    "                              `bright white`D`grey`el`bright black`ete "
    "`grey`A `bright white`Q`grey`ue`bright black`stion\n\r";

} // namespace

void delete_question() {
    if (!caller_is_sysop()) return;
    int16_t position = 0;
    int number = pick_question(FILTER_VOTED | FILTER_UNVOTED, DELETE_TITLE, position);
    if (number < 0) return;
    QuestionRecord record;
    if (!read_question(number, record)) return;
    print_formatted_literal(
        "\n\r`bright white`A`grey`r`bright black`e `bright white`y`grey`o`bright black`u "
        "`bright white`s`grey`u`bright black`re `bright white`y`grey`o`bright black`u "
        "`bright white`w`grey`a`bright black`nt `bright white`t`grey`o `bright white`d`grey`el"
        "`bright black`ete `bright white`t`grey`h`bright black`e `bright white`q`grey`ue"
        "`bright black`stion:\n\r   `bright white`%s\n\r",
        without_control_bytes(record.text).c_str());
    print_formatted("`bright black`[`bright white`Y`bright black`]`grey`e`bright black`s "
                    "`bright white`o`grey`r `bright black`[`bright white`N`bright black`]`grey`o"
                    "`bright black`?\n\r`bright white`");
    if (get_answer("YN") == 'N') return;
    std::optional<DataFile> file = open_with_retry(QUESTION_FILE_NAME, OpenMode::read_write);
    if (!file) {
        report_failure("Unable to access the question file.\n\r");
        return;
    }
    // The sysop may have read the confirmation for a while: mark the record as it stands in the
    // file now, inside the same open, so votes and answers other nodes stored meanwhile stay.
    if (!read_question_at(*file, number, record)) {
        file->close();
        report_failure("Unable to read from question file.\n\r");
        return;
    }
    record.deleted = 1;
    if (!write_question_at(*file, number, record)) {
        file->close();
        report_failure("Unable to write question to file.\n\r");
    }
}
