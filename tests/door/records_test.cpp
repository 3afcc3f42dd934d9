// The question and user records against byte fixtures built by hand from the record tables:
// every field at its offset, little-endian, and damaged records read without leaving a field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "door/records.h"

namespace {

// A question record built byte by byte: text "Best pet?", answers "Cat", "Dog", "Fish",
// 3 answers, votes 2, 258 (0x0102), 0, total 260, own answers allowed, not deleted,
// creator "Ann Lee", created 0x6554A3C0.
std::vector<uint8_t> question_fixture() {
    // The fields fill the record without gaps: 71 bytes of text, 30 answers of 31 bytes up to
    // 1001, a two-byte count, 30 two-byte votes up to 1063, a two-byte total, two single-byte
    // flags, 36 bytes of creator and four bytes of time, 1107 in all. Unset bytes stay zero, which
    // also ends each text.
    std::vector<uint8_t> bytes(1107, 0);
    memcpy(&bytes[0], "Best pet?", 9);
    // Answer n starts at 71 + 31 x n, which gives 71, 102 and 133 for these three.
    memcpy(&bytes[71], "Cat", 3);
    memcpy(&bytes[102], "Dog", 3);
    memcpy(&bytes[133], "Fish", 4);
    bytes[1001] = 3;
    bytes[1002] = 0;
    bytes[1003] = 2;
    bytes[1004] = 0;
    // 258 needs both bytes, so a decoder that swapped them would read 513 (0x0201) and be caught.
    // The total of 260 below, 0x0104, serves the same purpose.
    bytes[1005] = 0x02;
    bytes[1006] = 0x01;
    bytes[1063] = 0x04;
    bytes[1064] = 0x01;
    bytes[1065] = 1;
    bytes[1066] = 0;
    memcpy(&bytes[1067], "Ann Lee", 7);
    bytes[1103] = 0xC0;
    bytes[1104] = 0xA3;
    bytes[1105] = 0x54;
    bytes[1106] = 0x65;
    return bytes;
}

// The vector must hold at least QUESTION_RECORD_SIZE bytes, because the copy takes that many
// without checking.
QuestionRecord decode(const std::vector<uint8_t> &bytes) {
    uint8_t raw[QUESTION_RECORD_SIZE];
    memcpy(raw, bytes.data(), sizeof raw);
    QuestionRecord record;
    memset(&record, 0x5A, sizeof record); // stale bytes must not show through
    decode_question(raw, record);
    return record;
}

// Returns the whole stored record, unused answers included, so that comparisons cover each byte
// and not just the fields a test has set.
std::vector<uint8_t> encode(const QuestionRecord &record) {
    uint8_t raw[QUESTION_RECORD_SIZE];
    encode_question(record, raw);
    return std::vector<uint8_t>(raw, raw + sizeof raw);
}

TEST(QuestionRecordTest, DecodesEveryFieldAtItsOffset) {
    QuestionRecord record = decode(question_fixture());
    EXPECT_STREQ(record.text, "Best pet?");
    EXPECT_STREQ(record.answers[0], "Cat");
    EXPECT_STREQ(record.answers[1], "Dog");
    EXPECT_STREQ(record.answers[2], "Fish");
    EXPECT_EQ(record.answer_count, 3);
    EXPECT_EQ(record.votes[0], 2);
    EXPECT_EQ(record.votes[1], 258);
    // A stored zero matters here: the record was filled with 0x5A beforehand, so a vote field that
    // the decoder skipped would show up as a large number.
    EXPECT_EQ(record.votes[2], 0);
    EXPECT_EQ(record.total_votes, 260);
    EXPECT_EQ(record.allow_own_answers, 1);
    EXPECT_EQ(record.deleted, 0);
    EXPECT_STREQ(record.creator, "Ann Lee");
    EXPECT_EQ(record.created, 0x6554A3C0);
}

TEST(QuestionRecordTest, EncodesToTheHandBuiltBytes) {
    // The zero initialisation matters. The deleted flag, the third vote and the 27 unused answers
    // are not set below, yet must encode to the zeros of the fixture.
    QuestionRecord record{};
    set_field_text(record.text, QUESTION_TEXT_SIZE, "Best pet?");
    set_field_text(record.answers[0], ANSWER_TEXT_SIZE, "Cat");
    set_field_text(record.answers[1], ANSWER_TEXT_SIZE, "Dog");
    set_field_text(record.answers[2], ANSWER_TEXT_SIZE, "Fish");
    record.answer_count = 3;
    record.votes[0] = 2;
    record.votes[1] = 258;
    record.total_votes = 260;
    record.allow_own_answers = 1;
    set_field_text(record.creator, CREATOR_SIZE, "Ann Lee");
    record.created = 0x6554A3C0;
    EXPECT_EQ(encode(record), question_fixture());
}

TEST(QuestionRecordTest, DamagedRecordRoundTripsByteForByteAndStaysInsideItsFields) {
    // Every byte set: no terminators, a huge answer count, negative created.
    std::vector<uint8_t> bytes(1107);
    // Letters from A to Z in turn, so no byte is zero and neighbouring bytes differ. A field read
    // from a wrong offset would not survive the round trip.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x41 + i % 26);
    bytes[1001] = 0x10; // answer_count 0x4A10
    bytes[1002] = 0x4A;
    bytes[1106] = 0x90; // created's top bit set
    QuestionRecord record = decode(bytes);
    // A decoded text may use all 71 stored bytes, since the record in memory has room for one more
    // terminator. The same holds for the 31 bytes of an answer and the 36 of the creator.
    EXPECT_EQ(strlen(record.text), 70u + 1u); // the whole field, ended by the extra byte
    EXPECT_EQ(strlen(record.answers[29]), 31u);
    EXPECT_EQ(strlen(record.creator), 36u);
    // The stored count is 18960, far more than there are answers. Code that loops over answers has
    // to use this clamped value, while the raw count stays in the record so that it can be written
    // back unchanged.
    EXPECT_EQ(answers_in_use(record), MAX_ANSWERS);
    EXPECT_GT(created_time(record), 0x80000000LL - 1);
    EXPECT_EQ(encode(record), bytes); // nothing the door did not change is rewritten
}

// Pairs on both sides of each limit: -1 and 0 give 0, 30 and 31 give 30. The extremes of the
// 16-bit field are covered as well.
TEST(QuestionRecordTest, AnswerCountIsClampedForUse) {
    struct Case {
        int16_t stored;
        int used;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {30, 30}, {31, 30}, {-32768, 0}, {32767, 30}};
    for (const Case &c : cases) {
        QuestionRecord record{};
        record.answer_count = c.stored;
        EXPECT_EQ(answers_in_use(record), c.used) << c.stored;
    }
}

TEST(QuestionRecordTest, CreatedAfter2038ReadsAsUnsignedSeconds) {
    QuestionRecord record{};
    record.created = static_cast<int32_t>(0x80000000u); // 2038-01-19 03:14:08 UTC
    EXPECT_EQ(created_time(record), 2147483648LL);
    // All 32 bits set is the largest time the field can hold, 2 to the power of 32 minus 1. Values
    // below 2038 must come through unchanged, as the last pair checks.
    record.created = -1;
    EXPECT_EQ(created_time(record), 4294967295LL);
    record.created = 1700000000;
    EXPECT_EQ(created_time(record), 1700000000LL);
}

// Text set by the door gives up the last stored byte for the terminator: 70 characters in a field
// of 71, 30 in one of 31. This is stricter than decoding, where a damaged field may be full.
TEST(QuestionRecordTest, FieldTextIsCutToItsStoredSize) {
    QuestionRecord record{};
    std::string long_text(100, 'x');
    set_field_text(record.text, QUESTION_TEXT_SIZE, long_text.c_str());
    EXPECT_EQ(strlen(record.text), 70u);
    set_field_text(record.answers[3], ANSWER_TEXT_SIZE, long_text.c_str());
    EXPECT_EQ(strlen(record.answers[3]), 30u);
    // The index is 71 + 93 + 30 = 194, the last byte of the fourth answer's field.
    EXPECT_EQ(encode(record)[71 + 31 * 3 + 30], 0); // terminator stored inside the field
}

// A text stored into a field that held a longer one leaves nothing of the old one behind its
// terminator: the rest of the field is zero, and only the field is written.
TEST(QuestionRecordTest, FieldTextLeavesZerosBehindItsTerminator) {
    QuestionRecord record{};
    memset(&record.answers[2], 'o', sizeof record.answers[2]);
    memset(&record.answers[3], '#', sizeof record.answers[3]);
    set_field_text(record.answers[2], ANSWER_TEXT_SIZE, "Cat");
    std::vector<uint8_t> bytes = encode(record);
    const std::vector<uint8_t> field(bytes.begin() + 71 + 31 * 2, bytes.begin() + 71 + 31 * 3);
    std::vector<uint8_t> want(31, 0);
    memcpy(want.data(), "Cat", 3);
    EXPECT_EQ(field, want);
    EXPECT_EQ(bytes[71 + 31 * 3], '#');                  // the next field is untouched
    EXPECT_EQ(record.answers[2][ANSWER_TEXT_SIZE], 'o'); // and the byte past the stored field
}

TEST(UserRecordTest, EncodesAndDecodesNameAndVotedBytes) {
    // 36 bytes of name followed by 700 voted bytes, one for each question. The entries 0, 5 and
    // 699 cover the first, an inner and the last one; the last lands on byte 735, the end of the
    // record.
    std::vector<uint8_t> bytes(736, 0);
    memcpy(&bytes[0], "Ann Lee", 7);
    bytes[36 + 0] = 1;
    bytes[36 + 5] = 1;
    bytes[36 + 699] = 1;

    UserRecord record{};
    set_field_text(record.name, USER_NAME_SIZE, "Ann Lee");
    record.voted[0] = record.voted[5] = record.voted[699] = 1;
    uint8_t raw[USER_RECORD_SIZE];
    encode_user(record, raw);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + sizeof raw), bytes);

    UserRecord back;
    // The filler makes the check of voted[1] meaningful: a byte that the decoder left alone would
    // read 0x33 and not 0.
    memset(&back, 0x33, sizeof back);
    decode_user(raw, back);
    EXPECT_STREQ(back.name, "Ann Lee");
    EXPECT_EQ(back.voted[0], 1);
    EXPECT_EQ(back.voted[1], 0);
    EXPECT_EQ(back.voted[5], 1);
    EXPECT_EQ(back.voted[699], 1);
}

// The voted bytes after the name are "N" too, so nothing in the stored record would stop a string
// read. The length of 36 shows that decoding ends the name at its own field.
TEST(UserRecordTest, NameWithoutTerminatorEndsInsideTheRecord) {
    uint8_t raw[USER_RECORD_SIZE];
    memset(raw, 'N', sizeof raw);
    UserRecord record;
    decode_user(raw, record);
    EXPECT_EQ(strlen(record.name), 36u);
}

} // namespace
