// The pause prompt and the notice layout. Colour numbers are PC text colours on black:
// 15 bright white, 7 grey, 8 bright black.
#include "door/notices.h"

#include "session/door_control.h"
#include "session/input.h"
#include "session/output.h"

char rule_character() {
    return door_control.user_ansi || door_control.user_avatar ? static_cast<char>(0xC4) : '-';
}

char pause_for_enter() {
    struct Piece {
        int colour;
        const char *text;
    };
    static const Piece pieces[] = {
        {15, "P"}, {7, "re"},    {8, "ss ["}, {15, "`flashing bright white`ENTER"},
        {8, "]"},  {15, " t"},   {7, "o"},    {15, " c"},
        {7, "on"}, {8, "tinue"},
    };
    // The colour is set anew for each piece, so the shading changes inside words; joined, the
    // pieces read "Press [ENTER] to continue".
    for (const Piece &piece : pieces) {
        set_colour(piece.colour, 0);
        print_formatted("%s", piece.text);
    }
    return get_answer("\n\r");
}

void show_notice(const char *message, int indent) {
    clear_screen();
    print_formatted("\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\t");
    // Passed as an argument, so a percent sign in the message is not read as a conversion.
    print_formatted("%s", message);
    // An empty string padded to the width gives the blanks: 27 prints 27. A negative width would
    // pad too, -5 giving five blanks, hence the floor of 0.
    print_formatted("\n\r\n\r%*s", indent > 0 ? indent : 0, "");
    pause_for_enter();
}

void report_failure(const char *message) {
    // The pause adds no line break, so the message must end with its own.
    print_formatted("%s", message);
    pause_for_enter();
}
