// Helpers for the voting booth's tests: a temporary data directory that is the current
// directory while a test runs, files of hand-made records, and an independent model of the
// caller's ANSI bytes, so a screen test states its expected bytes from the texts as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/records.h"

// Makes a fresh directory, changes into it, and on destruction changes back and removes it.
class TempDataDirectory {
  public:
    TempDataDirectory();
    ~TempDataDirectory();
    const std::string &path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

std::vector<uint8_t> read_file(const char *name);
void write_file(const char *name, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> question_bytes(const QuestionRecord &record);
std::vector<uint8_t> user_bytes(const UserRecord &record);

// A question with the given text and answers; no votes, own answers off, creator "Ann Lee".
QuestionRecord make_question(const std::string &text, const std::vector<std::string> &answers);
// Writes a question file of these records.
void write_questions(const std::vector<QuestionRecord> &records);
// Question record n of the file JXV30.QST.
QuestionRecord stored_question(int number);
UserRecord stored_user(int number);

// The bytes an ANSI caller receives, built from texts with back-quoted colour descriptions by
// the minimal-change colour rules: only parameters that differ are sent; dropping bright or
// flashing restarts with 0 and restates both colours.
class AnsiModel {
  public:
    AnsiModel &text(const std::string &formatted); // colour descriptions between back quotes
    AnsiModel &colour(int foreground, int background = 0);
    AnsiModel &repeat(char character, int count);
    AnsiModel &clear();                       // form feed, then the attribute restated
    AnsiModel &raw(const std::string &bytes); // bytes sent as they are
    AnsiModel &pause();                       // the "Press [ENTER] to continue" prompt
    AnsiModel &notice(const std::string &message, int indent);
    std::string bytes;
    int current = -1; // -1: the caller's attribute is unknown

  private:
    void set(int attribute);
};
