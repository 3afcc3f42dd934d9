// The voting booth's two data files, the question file and the user file, and the caller's
// record kept for the session. Both files are record files (door/record_file.h), shared by every
// node and locked for each short access.
#pragma once

#include "door/record_file.h"
#include "door/records.h"

constexpr char QUESTION_FILE_NAME[] = "JXV30.QST";
constexpr char USER_FILE_NAME[] = "JXV30.US1";

// One record of an open question or user file; false when it was not read or written whole.
bool read_question_at(DataFile &file, int number, QuestionRecord &record);
bool write_question_at(DataFile &file, int number, const QuestionRecord &record);
bool read_user_at(DataFile &file, int number, UserRecord &record);
bool write_user_at(DataFile &file, int number, const UserRecord &record);

// The caller's record, read once at start-up and kept for the session, and its number.
extern UserRecord current_user;
extern int user_index;

// Reads question record n. On failure the caller has been told and has paused.
bool read_question(int number, QuestionRecord &record);
// Finds the caller's record by the session's user name, or appends a new one.
bool find_or_create_user();
// Writes current_user back at user_index. On failure the caller has been told.
bool store_user_record();
// Whether question number n is marked voted in current_user (false outside the array).
bool caller_has_voted(int number);
