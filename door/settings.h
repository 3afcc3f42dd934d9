// The door's own settings and counters for one run, its two configuration keywords, and who
// counts as the sysop among callers.
#pragma once

#include <cstdint>

// Filter bits of pick_question (a question's voted byte is 1, or it is 0).
constexpr uint16_t FILTER_VOTED = 1;
constexpr uint16_t FILTER_UNVOTED = 2;

// The door's settings and counters for one run.
struct DoorSettings {
    uint16_t results_filter = FILTER_VOTED; // "ViewUnanswered": 1, or 3 for every question
    uint8_t allow_add = 1;                  // "AllowAdd": callers other than the sysop may add
    int16_t votes_this_session = 0;         // votes stored in this session, logged at exit
};
extern DoorSettings door_settings;

// The configuration reader's handler for keywords it does not know.
void handle_custom_keyword(const char *keyword, const char *value);

// True when the caller is the sysop (the session's two names equal, letter case significant).
bool caller_is_sysop();
