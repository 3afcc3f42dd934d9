// EXITINFO.BBS: the four record sizes and the sizes between them, the fields of each, texts
// whose length byte exceeds the field, the minutes charged at exit (Q), the per-type bytes of
// the write-back, bytes no field names round-tripping, and the DORINFO1.DEF read beside it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

using Bytes = std::vector<uint8_t>;

void counted(Bytes &b, size_t offset, const std::string &text) {
    b[offset] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        b[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}
void word(Bytes &b, size_t offset, uint16_t value) {
    b[offset] = static_cast<uint8_t>(value);
    b[offset + 1] = static_cast<uint8_t>(value >> 8);
}
uint16_t word_at(const Bytes &b, size_t offset) {
    return static_cast<uint16_t>(b[offset] | b[offset + 1] << 8);
}
// Bytes no field names hold a pattern, so a write-back that touches them shows.
Bytes patterned(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// A basic record (types 1, 8 and the first part of 2) of `size` bytes.
Bytes basic_record(size_t size) {
    Bytes b = patterned(size);
    word(b, 0, 2400);
    counted(b, 241, "JOHN SMITH");
    counted(b, 277, "Springfield");
    counted(b, 303, "SECRET");
    counted(b, 319, "555-1234");
    counted(b, 332, "555-4321");
    counted(b, 345, "09:30");
    counted(b, 351, "01-14-24");
    b[360] = 8 | 4; // ANSI, page pausing
    word(b, 369, 11);
    word(b, 373, 50);
    word(b, 375, 123);
    word(b, 377, 4);
    word(b, 379, 5);
    word(b, 381, 600);
    word(b, 383, 700);
    word(b, 385, 80);
    word(b, 387, 30); // minutes used today
    word(b, 389, 24);
    counted(b, 400, "02:30");
    counted(b, 420, "14:05");
    word(b, 435, 90); // time limit of this call
    if (size > 453) b[453] = 0;
    if (size > 475) b[475] = 0;
    return b;
}

Bytes large_record() {
    Bytes b = patterned(EXITINFO_LARGE);
    word(b, 0, 9600);
    counted(b, 241, "JOHN SMITH");
    counted(b, 277, "Springfield");
    counted(b, 507, "JOHNNY");
    counted(b, 543, "A fine caller");
    counted(b, 628, "555-1234");
    counted(b, 644, "555-4321");
    counted(b, 660, "09:30");
    counted(b, 666, "01-14-24");
    b[675] = 8;
    b[676] = 2; // AVATAR
    word(b, 691, 50);
    for (int i = 0; i < 6; ++i) {
        uint32_t v = 70000u + static_cast<uint32_t>(i);
        for (int k = 0; k < 4; ++k)
            b[697 + 4 * i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    word(b, 721, 30);
    word(b, 723, 24);
    counted(b, 1137, "07-04-76");
    counted(b, 1146, "12-31-99");
    b[1155] = 80;
    b[1202] = 1; // male
    counted(b, 1210, "SECRET");
    counted(b, 1258, "02:30");
    counted(b, 1278, "14:05");
    word(b, 1293, 60);
    word(b, 1299, 42);
    b[1317] = 1;
    b[1971] = 1;
    b[1972] = 0;
    counted(b, 2182, "Wants to talk");
    b[2276] = 0;
    return b;
}

struct Read {
    std::unique_ptr<DoorControl> dc = fresh_record();
    DropFileState state;
    bool ok = false;
};

Read read(const Bytes &bytes) {
    Read r;
    r.ok = read_exitinfo(bytes.data(), bytes.size(), *r.dc, r.state);
    return r;
}

TEST(Exitinfo, SizeDecidesTheForm) {
    const std::pair<size_t, uint8_t> cases[] = {
        {452, DROP_EXITINFO_BASIC},           {476, DROP_EXITINFO_BASIC},
        {477, DROP_EXITINFO_EXTENDED_BASIC},  {902, DROP_EXITINFO_EXTENDED_BASIC},
        {1492, DROP_EXITINFO_EXTENDED_BASIC}, {1493, DROP_EXITINFO_EXTENDED},
        {2362, DROP_EXITINFO_EXTENDED},       {2363, DROP_EXITINFO_LARGE},
        {4000, DROP_EXITINFO_LARGE},
    };
    for (const auto &c : cases) {
        Read r = read(c.first >= EXITINFO_LARGE ? large_record() : basic_record(c.first));
        if (c.first > EXITINFO_LARGE) {
            Bytes big = large_record();
            big.resize(c.first, 0xAA);
            r = read(big);
        }
        ASSERT_TRUE(r.ok) << c.first;
        EXPECT_EQ(r.state.type, c.second) << c.first;
    }
    for (size_t size : {0u, 1u, 451u}) {
        Bytes b = basic_record(476);
        b.resize(size);
        EXPECT_FALSE(read(b).ok) << size;
    }
}

TEST(Exitinfo, BasicRecordFields) {
    Bytes b = basic_record(476);
    b[475] = 1;
    Read r = read(b);
    ASSERT_TRUE(r.ok);
    const DoorControl &d = *r.dc;
    EXPECT_EQ(d.bps, 2400u);
    EXPECT_STREQ(d.user_name, "JOHN SMITH"); // taken as stored
    EXPECT_STREQ(d.user_location, "Springfield");
    EXPECT_STREQ(d.user_password, "SECRET");
    EXPECT_STREQ(d.user_data_phone, "555-1234");
    EXPECT_STREQ(d.user_home_phone, "555-4321");
    EXPECT_STREQ(d.user_last_time, "09:30");
    EXPECT_STREQ(d.user_last_date, "01-14-24");
    EXPECT_EQ(d.user_messages, 11);
    EXPECT_EQ(d.user_security, 50);
    EXPECT_EQ(d.user_calls, 123u);
    EXPECT_EQ(d.user_uploads, 4u);
    EXPECT_EQ(d.user_downloads, 5u);
    EXPECT_EQ(d.user_upload_k, 600u);
    EXPECT_EQ(d.user_download_k, 700u);
    EXPECT_EQ(d.user_today_k, 80u);
    EXPECT_EQ(d.user_minutes_used, 30);
    EXPECT_EQ(d.user_screen_length, 24);
    EXPECT_STREQ(d.event_time, "02:30");
    EXPECT_STREQ(d.user_login_time, "14:05");
    EXPECT_EQ(d.user_wants_chat, 1);
    EXPECT_EQ(d.user_ansi, 1);
    EXPECT_EQ(d.user_avatar, 0);
    EXPECT_EQ(d.page_pausing, 1);
}

TEST(Exitinfo, WantsChatOffsetOfTheExtendedBasicRecord) {
    Bytes b = basic_record(902);
    b[453] = 1;
    b[475] = 0;
    EXPECT_EQ(read(b).dc->user_wants_chat, 1);
    b[453] = 0;
    b[475] = 1;
    EXPECT_EQ(read(b).dc->user_wants_chat, 0);
}

TEST(Exitinfo, ExtensionFields) {
    Bytes b = basic_record(EXITINFO_EXTENDED_MIN);
    size_t x = EXITINFO_BASIC;
    counted(b, x + 453, "JOHNNY");
    counted(b, x + 489, std::string(80, 'c')); // the record's 80: the session field holds 79
    counted(b, x + 604, "07-04-76");
    counted(b, x + 613, "12-31-99");
    b[x + 622] = 132;
    b[x + 706] = 1;
    b[x + 707] = 1;
    Read r = read(b);
    ASSERT_TRUE(r.ok);
    EXPECT_STREQ(r.dc->user_alias, "JOHNNY");
    EXPECT_EQ(std::string(r.dc->user_comment), std::string(79, 'c'));
    EXPECT_STREQ(r.dc->user_birthday, "07-04-76");
    EXPECT_STREQ(r.dc->user_expiry_date, "12-31-99");
    EXPECT_EQ(r.dc->user_screen_width, 132);
    EXPECT_EQ(r.dc->error_free_connection, 1);
    EXPECT_EQ(r.dc->sysop_next, 1);

    // Unchanged, the comment goes back with all 80 characters; all bytes round-trip.
    EXPECT_EQ(write_exitinfo(*r.dc, r.state, 0, false), b);
}

TEST(Exitinfo, LargeRecordFields) {
    Read r = read(large_record());
    ASSERT_TRUE(r.ok);
    const DoorControl &d = *r.dc;
    EXPECT_EQ(d.bps, 9600u);
    EXPECT_STREQ(d.user_name, "JOHN SMITH");
    EXPECT_STREQ(d.user_alias, "JOHNNY");
    EXPECT_STREQ(d.user_comment, "A fine caller");
    EXPECT_STREQ(d.user_data_phone, "555-1234");
    EXPECT_STREQ(d.user_home_phone, "555-4321");
    EXPECT_EQ(d.user_calls, 70000u);
    EXPECT_EQ(d.user_today_k, 70005u);
    EXPECT_EQ(d.user_minutes_used, 30);
    EXPECT_STREQ(d.user_birthday, "07-04-76");
    EXPECT_EQ(d.user_screen_width, 80);
    EXPECT_EQ(d.user_sex, 'M');
    EXPECT_STREQ(d.user_password, "SECRET");
    EXPECT_EQ(d.user_time_left, 60);
    EXPECT_EQ(d.user_record_number, 42);
    EXPECT_EQ(d.user_wants_chat, 1);
    EXPECT_EQ(d.error_free_connection, 1);
    EXPECT_STREQ(d.chat_reason, "Wants to talk");
    EXPECT_EQ(d.user_ansi, 1);
    EXPECT_EQ(d.user_avatar, 1);
    EXPECT_EQ(d.page_pausing, 0);
}

TEST(Exitinfo, LengthBytesAboveTheFieldGiveEmptyTexts) {
    Bytes b = large_record();
    b[241] = 40;  // name: 35 at most
    b[2182] = 78; // chat reason: 77 at most
    b[543] = 255;
    Read r = read(b);
    ASSERT_TRUE(r.ok);
    EXPECT_STREQ(r.dc->user_name, "");
    EXPECT_STREQ(r.dc->chat_reason, "");
    EXPECT_STREQ(r.dc->user_comment, "");
    // Not changed by the session, the stored bytes stay as they were.
    EXPECT_EQ(write_exitinfo(*r.dc, r.state, 0, false), b);
}

TEST(Exitinfo, BytesNoFieldNamesRoundTrip) {
    // Every size; the record is written back as read when the session changed nothing.
    for (size_t size : {476u, 902u, 1493u}) {
        Bytes b = basic_record(size);
        if (size == 902) b[700] = b[702] = 0; // the hang-up and RIP flags as this exit sets them
        Read r = read(b);
        ASSERT_TRUE(r.ok) << size;
        EXPECT_EQ(write_exitinfo(*r.dc, r.state, 0, false), b) << size;
    }
    Bytes large = large_record();
    Read r = read(large);
    EXPECT_EQ(write_exitinfo(*r.dc, r.state, 0, false), large);
}

// Values the door reads in another form than the record stores them come back as stored when
// the session did not change them: a sex byte that is neither 1 nor 2 (read as 'F'), calls
// beyond 16 bits in the basic record's 16-bit field.
TEST(Exitinfo, UnchangedValuesKeepTheirBytes) {
    Bytes large = large_record();
    large[1202] = 0;
    Read r = read(large);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.dc->user_sex, 'F');
    EXPECT_EQ(write_exitinfo(*r.dc, r.state, 0, false), large);
    r.dc->user_sex = 'M'; // changed: written in the record's form
    EXPECT_EQ(write_exitinfo(*r.dc, r.state, 0, false)[1202], 1);
}

TEST(Exitinfo, MinutesCharged) {
    // Q = time the file gave - time left now - whole minutes in the door.
    EXPECT_EQ(exitinfo_minutes_q(60, 40, 1000, 1000 + 20 * 60 + 59), 0);
    EXPECT_EQ(exitinfo_minutes_q(60, 50, 1000, 1000 + 20 * 60), -10); // sysop gave 10 more
    EXPECT_EQ(exitinfo_minutes_q(60, 30, 1000, 1000 + 20 * 60), 10);  // sysop took 10
    EXPECT_EQ(exitinfo_minutes_q(60, 60, 1000, 900), 0);              // clock went back
}

TEST(Exitinfo, MinusTenMinutesForEveryType) {
    for (size_t size : {476u, 902u, 1493u}) {
        Bytes b = basic_record(size);
        Read r = read(b);
        ASSERT_TRUE(r.ok);
        Bytes out = write_exitinfo(*r.dc, r.state, -10, false);
        EXPECT_EQ(word_at(out, 387), 20) << size;  // minutes used today drop by 10
        EXPECT_EQ(word_at(out, 435), 100) << size; // the call's limit grows by 10
        EXPECT_EQ(r.dc->user_minutes_used, 20) << size;
    }
    Bytes large = large_record();
    Read r = read(large);
    Bytes out = write_exitinfo(*r.dc, r.state, -10, false);
    EXPECT_EQ(word_at(out, 721), 20);
    EXPECT_EQ(word_at(out, 435), word_at(large, 435)); // no limit field in this record
}

TEST(Exitinfo, ChargesNeverWrap) {
    Bytes b = basic_record(476);
    word(b, 387, 5);
    word(b, 435, 32760);
    Read r = read(b);
    Bytes out = write_exitinfo(*r.dc, r.state, -10, false);
    EXPECT_EQ(word_at(out, 387), 0);
    EXPECT_EQ(word_at(out, 435), 32767);
}

TEST(Exitinfo, TypeSpecificWriteBack) {
    // Type 1 shorter than 476 bytes grows to 476; the new bytes are 0 but for the chat flag.
    Bytes shorter = basic_record(460);
    Read r1 = read(shorter);
    r1.dc->user_wants_chat = 1;
    Bytes out1 = write_exitinfo(*r1.dc, r1.state, 0, false);
    ASSERT_EQ(out1.size(), 476u);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), out1.begin()));
    for (size_t i = 460; i < 475; ++i)
        EXPECT_EQ(out1[i], 0) << i;
    EXPECT_EQ(out1[475], 1);

    // Type 2: basic record and extension, 1493 bytes.
    Read r2 = read(basic_record(2000));
    EXPECT_EQ(write_exitinfo(*r2.dc, r2.state, 0, false).size(), 1493u);

    // Type 8: the hang-up and RIP flags reach a file that holds them; at least 644 bytes.
    Read r8 = read(basic_record(902));
    r8.dc->user_rip = 1;
    Bytes out8 = write_exitinfo(*r8.dc, r8.state, 0, true);
    ASSERT_EQ(out8.size(), 902u);
    EXPECT_EQ(out8[700], 1);
    EXPECT_EQ(out8[702], 1);
    Read small8 = read(basic_record(500));
    EXPECT_EQ(write_exitinfo(*small8.dc, small8.state, 0, true).size(), 644u);

    // Type 11: speed, sex as 1 or 2, the time left, changed texts.
    Read r11 = read(large_record());
    r11.dc->bps = 19200;
    r11.dc->user_sex = 'F';
    r11.dc->user_time_left = 12;
    copy_text(r11.dc->user_name, "John Smith");
    Bytes out11 = write_exitinfo(*r11.dc, r11.state, 0, false);
    ASSERT_EQ(out11.size(), EXITINFO_LARGE);
    EXPECT_EQ(word_at(out11, 0), 19200);
    EXPECT_EQ(out11[1202], 2);
    EXPECT_EQ(word_at(out11, 1293), 12);
    EXPECT_EQ(std::string(out11.begin() + 241, out11.begin() + 252), "\x0aJohn Smith");
}

