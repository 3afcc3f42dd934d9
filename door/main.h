// The door's entry routine and its own settings: the order in which the door-kit session is
// configured and started, the -reset dialogue, the door's two configuration keywords and the
// line logged at exit. The menu, the screens and the data files live in their own files.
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

// The program's entry. It ends the program itself on every path but one: when the question
// file cannot be opened by the add entry it returns, and the program ends with that value.
int door_main(int argument_count, char **arguments);

// The configuration reader's handler for keywords it does not know.
void handle_custom_keyword(const char *keyword, const char *value);

// The before-exit hook: logs how many votes this session stored.
void log_votes_on_exit();

// The -reset dialogue: asks, removes the data files on "Y" and ends the program (3 or 5).
[[noreturn]] void reset_dialogue();

// True when the caller is the sysop (the session's two names equal, letter case significant).
bool caller_is_sysop();
