// What every fuzz target checks besides "no crash": a failed property prints what broke and
// aborts, which libFuzzer reports as a finding and saves with its input. Also the shared
// check that each text field of a session record still ends inside its field.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/door_control.h"

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// True when the field of N bytes holds a terminator.
template <size_t N> inline bool text_ends_in_field(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// Every fixed text field of the record, tables included, still ends inside its field: no
// reader ever copied past the cut.
inline void check_record_texts(const DoorControl &d) {
#define JX_TEXT(field) FUZZ_CHECK(text_ends_in_field(d.field))
    JX_TEXT(personality_name);
    JX_TEXT(scratch_text);
    JX_TEXT(drop_file_path);
    JX_TEXT(system_name);
    JX_TEXT(sysop_name);
    JX_TEXT(user_name);
    JX_TEXT(user_location);
    JX_TEXT(user_password);
    JX_TEXT(user_data_phone);
    JX_TEXT(user_home_phone);
    JX_TEXT(user_last_time);
    JX_TEXT(user_last_date);
    JX_TEXT(event_time);
    JX_TEXT(user_login_time);
    JX_TEXT(user_alias);
    JX_TEXT(user_comment);
    JX_TEXT(user_birthday);
    JX_TEXT(user_expiry_date);
    JX_TEXT(chat_reason);
    JX_TEXT(user_callsign);
    JX_TEXT(log_file_name);
    JX_TEXT(disable_dtr_string);
    JX_TEXT(program_name);
    JX_TEXT(swapping_dir);
    for (const auto &entry : d.ConfigKeywordTexts)
        FUZZ_CHECK(text_ends_in_field(entry));
    for (const auto &entry : d.CustomLineTexts)
        FUZZ_CHECK(text_ends_in_field(entry));
    for (const auto &entry : d.colour_words)
        FUZZ_CHECK(text_ends_in_field(entry));
#undef JX_TEXT
}
