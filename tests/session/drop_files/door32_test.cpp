// DOOR32.SYS: how the caller is connected (standard I/O, or a serial or socket descriptor),
// the caller, the emulation, lenient and clamped numbers, and its place after the classic names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

// Feeds DOOR32.SYS texts to read_door32_sys and checks the session record it fills. This helper
// gives the eleven lines of a valid file, with the comm type and handle left to the test; others
// replace a single line by index. read() parses into a new record, so tests that need values set
// beforehand make a Read themselves, fill its record and call the reader directly. The last test
// goes through read_drop_file and the global door_control instead, with files on disk.
std::vector<std::string> door32_lines(const char *type, const char *handle) {
    return {type, handle, "115200", "Mystic BBS 1.12", "42", "JOHN SMITH", "johnny", "50",
            "60", "1",    "3"};
}

// One parse and its outcome. Each Read owns a new record, so cases in a loop cannot affect one
// another.
struct Read {
    std::unique_ptr<DoorControl> dc = fresh_record();
    DropFileState state;
    bool ok = false;
};

Read read(const std::vector<std::string> &lines, const char *end = "\n") {
    Read r;
    // Gone when the function returns, so what the tests look at afterwards must not point into it.
    std::string bytes = join_lines(lines, end);
    r.ok = read_door32_sys(bytes_of(bytes), bytes.size(), *r.dc, r.state);
    return r;
}

TEST(Door32Sys, ReadsTheCaller) {
    Read r = read(door32_lines("2", "5"), "\r\n");
    ASSERT_TRUE(r.ok);
    const DoorControl &d = *r.dc;
    EXPECT_EQ(r.state.type, DROP_DOOR32_SYS);
    EXPECT_EQ(d.bps, 115200u);
    EXPECT_STREQ(d.system_name, "Mystic BBS 1.12");
    EXPECT_EQ(d.user_record_number, 42);
    // Caller names are given name casing, "johnny" included, while the BBS name above stays as
    // written.
    EXPECT_STREQ(d.user_name, "John Smith");
    EXPECT_STREQ(d.user_alias, "Johnny");
    EXPECT_EQ(d.user_security, 50);
    EXPECT_EQ(d.user_time_left, 60);
    EXPECT_EQ(d.user_ansi, 1);
    EXPECT_EQ(d.node, 3);
}

TEST(Door32Sys, CommTypeAndHandleChooseTheLink) {
    struct Case {
        const char *type, *handle;
        uint8_t kind, telnet;
        // -1 stands for no descriptor. 0 is a valid one, as the row with type 2 and handle 0
        // shows; 99999999999 does not fit 32 bits and must not be cut down to some other
        // descriptor.
        int32_t descriptor;
    } cases[] = {
        {"0", "0", LINK_KIND_STDIO, 0, -1},  // standard I/O door
        {"0", "7", LINK_KIND_STDIO, 0, -1},  // type 0 whatever the handle
        {"2", "-1", LINK_KIND_STDIO, 0, -1}, // some BBS software: type 2, handle -1
        {"1", "-1", LINK_KIND_STDIO, 0, -1},
        {"1", "4", LINK_KIND_HANDLE, 0, 4}, // serial descriptor
        // Type 2 is a socket like type 1: the door speaks telnet on it only with -TELNET.
        {"2", "0", LINK_KIND_HANDLE, 0, 0},
        {"2", "12", LINK_KIND_HANDLE, 0, 12},
        {"9", "12", LINK_KIND_STDIO, 0, -1},          // unknown type: standard I/O
        {"2", "99999999999", LINK_KIND_STDIO, 0, -1}, // no such descriptor
    };
    for (const Case &c : cases) {
        Read r;
        r.dc->port_handle = -1;
        std::string bytes = join_lines(door32_lines(c.type, c.handle), "\n");
        ASSERT_TRUE(read_door32_sys(bytes_of(bytes), bytes.size(), *r.dc, r.state));
        EXPECT_EQ(r.dc->link_kind, c.kind) << c.type << " " << c.handle;
        EXPECT_EQ(r.dc->link_telnet, c.telnet) << c.type << " " << c.handle;
        EXPECT_EQ(r.dc->port_handle, c.descriptor) << c.type << " " << c.handle;
        // Holds for standard I/O too: speed 0 or port -1 would make the caller a local session.
        EXPECT_NE(r.dc->bps, 0u); // always a remote session
        EXPECT_NE(r.dc->port, -1);
    }
}

