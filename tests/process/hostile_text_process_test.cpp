// Control bytes from outside never reach another caller or the log: a caller whose DOOR.SYS
// name holds an escape sequence, a bell and an operating-system command sequence adds a
// question, and a question file written by some other program holds the same kind of bytes in
// its texts. A second caller lists, reads and votes on both questions; not one of those bytes
// reaches that caller's terminal or the log, and every text still shows, without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

// graphics: "GR" for an ANSI caller, "NG" for a plain one.
std::string door_sys(const std::string &name, const std::string &graphics) {
    std::vector<std::string> lines = {
        "COM1:",    "38400", "8",       "1",        "38400",    "Y",      "Y",   "Y",
        "Y",        name,    "Anytown", "555-1212", "555-1213", "SECRET", "100", "5",
        "01/01/26", "3600",  "60",      graphics,   "24",       "Y",      "",    "",
        "12/31/99", "1",     "Y",       "0",        "0",        "0",      "9999"};
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

// A question record as another program might have written it.
std::string hostile_question() {
    std::string record(1107, '\0');
    auto put = [&record](size_t at, const std::string &text) {
        record.replace(at, text.size(), text);
    };
    put(0, "Tea\x1b[2J?");
    put(71, "Yes\x1b[5m");
    put(102, "N\x7fo\x9c\x01!");
    record[1001] = 2; // answers
    put(1067, "Bob\x07\x1b]0;x\x07");
    return record;
}

struct Caller {
    DoorProcess &door;
    size_t mark = 0;
    // Waits for the visible text in what came since the last keys were typed.
    bool expect(const std::string &visible) { return door.wait_for_visible(visible, 10000, mark); }
    void type(const std::string &bytes) {
        mark = door.output().size();
        door.send(bytes);
    }
};

const std::string PLAIN_MENU = "Your choice: ";

bool holds_control_bytes_of_the_texts(const std::string &bytes) {
    return bytes.find_first_of(std::string("\x1b\x07\x7f\x01", 4)) != std::string::npos;
}

TEST(HostileTexts, NeverReachAnotherCallerNorTheLog) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "ViewUnanswered Yes\n");
    dir.write("JXV30.QST", hostile_question());

    // The first caller, with the hostile name, adds a question.
    dir.write("DOOR.SYS", door_sys("EVIL\x1b[2J\x1b]0;pwned\x07", "GR"));
    {
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
        DoorProcess door(options);
        Caller evil{door};
        ASSERT_TRUE(evil.expect(MENU_BOX)) << door.output();
        evil.type("A");
        ASSERT_TRUE(evil.expect("Enter Your Question (blank line cancels)"));
        evil.type("Coffee?\r");
        ASSERT_TRUE(evil.expect("Enter Possible Answers (blank line when done)"));
        evil.type("Yes\r");
        evil.type("No\r");
        evil.type("\r");
        ASSERT_TRUE(evil.expect("Should voters be able to add their own options? (Y/n) "));
        evil.type("n");
        ASSERT_TRUE(evil.expect("Do you wish to save this new question? (Y/n) "));
        evil.type("y");
        ASSERT_TRUE(evil.expect(MENU_BOX));
        evil.type("Q");
        ASSERT_TRUE(evil.expect("Press [ENTER] to continue"));
        evil.type("\r");
        EXPECT_EQ(door.wait_exit(10000), 0);
    }
    std::string questions = dir.read("JXV30.QST");
    ASSERT_EQ(questions.size(), 2u * 1107);
    EXPECT_EQ(questions.substr(1107 + 1067, 16), std::string("Evil[2j]0;pwned\0", 16));

    // The second caller, on a plain terminal, to whom the door itself sends no control
    // sequence at all: every such byte would have come from the texts.
    dir.write("DOOR.SYS", door_sys("ANN ONE", "NG"));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    Caller ann{door};
    ASSERT_TRUE(ann.expect(PLAIN_MENU)) << door.output();
    ann.type("V");
    ASSERT_TRUE(ann.expect("1. Tea[2J?"));
    ASSERT_TRUE(ann.expect("2. Coffee?"));
    ann.type("1");
    ASSERT_TRUE(ann.expect("Question: Tea[2J?"));
    ASSERT_TRUE(ann.expect("1. Yes[5m"));
    ASSERT_TRUE(ann.expect("2. No?!")); // 0x9C's 7-bit stand-in for this plain caller
    ann.type("1\r");
    ASSERT_TRUE(ann.expect("[=- Tea[2J? -=]"));
    ASSERT_TRUE(ann.expect("Question created by [=- Bob]0;x -=] on "));
    ASSERT_TRUE(ann.expect("Yes[5m"));
    ann.type("\r");
    ASSERT_TRUE(ann.expect("1. Coffee?"));
    ann.type("1");
    ASSERT_TRUE(ann.expect("[Q] to quit: "));
    ann.type("2\r");
    ASSERT_TRUE(ann.expect("Question created by [=- Evil[2j]0;pwned -=] on "));
    ann.type("\r");
    ASSERT_TRUE(ann.expect("You have voted on all the questions."));
    ann.type("\r");
    ASSERT_TRUE(ann.expect(PLAIN_MENU));
    ann.type("Q");
    ASSERT_TRUE(ann.expect("Press [ENTER] to continue"));
    ann.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);

    EXPECT_FALSE(holds_control_bytes_of_the_texts(door.output())) << door.output();
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Evil[2j]0;pwned entering door\n"), std::string::npos) << log;
    EXPECT_FALSE(holds_control_bytes_of_the_texts(log)) << log;
}

} // namespace
