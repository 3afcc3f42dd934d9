// JxVRes on a data directory that the real door made: three callers visit JXVoTe on a cooked
// pty as a BBS starts it, add questions, vote, add an answer of their own. Every output form
// must then hold what the door's results screen shows; the door's real screen, read by a caller
// at the end, shows the very rows of the bulletin; and --new-for counts each caller's new
// questions as the door's picker would list them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"
#include "tests/results_program/results_support.h"

namespace {

const std::string MENU_BOX = "\xDD \xFA\xDE";

// One caller's visit: the door started for `name` in `data`, the steps run, then a quit.
class Visit {
  public:
    Visit(const TempDirectory &data, const std::string &name) {
        node_.write("DOOR.SYS", sample_door_sys(name));
        DoorProcess::Options options;
        options.arguments = {data.file("JXV30.CFG"), "-D", node_.path()};
        options.directory = data.path();
        door_ = std::make_unique<DoorProcess>(options);
        caller_ = std::make_unique<Caller>(Caller{*door_});
        EXPECT_TRUE(caller_->expect(MENU_BOX)) << door_->output();
    }
    ~Visit() {
        caller_->type("Q");
        EXPECT_TRUE(caller_->expect("Press [ENTER] to continue"));
        caller_->type("\r");
        EXPECT_EQ(door_->wait_exit(10000), 0);
    }
    void add(const std::string &question, const std::vector<std::string> &answers, bool own) {
        caller_->type("A");
        ASSERT_TRUE(caller_->expect("Enter Your Question (blank line cancels)"));
        caller_->type(question + "\r");
        ASSERT_TRUE(caller_->expect("Enter Possible Answers (blank line when done)"));
        for (const std::string &answer : answers)
            caller_->type(answer + "\r");
        caller_->type("\r");
        ASSERT_TRUE(caller_->expect("Should voters be able to add their own options? (Y/n) "));
        caller_->type(own ? "y" : "n");
        ASSERT_TRUE(caller_->expect("Do you wish to save this new question? (Y/n) "));
        caller_->type("y");
        ASSERT_TRUE(caller_->expect(MENU_BOX));
    }
    // Votes on the questions of the picker's first rows in turn: an answer number, or the
    // caller's own answer.
    void vote(const std::vector<std::string> &answers, bool all_voted_after) {
        caller_->type("V");
        for (const std::string &answer : answers) {
            ASSERT_TRUE(caller_->expect("[Q]uit."));
            caller_->type("1");
            ASSERT_TRUE(caller_->expect("[Q] to quit: "));
            if (answer.rfind("own:", 0) == 0) {
                caller_->type("A\r");
                ASSERT_TRUE(caller_->expect("Please enter your new answer:"));
                caller_->type(answer.substr(4) + "\r");
            } else {
                caller_->type(answer + "\r");
            }
            ASSERT_TRUE(caller_->expect("Press [ENTER] to continue"));
            caller_->type("\r");
        }
        if (all_voted_after) {
            ASSERT_TRUE(caller_->expect("You have voted on all the questions."));
            caller_->type("\r");
        } else {
            ASSERT_TRUE(caller_->expect("[Q]uit."));
            caller_->type("q");
        }
        ASSERT_TRUE(caller_->expect(MENU_BOX));
    }
    // The door's results screen of picker row `key`, from the "S" entry: what the caller sees.
    std::string results_screen(const std::string &key) {
        caller_->type("S");
        EXPECT_TRUE(caller_->expect("[Q]uit."));
        const size_t from = door_->output().size();
        caller_->type(key);
        EXPECT_TRUE(caller_->expect("Press [ENTER] to continue"));
        std::string screen = visible_text(door_->output().substr(from));
        caller_->type("\r");
        EXPECT_TRUE(caller_->expect("[Q]uit."));
        caller_->type("q");
        EXPECT_TRUE(caller_->expect(MENU_BOX));
        return screen;
    }

