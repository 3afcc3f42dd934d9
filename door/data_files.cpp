// The voting booth's data files: their records read and written through a locked record file,
// the caller's record found or created at start-up and stored after each vote.
#include "door/data_files.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "door/notices.h"
#include "session/door_control.h"

// Converts question and user records between structs and fixed-size byte buffers, and places each
// by its record number. The functions ending in _at work on a file the caller has already opened,
// so a read, a change and a write can share one open; the others open the file themselves.
// find_or_create_user has to succeed first, because it sets the current_user and user_index that
// store_user_record and caller_has_voted rely on.
UserRecord current_user;
// Zero is also a valid record number, so it does not mean "not found yet".
int user_index = 0;

bool read_question_at(DataFile &file, int number, QuestionRecord &record) {
    uint8_t bytes[QUESTION_RECORD_SIZE];
    if (!file.read_record_at(number, bytes, QUESTION_RECORD_SIZE)) return false;
    decode_question(bytes, record);
    return true;
}

bool write_question_at(DataFile &file, int number, const QuestionRecord &record) {
    uint8_t bytes[QUESTION_RECORD_SIZE];
    encode_question(record, bytes);
    return file.write_record_at(number, bytes, QUESTION_RECORD_SIZE);
}

bool read_user_at(DataFile &file, int number, UserRecord &record) {
    uint8_t bytes[USER_RECORD_SIZE];
    if (!file.read_record_at(number, bytes, USER_RECORD_SIZE)) return false;
    decode_user(bytes, record);
    return true;
}

bool write_user_at(DataFile &file, int number, const UserRecord &record) {
    uint8_t bytes[USER_RECORD_SIZE];
    encode_user(record, bytes);
    return file.write_record_at(number, bytes, USER_RECORD_SIZE);
}

bool read_question(int number, QuestionRecord &record) {
    std::optional<DataFile> file =
        open_with_retry(QUESTION_FILE_NAME, OpenMode::read_write, LockKind::shared);
    if (!file) {
        report_failure("Unable to access the question file.\n\r");
        return false;
    }
    if (number < 0 || !read_question_at(*file, number, record)) {
        // Closed before the report, which waits for the caller, so the file is not held during the
        // pause.
        file->close();
        report_failure("Unable to read from question file.\n\r");
        return false;
    }
    return true;
}

bool find_or_create_user() {
    std::optional<DataFile> file = open_with_retry(USER_FILE_NAME, OpenMode::append);
    if (!file) return false;
    const char *name = caller_name();
    // One pass over the file; the first record with the caller's exact name wins.
    int found = -1;
    // Returning true from the callback moves on to the next record, false ends the scan. Without a
    // match, three existing records give 3, the number the new record takes.
    int records =
        file->scan_records(USER_RECORD_SIZE, INT32_MAX, [&](const uint8_t *bytes, int number) {
            if (!user_record_named(bytes, name)) return true;
            uint8_t record[USER_RECORD_SIZE];
            memcpy(record, bytes, sizeof record);
            decode_user(record, current_user);
            found = number;
            return false;
        });
    if (found >= 0) {
        user_index = found;
        return true;
    }
    // Checked only after the search, so a full file still admits callers who already have a
    // record.
    if (records >= MAX_USERS) return false;
    UserRecord fresh{};
    set_field_text(fresh.name, USER_NAME_SIZE, name);
    // At the whole-record boundary: a torn tail is overwritten, never shifts the new record.
    if (!write_user_at(*file, records, fresh)) return false;
    // The session's globals change only once the new record is written.
    current_user = fresh;
    user_index = records;
    return true;
}

bool store_user_record() {
    std::optional<DataFile> file = open_with_retry(USER_FILE_NAME, OpenMode::read_write);
    if (!file) {
        report_failure("Unable to access the user file.\n\r");
        return false;
    }
    // Replaces the whole stored record with the session's copy, without reading it again.
    if (!write_user_at(*file, user_index, current_user)) {
        file->close();
        report_failure("Unable to write to user file.\n\r");
        return false;
    }
    return true;
}

bool caller_has_voted(int number) {
    return number >= 0 && number < MAX_QUESTIONS && current_user.voted[number] != 0;
}