class ExitinfoFile : public DropFileTest {
  protected:
    std::vector<std::string> dorinfo = {"My BBS", "ALICE", "SYSOP",       "COM1", "2400", "0",
                                        "JOHN",   "SMITH", "SPRINGFIELD", "1",    "77",   "45"};
    void write_bytes(const std::string &name, const Bytes &b) {
        write_file(path(name), std::string(b.begin(), b.end()));
    }
};

TEST_F(ExitinfoFile, ReadWithDorinfo1BesideItAndWrittenBackInPlace) {
    Bytes large = large_record();
    large[241] = 40; // no usable name in the record: the DORINFO1.DEF gives it
    std::string bbs = subdirectory("bbs");
    write_file(bbs + "/exitinfo.bbs", std::string(large.begin(), large.end()));
    write_file(bbs + "/Dorinfo1.Def", join_lines(dorinfo, "\r\n"));
    copy_text(door_control.drop_file_path, bbs.c_str());
    door_control.node = 5;
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_EXITINFO_LARGE);
    EXPECT_EQ(door_control.exitinfo_writeback, 1);
    EXPECT_STREQ(door_control.user_name, "John Smith");
    EXPECT_EQ(door_control.user_security, 77); // DORINFO1.DEF wins
    EXPECT_EQ(door_control.user_time_left, 45);
    EXPECT_EQ(door_control.user_avatar, 1); // only the record knows

    write_drop_file_back(false, -10);
    std::string written = read_file(bbs + "/exitinfo.bbs");
    ASSERT_EQ(written.size(), EXITINFO_LARGE);
    Bytes out(written.begin(), written.end());
    EXPECT_EQ(word_at(out, 721), 20);
    // The session did not change the name the DORINFO1.DEF gave: the record's field stays as
    // the BBS wrote it.
    EXPECT_EQ(out[241], 40);
    EXPECT_EQ(door_control.exitinfo_writeback, 0);
}

