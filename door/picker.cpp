// The question picker. The list is rebuilt from the question file on every call, so every node
// always sees the current file; only the first MAX_QUESTIONS records are ever considered, as
// the caller's voted bytes cover no more.
#include "door/picker.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "door/data_files.h"
#include "door/notices.h"
#include "door/settings.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "terminal/printable_text.h"

namespace {

// A listed question: its text, in the copy of the question file's parts that the list was
// built from, and its number.
struct ListEntry {
    const char *text;
    int16_t number;
};

const char NO_QUESTIONS_CREATED[] =
    "`bright white`N`grey`o `bright white`q`grey`ue`bright black`stions `bright white`h`grey`a"
    "`bright black`ve `bright white`b`grey`e`bright black`en `bright white`c`grey`re"
    "`bright black`ated `bright white`s`grey`o `bright white`f`grey`a`bright black`r.\n\r";
const char NO_QUESTIONS[] = "`bright white`T`grey`h`bright black`ere `bright white`a`grey`r"
                            "`bright black`e `bright white`n`grey`o `bright white`q`grey`ue"
                            "`bright black`stions.\n\r";
const char NONE_VOTED_ON[] =
    "`bright white`T`grey`h`bright black`ere `bright white`a`grey`r`bright black`e "
    "`bright white`n`grey`o `bright white`q`grey`ue`bright black`stions `bright white`t`grey`h"
    "`bright black`at `bright white`y`grey`o`bright black`u `bright white`h`grey`a`bright black`ve "
    "`bright white`v`grey`o`bright black`ted `bright white`o`grey`n`bright black`.\n\r";
const char ALL_VOTED_ON[] =
    "`bright white`Y`grey`o`bright black`u `bright white`h`grey`a`bright black`ve "
    "`bright white`v`grey`o`bright black`ted `bright white`o`grey`n `bright white`a`grey`l"
    "`bright black`l `bright white`t`grey`h`bright black`e `bright white`q`grey`ue"
    "`bright black`stions.\n\r";

constexpr int NOTICE_INDENT = 27;

// What the list needs of each record: its text, then whether it is deleted. A listed record's
// deleted byte is 0, so it also ends the text, even a damaged one without its terminator.
constexpr RecordPart LIST_PARTS[] = {{question_offset::text, QUESTION_TEXT_SIZE},
                                     {question_offset::deleted, 1}};
constexpr int LIST_PART_BYTES = QUESTION_TEXT_SIZE + 1;

// Copies what the list needs of the question file into `parts` in one pass under a shared lock,
// and lists the questions that pass the filter; false when the file could not be opened.
bool build_list(uint16_t filter, uint8_t *parts, std::vector<ListEntry> &list) {
    std::optional<DataFile> file =
        open_with_retry(QUESTION_FILE_NAME, OpenMode::read_write, LockKind::shared);
    if (!file) return false;
    const int records =
        file->gather_records(QUESTION_RECORD_SIZE, MAX_QUESTIONS, LIST_PARTS, 2, parts);
    file->close(); // the list is built from the copy, the lock already let go
    for (int number = 0; number < records; ++number) {
        const uint8_t *record = parts + static_cast<size_t>(number) * LIST_PART_BYTES;
        if (record[QUESTION_TEXT_SIZE] != 0) continue; // deleted
        bool voted = current_user.voted[number] != 0;
        if ((voted && (filter & FILTER_VOTED)) || (!voted && (filter & FILTER_UNVOTED)))
            list.push_back({reinterpret_cast<const char *>(record), static_cast<int16_t>(number)});
    }
    return true;
}

void draw_page(const char *title, const std::vector<ListEntry> &list, int position) {
    const int length = static_cast<int>(list.size());
    clear_screen();
    print_formatted("`bright black`%s`bright black`[", title);
    bool graphics = door_control.user_ansi || door_control.user_avatar;
    repeat_char(graphics ? static_cast<char>(0xC4) : '-', 78);
    print_formatted("]\n\r");
    for (int row = 0; row < PICKER_PAGE_SIZE && position + row < length; ++row) {
        char key = static_cast<char>(row < 9 ? '1' + row : 'A' + (row - 9));
        print_formatted("`bright white`%c`grey`.", key);
        print_formatted_literal(
            "`bright black` %s\n\r",
            without_control_bytes(list[static_cast<size_t>(position + row)].text).c_str());
    }
    print_formatted("\n\r`bright black`[`bright white`P`grey`a`bright black`ge `bright white`%d"
                    "`bright black`]  `bright white`C`grey`ho`bright black`ose `grey`a "
                    "`bright white`q`grey`ue`bright black`stion `grey` # `bright white`o`grey`r",
                    position / PICKER_PAGE_SIZE + 1);
    if (length - PICKER_PAGE_SIZE > position)
        print_formatted(" `bright black`[`bright white`N`bright black`]`bright white`e`grey`x"
                        "`bright black`t `bright white`p`grey`a`bright black`ge,");
    if (position > 0)
        print_formatted(" `bright black`[`bright white`P`bright black`]`bright white`r`grey`ev"
                        "`bright black`ious `bright white`p`grey`a`bright black`ge,");
    print_formatted(" `bright black`[`bright white`Q`bright black`]`bright white`u`grey`i"
                    "`bright black`t.\n\r");
}

} // namespace

int pick_question(uint16_t filter, const char *title, int16_t &position) {
    std::unique_ptr<uint8_t[]> parts(new uint8_t[size_t{MAX_QUESTIONS} * LIST_PART_BYTES]);
    std::vector<ListEntry> list;
    list.reserve(MAX_QUESTIONS);
    if (!build_list(filter, parts.get(), list)) {
        show_notice(NO_QUESTIONS_CREATED, NOTICE_INDENT);
        return -1;
    }
    if (list.empty()) {
        const bool both = (filter & FILTER_VOTED) && (filter & FILTER_UNVOTED);
        show_notice(both                      ? NO_QUESTIONS
                    : (filter & FILTER_VOTED) ? NONE_VOTED_ON
                                              : ALL_VOTED_ON,
                    NOTICE_INDENT);
        return -1;
    }
    const int length = static_cast<int>(list.size());
    int page = position < 0 ? 0 : position;
    while (page >= length)
        page -= PICKER_PAGE_SIZE; // back onto the last page
    if (page < 0) page = 0;

    draw_page(title, list, page);
    for (;;) {
        const uint16_t code = get_key_code(true);
        if (is_extended_key_code(code)) continue; // a cursor or function key picks nothing
        char key = static_cast<char>(code);
        if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
        int row = -1;
        if (key == 'Q') {
            return -1;
        } else if (key == 'P') {
            if (page > 0) {
                page -= PICKER_PAGE_SIZE;
                draw_page(title, list, page);
            }
            continue;
        } else if (key == 'N') {
            if (length - PICKER_PAGE_SIZE > page) {
                page += PICKER_PAGE_SIZE;
                draw_page(title, list, page);
            }
            continue;
        } else if (key >= '1' && key <= '9') {
            row = key - '1';
        } else if (key >= 'A' && key <= 'H') {
            row = key - 'A' + 9;
        }
        if (row >= 0 && page + row < length) {
            position = static_cast<int16_t>(page);
            return list[static_cast<size_t>(page + row)].number;
        }
    }
}
