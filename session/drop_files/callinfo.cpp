// CALLINFO.BBS: 31 lines, of which ten describe the caller and the line. Read only.
#include "session/drop_files/formats.h"

namespace {

using namespace drop_rows;
using F = DropField;

const FlagLetters COLOUR = {"M", 0, "", ""}; // "M" (mono) turns graphics off, anything else on

const DropLine LINES[] = {
    name(1, F::user_name, 35),
    ignored(2),
    name(3, F::user_location, 25),
    number(4, F::user_security),
    number(5, F::user_time_left),
    flag(6, F::user_ansi, COLOUR),
    name(7, F::user_password, 15),
    ignored(8, 16),
    name(17, F::user_home_phone, 12),
    ignored(18, 22),
    number(23, F::user_screen_length),
    ignored(24, 28),
    rule(29, com_line_port),
    ignored(30),
    number(31, F::bps),
};

const DropFormat CALLINFO = drop_format(DROP_CALLINFO, LINES, 31);

} // namespace

bool read_callinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    return read_format(CALLINFO, data, size, dc, state);
}