TEST(Door32Sys, TheCommandLinesLinkChoiceStands) {
    // -HANDLE, -CONNECT and -TELNET were given before the file is read; the file's comm type
    // and handle never undo them.
    struct Case {
        const char *name;
        // What the command line left in the record. A kind other than LINK_KIND_AUTO stands
        // together with its handle: with 5 given, the file's 9 is ignored. With LINK_KIND_AUTO the
        // file's type 1 and handle 4 are taken, and the telnet choice is kept.
        uint8_t kind_before, telnet_before;
        int32_t handle_before;
        const char *type, *handle;
        uint8_t kind, telnet;
        int32_t descriptor;
    } cases[] = {
        {"-CONNECT, file says standard I/O", LINK_KIND_CONNECT, 0, -1, "0", "0", LINK_KIND_CONNECT,
         0, -1},
        {"-CONNECT -TELNET, file gives a socket", LINK_KIND_CONNECT, 1, -1, "2", "9",
         LINK_KIND_CONNECT, 1, -1},
        {"-HANDLE 5 -TELNET, file says standard I/O", LINK_KIND_HANDLE, 1, 5, "2", "-1",
         LINK_KIND_HANDLE, 1, 5},
        {"-HANDLE 5, file gives another socket", LINK_KIND_HANDLE, 0, 5, "2", "9", LINK_KIND_HANDLE,
         0, 5},
        {"-TELNET alone, file gives a descriptor", LINK_KIND_AUTO, 1, -1, "1", "4",
         LINK_KIND_HANDLE, 1, 4},
    };
    for (const Case &c : cases) {
        Read r;
        r.dc->link_kind = c.kind_before;
        r.dc->link_telnet = c.telnet_before;
        r.dc->port_handle = c.handle_before;
        // Set in every row to show that reading the file does not clear it.
        r.dc->connect_port = 2323;
        std::string bytes = join_lines(door32_lines(c.type, c.handle), "\n");
        ASSERT_TRUE(read_door32_sys(bytes_of(bytes), bytes.size(), *r.dc, r.state)) << c.name;
        EXPECT_EQ(r.dc->link_kind, c.kind) << c.name;
        EXPECT_EQ(r.dc->link_telnet, c.telnet) << c.name;
        EXPECT_EQ(r.dc->port_handle, c.descriptor) << c.name;
        EXPECT_EQ(r.dc->connect_port, 2323) << c.name;
        EXPECT_STREQ(r.dc->user_name, "John Smith") << c.name; // the caller is still read
    }
}

