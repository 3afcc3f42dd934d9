// The main menu: clear, no status line, the ANSI menu screen for callers with ANSI (the plain
// text menu for the others), one key out of "VSADPQ?", its action, and round again. Every return
// from an action redraws the menu.
#include "door/menu.h"

#include <cstdlib>

#include "door/add_question.h"
#include "door/delete_question.h"
#include "door/main_menu_screen.h"
#include "door/notices.h"
#include "door/results.h"
#include "door/vote.h"
#include "session/chat.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/status_line.h"
#include "session/supervise.h"

void quit_screen() {
    clear_screen();
    print_formatted("\n\r   `bright white`J`grey`a`bright black`XL `bright white`V`grey`o"
                    "`bright black`Te `bright white`v`grey`3.`bright black`0   "
                    "`bright white`T`grey`hanks `bright black`for voting!\n\r");
    set_colour(8, 0);
    repeat_char(rule_character(), 46);
    print_formatted("\n\r");
    print_formatted("`grey`   Questions, answers and results shared by every node\n\r"
                    "`bright black`   of this BBS. Come back and see how the votes go.\n\r");
    set_colour(8, 0);
    repeat_char(rule_character(), 46);
    print_formatted("\n\r\n\r");
    print_formatted("\n\r");
    pause_for_enter();
    session_exit(0, false);
    // session_exit ends the program; should it ever come back, end it here.
    program_exit(0);
}

int main_menu_loop() {
    for (;;) {
        clear_screen();
        set_status_line(8);
        if (door_control.user_ansi)
            display_emulated(main_menu_screen, true);
        else
            display_string(main_menu_text); // the same options in plain 7-bit text
        switch (get_answer("VSADPQ?")) {
        case 'V':
            vote_on_question();
            break;
        case 'S':
            view_results();
            break;
        case 'A':
            // The question file could not be opened: the door ends with this code.
            if (!add_entry()) return ADD_ENTRY_FAILURE_EXIT_CODE;
            break;
        case 'D':
            delete_question();
            break;
        case 'P':
            page_sysop();
            break;
        case 'Q':
            quit_screen();
        case '?':
            clear_screen();
            break;
        default:
            break;
        }
    }
}
