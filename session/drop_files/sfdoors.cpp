// SFDOORS.DAT: 32 lines and 7 optional ones. SFMAIN.DAT, SFFILE.DAT, SFMESS.DAT and
// SFSYSOP.DAT share the layout and are read and written back the same way, to the file that
// was read. The write-back has the 39 lines when line 33 was there, else 32. One rule: line 15,
// kept as read, also gives the login time.
#include "session/drop_files/formats.h"

#include <cstdio>

namespace {

using namespace drop_rows;
using F = DropField;

constexpr int REQUIRED_LINES = 32;
constexpr int ALL_LINES = 39;

// Line 15: minutes after midnight of the login.
bool login_minutes(const TextLine &line, int, DoorControl &dc, DropFileState &state) {
    int64_t minutes = leading_number(line.text);
    if (minutes < 0) minutes = 0;
    char login[48];
    snprintf(login, sizeof login, "%02lld:%02lld", static_cast<long long>(minutes / 60),
             static_cast<long long>(minutes % 60));
    copy_text(dc.user_login_time, login);
    state.mark(F::user_login_time);
    return true;
}

const FlagLetters TRUE_FALSE = {"Tt", 1, "TRUE", "FALSE"};

const DropLine LINES[] = {
    number(1, F::user_record_number),
    name(2, F::user_name, 35),
    name(3, F::user_password, 15),
    kept(4),
    number(5, F::bps),
    number(6, F::port, 1),
    number(7, F::user_time_left),
    kept(8, 9),
    flag(10, F::user_ansi, TRUE_FALSE),
    number(11, F::user_security),
    number(12, F::user_uploads),
    number(13, F::user_downloads),
    kept(14),
    kept(15).then(login_minutes),
    kept(16),
    flag(17, F::sysop_next, TRUE_FALSE),
    kept(18, 20),
    flag(21, F::error_free_connection, TRUE_FALSE),
    kept_number(22, LineRead::kept_unsigned),
    kept_number(23, LineRead::kept_unsigned),
    number(24, F::node),
    kept(25, 27),
    number(28, F::user_today_k),
    number(29, F::user_upload_k),
    number(30, F::user_download_k),
    name(31, F::user_home_phone, 12),
    name(32, F::user_location, 25),
    kept(33), // optional from here on
    flag(34, F::user_rip, TRUE_FALSE),
    flag(35, F::user_wants_chat, TRUE_FALSE),
    kept(36),
    number(37, F::port_irq),
    number(38, F::port_address),
    kept(39),
};

const DropFormat SFDOORS = drop_format(DROP_SFDOORS, LINES, REQUIRED_LINES);

} // namespace

bool read_sfdoors(const uint8_t *data, size_t size, DoorControl &dc, DropFileState &state) {
    bool ok = read_format(SFDOORS, data, size, dc, state);
    state.sfdoors_optional = state.lines_read > REQUIRED_LINES;
    return ok;
}

std::string write_sfdoors(const DoorControl &dc, const DropFileState &state) {
    return write_format(SFDOORS, state.sfdoors_optional ? ALL_LINES : REQUIRED_LINES, dc, state);
}
