// The voting booth's scripted session (see booth_session.h).
#include "tests/door/booth_session.h"

#include "door/door_main.h"
#include "session/output.h"

// The directory is declared before the session, so it exists before the session is built and
// outlives it. Resetting the settings keeps one test's changes, such as `allow_add` at 0, out of
// the next.
BoothSession::BoothSession(ScriptedSession::Mode mode) : session(mode) {
    door_settings = DoorSettings{};
    session.start();
    find_or_create_user();
}

AnsiModel BoothSession::begin() {
    // The colour is set before the sent bytes are dropped, so whatever the change itself sends is
    // dropped too. The model then starts from the same attribute, 7.
    set_colour(7, 0);
    session.take_sent();
    AnsiModel model;
    model.current = 7;
    return model;
}

// Each string becomes one step, and a later call adds to the script, so tests can put a pause
// between two calls.
void BoothSession::keys(const std::vector<std::string> &steps) {
    std::vector<Step> script;
    for (const std::string &bytes : steps)
        script.push_back(caller(bytes));
    session.script(script);
}

const char *const VOTE_TITLE_TEXT =
    "                              `bright white`V`grey`o`bright black`te `bright white`O`grey`n "
    "`bright black`A `bright white`Q`grey`ue`bright black`stion\n\r";
const char *const RESULTS_TITLE_TEXT =
    "                                 `bright white`V`grey`i"
    "`bright black`ew `bright white`R`grey`es`bright black`ults\n\r";
const char *const DELETE_TITLE_TEXT =
    "                              `bright white`D`grey`el`bright black`ete `grey`A "
    "`bright white`Q`grey`ue`bright black`stion\n\r";

AnsiModel &picker_page(AnsiModel &model, const char *title, const std::vector<std::string> &texts,
                       int position) {
    const int length = static_cast<int>(texts.size());
    model.clear().text("`bright black`").text(title).text("`bright black`").text("[");
    model.repeat('\xC4', 78).text("]").text("\n\r");
    // A page holds 17 rows, keyed 1 to 9 and then A to H: row 8 is "9", row 9 is "A" and row 16 is
    // "H".
    for (int row = 0; row < 17 && position + row < length; ++row) {
        std::string key(1, static_cast<char>(row < 9 ? '1' + row : 'A' + row - 9));
        model.text("`bright white`" + key + "`grey`.");
        model.text("`bright black` " + texts[static_cast<size_t>(position + row)] + "\n\r");
    }
    // The page number counts from one, so position 34 gives page 3.
    model.text("\n\r`bright black`[`bright white`P`grey`a`bright black`ge `bright white`" +
               std::to_string(position / 17 + 1) +
               "`bright black`]  `bright white`C`grey`ho`bright black`ose `grey`a "
               "`bright white`q`grey`ue`bright black`stion `grey` # `bright white`o`grey`r");
    // The next page is offered when entries remain beyond this one: from position 0, 17 texts give
    // no offer and 18 do.
    if (length - 17 > position)
        model.text(" `bright black`[`bright white`N`bright black`]`bright white`e`grey`x"
                   "`bright black`t `bright white`p`grey`a`bright black`ge,");
    if (position > 0)
        model.text(" `bright black`[`bright white`P`bright black`]`bright white`r`grey`ev"
                   "`bright black`ious `bright white`p`grey`a`bright black`ge,");
    model.text(" `bright black`[`bright white`Q`bright black`]`bright white`u`grey`i"
               "`bright black`t.\n\r");
    return model;
}
