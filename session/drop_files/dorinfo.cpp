// DORINFOx.DEF: twelve lines naming the BBS, the sysop, the line and the caller. Read only; the
// speed and network lines are kept as read. The rules: the port of a "COMn" line, the speed
// (none without a port), and a last name appended to the first.
#include "session/drop_files/formats.h"

#include <string>

namespace {

using namespace drop_rows;
using F = DropField;

// Line 5, kept as read: the speed, 0 when there is no port.
bool speed(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.bps = dc.port == -1 ? 0 : clamp_u32(leading_number(line.text));
    state.mark(F::bps);
    return true;
}

// Appends a blank and the first n characters of a name part when it is not empty.
void append_name_part(char *field, size_t size, std::string_view part, size_t n) {
    char cased[DROP_LINE_MAX + 1];
    put_name(cased, sizeof cased, part, n);
    if (cased[0] == '\0') return;
    std::string joined = std::string(field) + " " + cased;
    copy_text(field, size, joined.c_str());
}

// Lines 3 and 8: the last names of the sysop and the caller.
bool sysop_last_name(const TextLine &line, int, DoorControl &dc, DropFileState &) {
    append_name_part(dc.sysop_name, sizeof dc.sysop_name, line.text, 19);
    return true;
}
bool caller_last_name(const TextLine &line, int, DoorControl &dc, DropFileState &) {
    append_name_part(dc.user_name, sizeof dc.user_name, line.text, 17);
    return true;
}

const FlagLetters GRAPHICS = {"0", 0, "1", "0"}; // "0" turns graphics off, anything else on

const DropLine LINES[] = {
    text(1, F::system_name, 39),
    name(2, F::sysop_name, 19),
    rule(3, sysop_last_name),
    rule(4, com_line_port),
    kept(5).then(speed),
    kept(6), // network flag
    name(7, F::user_name, 17),
    rule(8, caller_last_name),
    name(9, F::user_location, 25),
    flag(10, F::user_ansi, GRAPHICS),
    number(11, F::user_security),
    number(12, F::user_time_left),
};

const DropFormat DORINFO = drop_format(DROP_DORINFO, LINES, 12);

} // namespace

bool read_dorinfo(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    return read_format(DORINFO, data, size, dc, state);
}
