// Field-by-field little-endian encoding of the question and user records. Pure: no I/O.
#include "door/records.h"

#include <cstring>

namespace {

// Turns question and user records into their stored bytes and back, field by field at fixed
// offsets, through small helpers that place and collect integers low byte first. Encoding leaves
// out the extra in-memory byte of each text, and decoding sets it to zero. Beside these stand a
// name test that works on raw stored bytes, readers that give a usable answer count and date, and
// the routine that fills a text field before a record is encoded.
void put16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint16_t get16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
// Each byte is widened before its shift: as a plain int, an at[3] of 0x80 or more would not fit
// when shifted by 24.
uint32_t get32(const uint8_t *at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A stored text field into its in-memory array, which has one byte more for a terminator.
void get_text(char *field, const uint8_t *at, size_t stored_size) {
    memcpy(field, at, stored_size);
    field[stored_size] = '\0';
}

} // namespace

// The fields leave no gaps (the answers end at 71 + 30 x 31 = 1001, where the count begins) and
// fill all 1107 bytes, so the caller need not clear the buffer first.
void encode_question(const QuestionRecord &record, uint8_t (&bytes)[QUESTION_RECORD_SIZE]) {
    namespace q = question_offset;
    memcpy(bytes + q::text, record.text, QUESTION_TEXT_SIZE);
    for (int i = 0; i < MAX_ANSWERS; ++i)
        memcpy(bytes + q::answers + ANSWER_TEXT_SIZE * i, record.answers[i], ANSWER_TEXT_SIZE);
    // A negative count survives the trip through unsigned: -1 is stored as FF FF and decoded as -1
    // again.
    put16(bytes + q::answer_count, static_cast<uint16_t>(record.answer_count));
    for (int i = 0; i < MAX_ANSWERS; ++i)
        put16(bytes + q::votes + 2 * i, record.votes[i]);
    put16(bytes + q::total_votes, record.total_votes);
    bytes[q::allow_own_answers] = record.allow_own_answers;
    bytes[q::deleted] = record.deleted;
    memcpy(bytes + q::creator, record.creator, CREATOR_SIZE);
    put32(bytes + q::created, static_cast<uint32_t>(record.created));
}

void decode_question(const uint8_t (&bytes)[QUESTION_RECORD_SIZE], QuestionRecord &record) {
    namespace q = question_offset;
    get_text(record.text, bytes + q::text, QUESTION_TEXT_SIZE);
    for (int i = 0; i < MAX_ANSWERS; ++i)
        get_text(record.answers[i], bytes + q::answers + ANSWER_TEXT_SIZE * i, ANSWER_TEXT_SIZE);
    record.answer_count = static_cast<int16_t>(get16(bytes + q::answer_count));
    for (int i = 0; i < MAX_ANSWERS; ++i)
        record.votes[i] = get16(bytes + q::votes + 2 * i);
    record.total_votes = get16(bytes + q::total_votes);
    record.allow_own_answers = bytes[q::allow_own_answers];
    record.deleted = bytes[q::deleted];
    get_text(record.creator, bytes + q::creator, CREATOR_SIZE);
    record.created = static_cast<int32_t>(get32(bytes + q::created));
}

void encode_user(const UserRecord &record, uint8_t (&bytes)[USER_RECORD_SIZE]) {
    memcpy(bytes + user_offset::name, record.name, USER_NAME_SIZE);
    memcpy(bytes + user_offset::voted, record.voted, MAX_QUESTIONS);
}

void decode_user(const uint8_t (&bytes)[USER_RECORD_SIZE], UserRecord &record) {
    get_text(record.name, bytes + user_offset::name, USER_NAME_SIZE);
    memcpy(record.voted, bytes + user_offset::voted, MAX_QUESTIONS);
}

bool user_record_named(const uint8_t *bytes, std::string_view name) {
    const char *stored = reinterpret_cast<const char *>(bytes + user_offset::name);
    // The lengths are compared first, which keeps memcmp inside the stored field and refuses
    // prefixes: "AL" does not match a stored "ALAN" (2 against 4).
    return strnlen(stored, USER_NAME_SIZE) == name.size() &&
           memcmp(stored, name.data(), name.size()) == 0;
}

int answers_in_use(const QuestionRecord &record) {
    if (record.answer_count < 0) return 0;
    if (record.answer_count > MAX_ANSWERS) return MAX_ANSWERS;
    return record.answer_count;
}

int64_t created_time(const QuestionRecord &record) {
    // Going through uint32_t prevents sign extension: a stored -1 becomes 4294967295, not -1.
    return static_cast<int64_t>(static_cast<uint32_t>(record.created));
}

void set_field_text(char *field, size_t size, const char *text) {
    // Without this test, size - 1 below would wrap around to a huge length.
    if (size == 0) return;
    size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length > 0) memcpy(field, text, length);
    // The rest of the field is zeros: nothing of a text it held before stays behind.
    memset(field + length, 0, size - length);
}
