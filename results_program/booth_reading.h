// What JxVRes reads of a data directory: the questions of the question file, and one caller's
// voted bytes from the user file. Both are read as the door reads them (door/data_files): the
// file opened read-only and held under the shared lock only for one pass over it, waiting in
// line up to 20 seconds while a node holds it; only whole records (a torn tail is not a
// record), only the first 700 questions; deleted questions left out. Nothing here ever opens
// a data file for writing, creates one or takes the exclusive lock.
//
// Records the door would not have written (counts out of range, texts without their end, a
// torn tail, more than 700 records) are published as the door's screens show them (the
// record accessors clamp what is out of range) and described in `damage`, one line each, so
// that the sysop hears of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/records.h"

// One question as JxVRes publishes it.
struct ListedQuestion {
    int number;        // 1 for the first question the door's picker lists when it lists all
    int record_number; // its record in the question file, from 0
    QuestionRecord record;
};

enum class ReadStatus {
    read,    // the file was read
    missing, // no such file: no questions have been created (or nobody has voted) yet
    failed,  // the file could not be read; `reason` says why
    held,    // a node held the file for longer than the door waits (20 seconds)
    stopped  // a stop was asked for while waiting for the file
};

struct QuestionFileContents {
    ReadStatus status = ReadStatus::read;
    std::string reason;
    std::vector<ListedQuestion> questions; // file order
    std::vector<std::string> damage;
};

// Reads the question file at `path`.
QuestionFileContents read_question_file(const std::string &path);

// What the record holds that the door never writes, one description each (empty: nothing).
std::vector<std::string> record_damage(const QuestionRecord &record);

struct CallerVotes {
    ReadStatus status = ReadStatus::read;
    std::string reason;
    bool found = false; // the caller has a record (else every question is new to them)
    uint8_t voted[MAX_QUESTIONS] = {};
};

// The voted bytes of the caller `name` from the user file at `path`, the record found as the
// door finds it: the first record whose name is exactly the session's name. `name` is taken
// as the door's session would hold it (control bytes left out, cut to 35 characters); when no
// record has it exactly, the first record with the name as the door makes it from a drop file
// (each word capitalised, "JOHN DOE" as "John Doe") is taken.
CallerVotes read_caller_votes(const std::string &path, const std::string &name);

// The questions of `questions` that the caller has not voted on.
int new_question_count(const std::vector<ListedQuestion> &questions, const CallerVotes &caller);
