// Fuzz target: the question and user record decoders. The input, cut or padded with zeros to
// each record size, is decoded as a stored question record and as a stored user record.
// Checks that encoding the decoded record gives back the stored bytes exactly, that every text
// ends inside its field, that the clamped answer count stays within 0..30 and that a text
// stored into a field reads back cut to the field.
#include <cstdint>
#include <cstring>
#include <string>

#include "door/records.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t question_bytes[QUESTION_RECORD_SIZE] = {};
    std::memcpy(question_bytes, data, size < sizeof question_bytes ? size : sizeof question_bytes);
    QuestionRecord question;
    std::memset(&question, 0xA5, sizeof question);
    decode_question(question_bytes, question);
    FUZZ_CHECK(text_ends_in_field(question.text));
    FUZZ_CHECK(text_ends_in_field(question.creator));
    for (const auto &answer : question.answers)
        FUZZ_CHECK(text_ends_in_field(answer));
    int answers = answers_in_use(question);
    FUZZ_CHECK(answers >= 0 && answers <= MAX_ANSWERS);
    FUZZ_CHECK(created_time(question) >= 0);
    uint8_t encoded[QUESTION_RECORD_SIZE];
    encode_question(question, encoded);
    FUZZ_CHECK(std::memcmp(encoded, question_bytes, sizeof encoded) == 0);

    uint8_t user_bytes[USER_RECORD_SIZE] = {};
    std::memcpy(user_bytes, data, size < sizeof user_bytes ? size : sizeof user_bytes);
    UserRecord user;
    std::memset(&user, 0xA5, sizeof user);
    decode_user(user_bytes, user);
    FUZZ_CHECK(text_ends_in_field(user.name));
    uint8_t user_encoded[USER_RECORD_SIZE];
    encode_user(user, user_encoded);
    FUZZ_CHECK(std::memcmp(user_encoded, user_bytes, sizeof user_encoded) == 0);

    // A text from the input stored into the question text: cut to 70 characters, read back.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    set_field_text(question.text, QUESTION_TEXT_SIZE, text.c_str());
    encode_question(question, encoded);
    QuestionRecord again;
    decode_question(encoded, again);
    FUZZ_CHECK(std::string(again.text) == text.substr(0, QUESTION_TEXT_SIZE - 1));
    return 0;
}
