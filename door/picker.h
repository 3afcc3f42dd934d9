// The question picker: the one screen through which a caller chooses a question, for voting,
// for the results and for the sysop's delete.
#pragma once

#include <cstdint>

constexpr int PICKER_PAGE_SIZE = 17;

// Lists the questions that pass `filter` (FILTER_VOTED, FILTER_UNVOTED or both; deleted ones
// never), 17 a page under `title`, and returns the chosen record number, or -1 when the caller
// quits or there is nothing to choose (after a notice). `position` is the caller's page offset,
// kept between calls; it is stored back only when a question is chosen.
int pick_question(uint16_t filter, const char *title, int16_t &position);
