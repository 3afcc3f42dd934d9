// A scripted session for the voting booth's screen tests: a temporary data directory, the
// session started, the caller's user record found or created, and the caller's attribute
// brought to a known grey so that an AnsiModel can state the exact bytes of what follows.
#pragma once

#include <string>
#include <vector>

#include "door/data_files.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/session_harness.h"

struct BoothSession {
    explicit BoothSession(ScriptedSession::Mode mode = ScriptedSession::Mode::remote_ansi);
    // Sets the caller's attribute to grey, drops what was sent so far and returns a model
    // that starts from grey.
    AnsiModel begin();
    // The caller's keys, one step each.
    void keys(const std::vector<std::string> &steps);

    TempDataDirectory directory;
    ScriptedSession session;
};

// Texts of the picker, as the caller receives them.
extern const char *const VOTE_TITLE_TEXT;
extern const char *const RESULTS_TITLE_TEXT;
extern const char *const DELETE_TITLE_TEXT;
// The page a picker shows: rows of `texts` from `position`.
AnsiModel &picker_page(AnsiModel &model, const char *title, const std::vector<std::string> &texts,
                       int position);
