// The door's settings for one run, set from its two configuration keywords, and the test of
// whether the caller is the sysop.
#include "door/settings.h"

#include <cstring>

#include "session/door_control.h"

DoorSettings door_settings;

namespace {

// Compares two texts, ASCII letters without regard to case.
bool same_words(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

} // namespace

void handle_custom_keyword(const char *keyword, const char *value) {
    if (keyword == nullptr || value == nullptr) return;
    if (same_words(keyword, "ViewUnanswered")) {
        if (same_words(value, "Yes"))
            door_settings.results_filter = FILTER_VOTED | FILTER_UNVOTED;
        else if (same_words(value, "No"))
            door_settings.results_filter = FILTER_VOTED;
    } else if (same_words(keyword, "AllowAdd")) {
        if (same_words(value, "Yes"))
            door_settings.allow_add = 1;
        else if (same_words(value, "No"))
            door_settings.allow_add = 0;
    }
}

bool caller_is_sysop() {
    return strcmp(door_control.user_name, door_control.sysop_name) == 0;
}