TEST(Door32Sys, NumbersAreLenientAndClamped) {
    struct Case {
        int line; // 1-based
        std::string text;
        // The lambdas capture nothing, so a plain function pointer can hold them.
        void (*check)(const DoorControl &);
    } cases[] = {
        {3, "0", [](const DoorControl &d) { EXPECT_EQ(d.bps, 38400u); }},
        {3, "", [](const DoorControl &d) { EXPECT_EQ(d.bps, 38400u); }},
        {3, "19200 baud", [](const DoorControl &d) { EXPECT_EQ(d.bps, 19200u); }},
        {9, "3600", [](const DoorControl &d) { EXPECT_EQ(d.user_time_left, 1440); }},
        {9, "1440", [](const DoorControl &d) { EXPECT_EQ(d.user_time_left, 1440); }},
        {9, "-5", [](const DoorControl &d) { EXPECT_EQ(d.user_time_left, 0); }},
        {8, "70000", [](const DoorControl &d) { EXPECT_EQ(d.user_security, 65535); }},
        {5, "-3", [](const DoorControl &d) { EXPECT_EQ(d.user_record_number, 0); }},
        {11, "0", [](const DoorControl &d) { EXPECT_EQ(d.node, 7); }}, // no node: unchanged
        {11, "x", [](const DoorControl &d) { EXPECT_EQ(d.node, 7); }},
        {6, std::string(80, 'N'),
         [](const DoorControl &d) { EXPECT_EQ(strlen(d.user_name), 35u); }},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = door32_lines("0", "0");
        lines[c.line - 1] = c.text;
        Read r;
        r.dc->node = 7;
        std::string bytes = join_lines(lines, "\n");
        ASSERT_TRUE(read_door32_sys(bytes_of(bytes), bytes.size(), *r.dc, r.state)) << c.text;
        SCOPED_TRACE(c.text);
        c.check(*r.dc);
    }
}

TEST(Door32Sys, Emulation) {
    struct Case {
        // AVATAR and RIP each bring ANSI with them ("2" and "3"); "4" gives ANSI alone, and "5" is
        // treated like "0".
        const char *line;
        uint8_t ansi, avatar, rip;
    } cases[] = {
        {"0", 0, 0, 0}, {"1", 1, 0, 0}, {"2", 1, 1, 0}, {"3", 1, 0, 1},
        {"4", 1, 0, 0}, {"5", 0, 0, 0}, {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = door32_lines("0", "0");
        lines[9] = c.line;
        Read r;
        // With both set, the rows that expect 0 prove that the reader clears them rather than
        // merely not setting them.
        r.dc->user_avatar = r.dc->user_rip = 1; // set before: the file decides
        std::string bytes = join_lines(lines, "\n");
        ASSERT_TRUE(read_door32_sys(bytes_of(bytes), bytes.size(), *r.dc, r.state));
        EXPECT_EQ(r.dc->user_ansi, c.ansi) << c.line;
        EXPECT_EQ(r.dc->user_avatar, c.avatar) << c.line;
        EXPECT_EQ(r.dc->user_rip, c.rip) << c.line;
    }
}

TEST(Door32Sys, TenLinesFail) {
    std::vector<std::string> lines = door32_lines("0", "0");
    // Drops the node line. Its value may be unusable, as the clamping test shows, but the line
    // itself must be there.
    lines.pop_back();
    EXPECT_FALSE(read(lines).ok);
}

class Door32File : public DropFileTest {};

TEST_F(Door32File, ClassicFilesOfTheSameAgeComeFirstAndDoor32IsNotWrittenBack) {
    std::string door32 = join_lines(door32_lines("0", "0"), "\n");
    write_file(path("door32.sys"), door32);
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_DOOR32_SYS);
    EXPECT_EQ(door_control.link_kind, LINK_KIND_STDIO);
    // Differs from the file's 60, so a write-back would show in the comparison below.
    door_control.user_time_left = 5;
    write_drop_file_back(false, 0);
    EXPECT_EQ(read_file(path("door32.sys")), door32);

    // A DOOR.SYS written at the same time wins by list order.
    std::vector<std::string> door_sys(31, "0");
    // "COM1:" with 31 lines makes this the long form, hence the type expected at the end.
    door_sys[0] = "COM1:";
    write_file(path("DOOR.SYS"), join_lines(door_sys, "\n"));
    time_t when = local_time(12, 0, 0);
    set_mtime(path("DOOR.SYS"), when);
    // Four seconds newer and still not chosen: times this close count as equal, and the order of
    // the names decides.
    set_mtime(path("door32.sys"), when + 4);
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_DOOR_SYS_31);
}

} // namespace
