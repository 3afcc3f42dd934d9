// CHAIN.TXT: 30 lines, and any further ones the BBS writes (WWIV writes 37). The caller's
// details are read into the session record; the write-back re-creates every line read, the
// interpreted ones from the record and the others as read. Lines 22 and 23 are the BBS's name
// and the sysop's name, kept as read. The rules below are the lines no plain kind describes:
// the sex letter, the remote flag, the seconds left, the speed ("KB" for a local session) and
// the two names.
#include "session/drop_files/formats.h"

#include <cstdio>
#include <string>

namespace {

using namespace drop_rows;
using F = DropField;

// Line 6: the first character.
bool sex(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.user_sex = line.text.empty() ? 0 : static_cast<uint8_t>(line.text[0]);
    state.mark(F::user_sex);
    return true;
}
void write_sex(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    out.line(dc.user_sex == 0 ? std::string() : std::string(1, static_cast<char>(dc.user_sex)));
}

// Line 15: the remote flag follows from the speed at exit.
void write_remote(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    out.line(dc.bps == 0 ? "0" : "1");
}

// Line 16: seconds left, truncated to minutes; written back "    %d.00".
bool seconds_left(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    dc.user_time_left = clamp_i16(leading_number(line.text) / 60);
    state.mark(F::user_time_left);
    return true;
}
void write_seconds_left(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    char text[32];
    snprintf(text, sizeof text, "    %d.00", dc.user_time_left * 60);
    out.line(text);
}

// Line 20: the speed; "KB" (a local session) reads as 0 and is written for speed 0.
void write_speed(const DoorControl &dc, const DropFileState &, DropLineWriter &out) {
    if (dc.bps == 0)
        out.line("KB");
    else
        out.number(dc.bps);
}

// Line 22: the BBS's name.
bool bbs_name(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    put_text(dc.system_name, sizeof dc.system_name, line.text, sizeof dc.system_name - 1);
    state.mark(F::system_name);
    return true;
}

// Line 23: the sysop's name.
bool sysop_name(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    put_name(dc.sysop_name, sizeof dc.sysop_name, line.text, sizeof dc.sysop_name - 1);
    state.mark(F::sysop_name);
    return true;
}

constexpr int REQUIRED_LINES = 30;

const DropLine LINES[] = {
    number(1, F::user_record_number),
    name(2, F::user_alias, 34),
    name(3, F::user_name, 34),
    name(4, F::user_callsign, 11),
    kept(5),
    rule(6, sex).written(write_sex),
    kept(7),
    text(8, F::user_last_date, 8),
    number(9, F::user_screen_width),
    number(10, F::user_screen_length),
    number(11, F::user_security),
    kept_number(12), // sysop flag
    kept_number(13), // co-sysop flag
    number(14, F::user_ansi),
    ignored(15).written(write_remote),
    rule(16, seconds_left).written(write_seconds_left),
    kept(17, 19),
    number(20, F::bps).written(write_speed),
    number(21, F::port, 1),
    kept(22).then(bbs_name),
    kept(23).then(sysop_name),
    kept(24, DROP_LINES_MAX), // further values; lines after 30 are there when the BBS wrote them
};

const DropFormat CHAIN_TXT = drop_format(DROP_CHAIN_TXT, LINES, REQUIRED_LINES);

} // namespace

bool read_chain_txt(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    return read_format(CHAIN_TXT, data, size, dc, state);
}

std::string write_chain_txt(const DoorControl &dc, const DropFileState &state) {
    return write_format(CHAIN_TXT,
                        state.lines_read > REQUIRED_LINES ? state.lines_read : REQUIRED_LINES, dc,
                        state);
}
