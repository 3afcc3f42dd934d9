// Hostile drop files: every prefix of a valid file and pseudo-random bytes through every reader.
// Whatever the bytes, each text field of the session record ends inside its array, the read
// succeeds or fails as a whole, and the write-back produces the file's line count.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

using Reader = bool (*)(const uint8_t *, size_t, DoorControl &, DropFileState &);

// Every text field of the session record a drop file can fill, with its size.
void expect_texts_terminated(const DoorControl &d, const std::string &context) {
    // The macro takes name, address and size from the same member, so they cannot disagree. The
    // size is right only for arrays: for a pointer member sizeof would give the size of the
    // pointer. A new text field is checked only once it is added to this list.
    struct Field {
        const char *name;
        const char *text;
        size_t size;
    } fields[] = {
#define FIELD(f) {#f, d.f, sizeof d.f}
        FIELD(system_name),     FIELD(sysop_name),      FIELD(user_name),
        FIELD(user_location),   FIELD(user_password),   FIELD(user_data_phone),
        FIELD(user_home_phone), FIELD(user_last_time),  FIELD(user_last_date),
        FIELD(event_time),      FIELD(user_login_time), FIELD(user_alias),
        FIELD(user_comment),    FIELD(user_birthday),   FIELD(user_expiry_date),
        FIELD(chat_reason),     FIELD(user_callsign),
#undef FIELD
    };
    // memchr stops at the field's own size. strlen would run on into the next member and find a
    // NUL there, hiding a missing one here.
    for (const Field &f : fields)
        EXPECT_NE(memchr(f.text, '\0', f.size), nullptr) << f.name << " " << context;
}

std::string random_text(std::mt19937 &random, size_t size) {
    // Mostly digits, letters, commas, CR and LF, so that readers get deep into the file.
    static const char alphabet[] = "0123456789COM:YNGRIPTF,\r\n\n\n\x1a\xff\x00 ";
    std::string out(size, ' ');
    // The "- 1" leaves out the NUL that ends the literal; the \x00 written inside it can still be
    // drawn. LF stands there three times, which makes lines short and many.
    for (char &c : out)
        c = alphabet[random() % (sizeof alphabet - 1)];
    return out;
}

std::string long_file(int lines, const std::string &first) {
    std::string out = first + "\n";
    for (int i = 2; i <= lines; ++i)
        out += std::string(i * 7 % 300, static_cast<char>('A' + i % 26)) + "\n";
    return out;
}

TEST(HostileDropFiles, TextReadersNeverOverrunAField) {
    struct Format {
        const char *name;
        Reader read;
        std::string valid;
    } formats[] = {
        {"dorinfo", read_dorinfo, long_file(12, "BBS")},
        {"chain", read_chain_txt, long_file(30, "1")},
        {"sfdoors", read_sfdoors, long_file(39, "1")},
        {"door.sys", read_door_sys, long_file(52, "COM1:")},
        {"door.sys short", read_door_sys, long_file(5, "NAME")},
        {"callinfo", read_callinfo, long_file(31, "NAME")},
        {"door32", read_door32_sys, long_file(11, "2")},
    };
    // The fixed seed makes a failure repeat on the next run. The generator is shared by all
    // formats, so a format or round added early changes the random bytes of those after it.
    std::mt19937 random(12345);
    for (const Format &f : formats) {
        for (size_t cut = 0; cut <= f.valid.size(); cut += 3) {
            // A new record and state for each input, so that nothing a former read stored can
            // affect this one.
            auto dc = fresh_record();
            DropFileState state;
            std::string prefix = f.valid.substr(0, cut);
            // The result is ignored: a prefix may be refused or accepted, and the texts must end
            // inside their fields either way.
            f.read(bytes_of(prefix), prefix.size(), *dc, state);
            expect_texts_terminated(*dc, std::string(f.name) + " cut " + std::to_string(cut));
        }
        for (int round = 0; round < 200; ++round) {
            auto dc = fresh_record();
            DropFileState state;
            std::string bytes = random_text(random, random() % 2000);
            // The write-back is tried only after a read that succeeded, as it works from the state
            // that read filled.
            if (!f.read(bytes_of(bytes), bytes.size(), *dc, state)) continue;
            expect_texts_terminated(*dc, std::string(f.name) + " random");
            // The writer is chosen by the type the reader found, not by the table entry, because
            // read_door_sys can report three layouts. A type without a writer here gives an empty
            // text and zero expected lines.
            std::string out = state.type == DROP_CHAIN_TXT ? write_chain_txt(*dc, state)
                              : state.type == DROP_SFDOORS ? write_sfdoors(*dc, state)
                              : (state.type == DROP_DOOR_SYS_31 || state.type == DROP_DOOR_SYS_52 ||
                                 state.type == DROP_DOOR_SYS_SHORT)
                                  ? write_door_sys(*dc, state)
                                  : std::string();
            // CHAIN.TXT goes back with every line read: 30, or the further ones up to 52.
            size_t expected_lines =
                state.type == DROP_CHAIN_TXT ? static_cast<size_t>(std::max(30, state.lines_read))
                : state.type == DROP_SFDOORS ? (state.sfdoors_optional ? 39 : 32)
                : state.type == DROP_DOOR_SYS_31    ? 31
                : state.type == DROP_DOOR_SYS_52    ? 52
                : state.type == DROP_DOOR_SYS_SHORT ? 5
                                                    : 0;
            // A value that held a line end of its own would shift every later line.
            size_t ends = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
            // One line end fewer is allowed because a last line read without one may go back as it
            // was: a 31-line DOOR.SYS holds 31 or 30 LFs.
            EXPECT_TRUE(ends == expected_lines || ends + 1 == expected_lines) << f.name;
        }
    }
}

// The sizes lie on and around the limits at which the layout changes, such as 451 and 452 or 1492
// and 1493, since a wrong comparison shows only there.
TEST(HostileDropFiles, ExitinfoOfAnySizeAndContent) {
    std::mt19937 random(777);
    for (size_t size : {451u, 452u, 475u, 476u, 477u, 643u, 644u, 701u, 902u, 1492u, 1493u, 2362u,
                        2363u, 3000u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> bytes(size);
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(random());
            auto dc = fresh_record();
            DropFileState state;
            bool ok = read_exitinfo(bytes.data(), bytes.size(), *dc, state);
            // Size alone decides: 452 bytes or more must be accepted whatever they hold, and 451
            // refused.
            EXPECT_EQ(ok, size >= 452) << size;
            expect_texts_terminated(*dc, "exitinfo " + std::to_string(size));
            if (!ok) continue;
            std::vector<uint8_t> out = write_exitinfo(*dc, state, -5, true);
            // Three types have one fixed size. For the others the size read is kept within 644 to
            // 902: 701 stays 701, 643 becomes 644 and 3000 becomes 902.
            size_t expected = state.type == DROP_EXITINFO_LARGE      ? 2363
                              : state.type == DROP_EXITINFO_EXTENDED ? 1493
                              : state.type == DROP_EXITINFO_BASIC
                                  ? 476
                                  : std::max<size_t>(644, std::min<size_t>(size, 902));
            EXPECT_EQ(out.size(), expected) << size;
        }
    }
}

} // namespace
