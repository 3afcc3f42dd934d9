// The results of a question: a table of answers, votes, whole percentages and bars.
#pragma once

#include <string>

#include "door/records.h"

// The main menu's "S" entry: pick questions one after another and show their results.
void view_results();

// Shows one question's results and waits for Enter.
void show_results(const QuestionRecord &record);

// Whole percentage of `votes` in `total`, at most 100 even when a damaged record holds more
// votes for one answer than in all; 0 when there are no votes.
unsigned result_percentage(unsigned votes, unsigned total);
// Bar length for a percentage: 0 to 31 characters.
unsigned bar_length(unsigned percentage);
// A time in the C library's ctime form: "Tue Nov 14 23:13:20 2023\n" (local time).
std::string ctime_text(int64_t seconds);
