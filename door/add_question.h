// Adding a question: the main menu's "A" entry and its dialogue.
#pragma once

// The "A" entry: counts the questions (creating an empty question file when there is none),
// shows the limit notice when the file is full, else runs add_question when the caller may add.
// Returns false only when the question file could not be opened; the door then ends.
bool add_entry();

// The dialogue: question text, up to 30 answers, own answers allowed or not, confirmation,
// then one append of the whole record and a log line.
void add_question();

// Whether the caller may add questions: "AllowAdd" is on, or the caller is the sysop.
bool caller_may_add();