  private:
    TempDirectory node_;
    std::unique_ptr<DoorProcess> door_;
    std::unique_ptr<Caller> caller_;
};

TEST(DoorMadeData, EveryFormHoldsTheDoorsResults) {
    TempDirectory data;
    data.write("JXV30.CFG", "SysopName Jack Sysop\nViewUnanswered Yes\n");
    {
        Visit john(data, "JOHN DOE");
        john.add("Best editor?", {"vi", "emacs", "nano"}, true);
        john.add("Tea or coffee, caf\x82?", {"Tea", "Coffee", "Neither & <none>"}, false);
        john.vote({"2", "1"}, true);
    }
    {
        Visit ann(data, "ANN ONE");
        ann.vote({"own:ed, the standard", "2"}, true);
    }
    {
        Visit bob(data, "BOB TWO");
        bob.vote({"1"}, false);
    }
    ASSERT_TRUE(data.exists("JXV30.QST"));
    expect_every_format_holds_the_door_results(data.path(), 0);

    // The door's own screen, on the pty, shows every row of the bulletin for its question.
    RunResult bulletin = run_jxvres({"-D", data.path(), "-f", "ansi"});
    ASSERT_EQ(bulletin.exit_code, 0) << bulletin.err;
    const std::vector<std::string> lines = split_lines(visible_text(bulletin.out), "\r\n");
    {
        Visit bob(data, "BOB TWO");
        for (const char *key : {"1", "2"}) {
            const std::string screen = bob.results_screen(key);
            const std::string title = std::string("Question ") + key + " of 2";
            size_t at = 0;
            while (at < lines.size() && lines[at] != title)
                ++at;
            ASSERT_LT(at + 6, lines.size());
            EXPECT_NE(screen.find(lines[at + 1] + "\n\r"), std::string::npos) << screen;
            int rows = 0;
            for (size_t i = at + 5; i < lines.size() && lines[i] != std::string(78, '\xC4');
                 ++i, ++rows)
                EXPECT_NE(screen.find(lines[i] + "\n\r"), std::string::npos)
                    << "'" << lines[i] << "' not on the door's screen:\n"
                    << screen;
            EXPECT_EQ(rows, std::string(key) == "1" ? 4 : 3);
        }
    }
    // What the door stored: 2 + 1 own + 1 votes on the first question, 2 on the second.
    RunResult json = run_jxvres({"-D", data.path(), "-f", "csv"});
    EXPECT_EQ(json.out, "question_number,question_text,answer_text,votes,percent\r\n"
                        "1,\"Best editor?\",\"vi\",1,33\r\n"
                        "1,\"Best editor?\",\"emacs\",1,33\r\n"
                        "1,\"Best editor?\",\"nano\",0,0\r\n"
                        "1,\"Best editor?\",\"ed, the standard\",1,33\r\n"
                        "2,\"Tea or coffee, caf\xC3\xA9?\",\"Tea\",1,50\r\n"
                        "2,\"Tea or coffee, caf\xC3\xA9?\",\"Coffee\",1,50\r\n"
                        "2,\"Tea or coffee, caf\xC3\xA9?\",\"Neither & <none>\",0,0\r\n");

    // The new-questions line for a logon script: the BBS's name, matched as the door matches.
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } callers[] = {
        {{"--new-for", "JOHN DOE"}, ""},
        {{"--new-for", "John Doe"}, ""},
        {{"--new-for", "BOB TWO"}, "There is 1 new question in the voting booth.\n"},
        {{"--new-for", "Bob Two", "-f", "ascii"},
         "There is 1 new question in the voting booth.\r\n"},
        {{"--new-for", "Never Seen"}, "There are 2 new questions in the voting booth.\n"},
    };
    for (const auto &caller : callers) {
        std::vector<std::string> arguments = {"-D", data.path()};
        arguments.insert(arguments.end(), caller.arguments.begin(), caller.arguments.end());
        RunResult run = run_jxvres(arguments);
        EXPECT_EQ(run.exit_code, 0) << caller.arguments[1];
        EXPECT_EQ(run.out, caller.line) << caller.arguments[1];
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