// The DORINFO1.DEF beside the record gives a speed the record's 16 bits cannot hold: the session
// did not change it, so the record keeps its own.
TEST_F(ExitinfoFile, SpeedOfTheDorinfoDoesNotOverwriteTheRecords) {
    Bytes large = large_record();
    std::vector<std::string> lines = dorinfo;
    lines[4] = "115200";
    write_bytes("EXITINFO.BBS", large);
    write_file(path("DORINFO1.DEF"), join_lines(lines, "\r\n"));
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.bps, 115200u);
    write_drop_file_back(false, 0);
    std::string written = read_file(path("EXITINFO.BBS"));
    EXPECT_EQ(written, std::string(large.begin(), large.end()));
}

TEST_F(ExitinfoFile, SettingNamingTheFileFindsDorinfo1InItsDirectory) {
    std::string bbs = subdirectory("node2");
    write_file(bbs + "/EXITINFO.BBS", std::string(476, '\0'));
    write_file(bbs + "/DORINFO1.DEF", join_lines(dorinfo, "\n"));
    copy_text(door_control.drop_file_path, (bbs + "/EXITINFO.BBS").c_str());
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_EXITINFO_BASIC);
    EXPECT_STREQ(door_control.user_name, "John Smith");
}

TEST_F(ExitinfoFile, MissingOrShortDorinfo1Fails) {
    write_bytes("EXITINFO.BBS", basic_record(476));
    EXPECT_FALSE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_NONE);
    EXPECT_EQ(door_control.exitinfo_writeback, 0);
    write_file(path("DORINFO1.DEF"), "My BBS\nALICE\n");
    EXPECT_FALSE(read_drop_file());
    write_drop_file_back(false, -10); // nothing read: nothing written
    std::string kept = read_file(path("EXITINFO.BBS"));
    Bytes original = basic_record(476);
    EXPECT_EQ(kept, std::string(original.begin(), original.end()));
}

} // namespace
