// The two record formats of the voting booth's data files, byte for byte, and their encoding.
// All integers are little-endian; texts are CP437 bytes ended by a zero inside their field.
// Records are encoded and decoded field by field, so nothing depends on struct packing.
//
// Decoding keeps every field exactly as stored, so that a record read and written back is
// byte-identical where the door changed nothing. Each text field carries one extra zero byte in
// memory beyond its stored size: a damaged field without a terminator still ends there, and
// that byte is never written. Counts that a damaged file may hold out of range are read through
// the accessors below, which clamp them; the door indexes its arrays only through those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int QUESTION_RECORD_SIZE = 1107;
constexpr int USER_RECORD_SIZE = 736;
constexpr int MAX_QUESTIONS = 700;
constexpr int MAX_ANSWERS = 30;
constexpr int MAX_USERS = 3000;

constexpr int QUESTION_TEXT_SIZE = 71; // 70 characters and terminator
constexpr int ANSWER_TEXT_SIZE = 31;   // 30 characters and terminator
constexpr int CREATOR_SIZE = 36;       // 35 characters and terminator
constexpr int USER_NAME_SIZE = 36;     // 35 characters and terminator

struct QuestionRecord {
    char text[QUESTION_TEXT_SIZE + 1];
    char answers[MAX_ANSWERS][ANSWER_TEXT_SIZE + 1];
    int16_t answer_count;
    uint16_t votes[MAX_ANSWERS];
    uint16_t total_votes;
    uint8_t allow_own_answers;
    uint8_t deleted;
    char creator[CREATOR_SIZE + 1];
    int32_t created;
};

struct UserRecord {
    char name[USER_NAME_SIZE + 1];
    uint8_t voted[MAX_QUESTIONS];
};

// Field offsets in the stored records.
namespace question_offset {
constexpr int text = 0;
constexpr int answers = 71;
constexpr int answer_count = 1001;
constexpr int votes = 1003;
constexpr int total_votes = 1063;
constexpr int allow_own_answers = 1065;
constexpr int deleted = 1066;
constexpr int creator = 1067;
constexpr int created = 1103;
} // namespace question_offset
namespace user_offset {
constexpr int name = 0;
constexpr int voted = 36;
} // namespace user_offset

void encode_question(const QuestionRecord &record, uint8_t (&bytes)[QUESTION_RECORD_SIZE]);
void decode_question(const uint8_t (&bytes)[QUESTION_RECORD_SIZE], QuestionRecord &record);
void encode_user(const UserRecord &record, uint8_t (&bytes)[USER_RECORD_SIZE]);
void decode_user(const uint8_t (&bytes)[USER_RECORD_SIZE], UserRecord &record);
// Whether the user record in `bytes` is the one of `name`: the stored name matches only when it
// ends within its field at the same place.
bool user_record_named(const uint8_t *bytes, std::string_view name);

// The number of answers in use, clamped to 0..MAX_ANSWERS whatever the record holds.
int answers_in_use(const QuestionRecord &record);
// `created` as the unsigned count of seconds it stands for (valid until 2106).
int64_t created_time(const QuestionRecord &record);
// Stores a text into a record's text field of `size` stored bytes, cut to size - 1 characters,
// with zeros in the rest of the field.
void set_field_text(char *field, size_t size, const char *text);
