// Texts read back from the data files (question, answers, creator) reach the caller without
// their control bytes, whoever wrote the file: on every screen that shows them. A caller on a
// plain terminal gets no control sequence from the door itself, so any such byte would have
// come from a text. Code page 437 letters stay: this plain caller gets their 7-bit stand-ins
// (0x9C, the pound sign, is "?").
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/delete_question.h"
#include "door/door_main.h"
#include "door/picker.h"
#include "door/results.h"
#include "door/vote.h"
#include "session/door_control.h"
#include "tests/door/booth_session.h"

namespace {

QuestionRecord hostile_record() {
    QuestionRecord record = make_question("Tea\x1b[2J?\x9c", {"Yes\x1b[5m", "N\x7fo\x01!"});
    set_field_text(record.creator, CREATOR_SIZE, "Bob\x07\x1b]0;x\x07");
    record.votes[0] = 1;
    record.total_votes = 1;
    return record;
}

struct Screen {
    const char *name;
    std::vector<std::string> keys;
    std::function<void()> show;
    std::vector<std::string> shown; // what the caller reads, control bytes left out
};

bool holds_a_control_byte(const std::string &bytes) {
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\t') ||
            byte == 0x7F)
            return true;
    }
    return false;
}

TEST(StoredTextTest, ControlBytesOfTheDataFilesNeverReachTheCaller) {
    const Screen screens[] = {
        {"results",
         {"\r"},
         [] { show_results(hostile_record()); },
         {"[=- Tea[2J?? -=]", "[=- Bob]0;x -=]", "Yes[5m", "No!"}},
        {"vote", {"1", "q\r"}, vote_on_question, {"1. Tea[2J??", "1. Yes[5m", "2. No!"}},
        {"results list", {"q"}, view_results, {"1. Tea[2J??"}},
        {"delete", {"1", "n"}, delete_question, {"1. Tea[2J??", "   Tea[2J??\n\r"}},
    };
    for (const Screen &screen : screens) {
        BoothSession booth(ScriptedSession::Mode::remote_ascii);
        copy_text(door_control.user_name, "Sysop");
        copy_text(door_control.sysop_name, "Sysop");
        door_settings.results_filter = FILTER_VOTED | FILTER_UNVOTED;
        write_questions({hostile_record()});
        booth.session.take_sent();
        booth.keys(screen.keys);
        screen.show();
        std::string sent = booth.session.take_sent();
        EXPECT_FALSE(holds_a_control_byte(sent)) << screen.name << ": " << printable(sent);
        for (const std::string &text : screen.shown)
            EXPECT_NE(sent.find(text), std::string::npos)
                << screen.name << ": " << printable(text) << " in " << printable(sent);
        EXPECT_EQ(booth.session.steps_left(), 0u) << screen.name;
    }
}

// Back quotes and colour words in the texts are text: the caller and the sysop's screen show
// them as stored, with nothing of them or after them swallowed, in the door's own colours.
TEST(StoredTextTest, ColourDescriptionsInTheDataFilesAreShownAsText) {
    const std::string question = "Which? `red on red`HIDE` tail";
    const std::string answer = "two `blink`B";
    const std::string creator = "Eve `bright`X` Lee";
    for (auto mode : {ScriptedSession::Mode::remote_ansi, ScriptedSession::Mode::remote_avatar,
                      ScriptedSession::Mode::remote_ascii}) {
        BoothSession booth(mode);
        QuestionRecord record = make_question(question, {answer, "one"});
        set_field_text(record.creator, CREATOR_SIZE, creator.c_str());
        record.votes[0] = 1;
        record.total_votes = 1;
        booth.session.take_sent();
        booth.keys({"\r"});
        show_results(record);
        const std::string sent = booth.session.take_sent();
        for (const std::string &text : {question + " ", creator + " ", answer + "  "})
            EXPECT_NE(sent.find(text), std::string::npos) << printable(sent);
        // The same on the sysop's screen.
        std::string screen;
        for (int row = 1; row <= 25; ++row)
            screen += booth.session.screen_row(row) + "\n";
        EXPECT_NE(screen.find("[=- " + question + " -=]"), std::string::npos) << screen;
        EXPECT_NE(screen.find("[=- " + creator + " -=] on "), std::string::npos) << screen;
        EXPECT_NE(screen.find(answer + std::string(30 - answer.size(), ' ') + "  1 "),
                  std::string::npos)
            << screen;
    }
}

} // namespace
