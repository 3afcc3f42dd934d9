// A caller's name with control bytes in it, from every drop-file format and from the custom drop
// file: the session holds it without bytes 0x00-0x1F and 0x7F (it is shown to other callers,
// stored in the data files and logged), code page 437 letters kept; the BBS's own file comes
// back from the write-back exactly as it was, since the session did not change the name.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/custom_layout.h"
#include "session/drop_files/formats.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

const std::string HOSTILE = "EV\x1b[2JIL\x07\x8e\x7f";
const char *const SESSION_NAME = "Ev[2jil\x8e";

using Reader = bool (*)(const uint8_t *, size_t, DoorControl &, DropFileState &);
using Writer = std::string (*)(const DoorControl &, const DropFileState &);

std::string text_file(int lines, int name_line, const std::string &end) {
    std::vector<std::string> all(static_cast<size_t>(lines), "0");
    all[static_cast<size_t>(name_line - 1)] = HOSTILE;
    if (lines >= 31 && name_line == 10) all[0] = "COM1:"; // DOOR.SYS, the long form
    return join_lines(all, end);
}

// The first name on line 7, no last name on line 8.
std::string dorinfo_file() {
    std::vector<std::string> lines(12, "0");
    lines[6] = HOSTILE;
    lines[7] = "";
    return join_lines(lines, "\n");
}

std::string exitinfo_file() {
    std::string record(476, '\0');
    record[241] = static_cast<char>(HOSTILE.size());
    record.replace(242, HOSTILE.size(), HOSTILE);
    return record;
}

struct Format {
    const char *name;
    Reader read;
    Writer write; // nullptr: not written back
    std::string bytes;
    const char *session_name;
};

TEST(DropFileControlBytes, NameLosesThemWhenReadAndTheFileComesBackAsItWas) {
    const Format formats[] = {
        {"DOOR.SYS", read_door_sys, write_door_sys, text_file(31, 10, "\r\n"), SESSION_NAME},
        {"DOOR.SYS short", read_door_sys, write_door_sys, HOSTILE + "\n1\n9600\n30\nG\n",
         SESSION_NAME},
        {"CHAIN.TXT", read_chain_txt, write_chain_txt, text_file(30, 3, "\n"), SESSION_NAME},
        {"SFDOORS.DAT", read_sfdoors, write_sfdoors, text_file(32, 2, "\r\n"), SESSION_NAME},
        {"DORINFO1.DEF", read_dorinfo, nullptr, dorinfo_file(), SESSION_NAME},
        {"CALLINFO.BBS", read_callinfo, nullptr, text_file(31, 1, "\n"), SESSION_NAME},
        {"DOOR32.SYS", read_door32_sys, nullptr, text_file(11, 6, "\n"), SESSION_NAME},
        // The record's name is taken as it is stored, without name casing.
        {"EXITINFO.BBS", read_exitinfo, nullptr, exitinfo_file(), "EV[2JIL\x8e"},
    };
    for (const Format &f : formats) {
        auto dc = fresh_record();
        DropFileState state;
        ASSERT_TRUE(f.read(bytes_of(f.bytes), f.bytes.size(), *dc, state)) << f.name;
        EXPECT_EQ(std::string(dc->user_name), f.session_name) << f.name;
        if (f.write != nullptr) {
            EXPECT_EQ(f.write(*dc, state), f.bytes) << f.name;
        }
    }
    // EXITINFO.BBS: the record's name field keeps the BBS's bytes too.
    std::string exitinfo = exitinfo_file();
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_exitinfo(bytes_of(exitinfo), exitinfo.size(), *dc, state));
    std::vector<uint8_t> out = write_exitinfo(*dc, state, 0, false);
    EXPECT_EQ(std::string(out.begin(), out.end()), exitinfo);
}

class CustomDropFileControlBytes : public DropFileTest {};

TEST_F(CustomDropFileControlBytes, TextsLoseThem) {
    preset_custom_drop_file_caller();
    apply_custom_drop_item("UserName", HOSTILE.c_str());
    EXPECT_STREQ(door_control.user_name, SESSION_NAME);
    apply_custom_drop_item("City", "Some\x1b[1mwhere\x9c");
    EXPECT_STREQ(door_control.user_location, "Some[1mwhere\x9c");
    apply_custom_drop_item("SystemName", "The\x07 BBS");
    EXPECT_STREQ(door_control.system_name, "The BBS");
}

} // namespace
