// Voting: the main menu's "V" entry.
#pragma once

// Picks a question not yet voted on, shows its answers, takes an answer number or an answer of
// the caller's own, stores the vote in both files and shows the results, until the caller quits.
void vote_on_question();

// Reads an answer number as typed: leading blanks and a sign allowed, reading stops at the
// first non-digit, no digits give 0.
int parse_answer_number(const char *text);
