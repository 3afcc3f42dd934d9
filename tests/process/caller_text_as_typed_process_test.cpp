// Callers' texts are shown as typed: a question, its answers and its creator holding back
// quotes (the door's colour delimiter) and colour words, and an answer of a caller's own typed
// with them, reach ANSI, AVATAR, plain and UTF-8 callers byte for byte as stored: no colour
// change of the caller's making between their letters, nothing of them or after them
// swallowed. The door's own colours around them stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

const std::string QUESTION = "Which? `red on red`HIDE` tail";
const std::string ANSWER = "two `blink`B";
const std::string OTHER_ANSWER = "one";
const std::string CREATOR = "Eve `bright`X` Lee";
const std::string OWN_ANSWER = "own `blue on blue`O` x";

// A question record as the door writes it, own answers allowed.
std::string question_record() {
    std::string record(1107, '\0');
    auto put = [&record](size_t at, const std::string &text) {
        record.replace(at, text.size(), text);
    };
    put(0, QUESTION);
    put(71, ANSWER);
    put(102, OTHER_ANSWER);
    record[1001] = 2;    // answers
    record[1065] = 1;    // own answers allowed
    put(1067, CREATOR);  // creator
    record[1103] = 0x00; // created 2023-11-14 (0x65539B00)
    record[1104] = 0x9B;
    record[1105] = 0x53;
    record[1106] = 0x65;
    return record;
}

// DOOR32.SYS for a caller on standard I/O with emulation 0 (plain), 1 (ANSI) or 2 (AVATAR).
std::string door32_sys(const std::string &name, int emulation) {
    return "0\n-1\n38400\nThe Board\n1\n" + name + "\n" + name + "\n100\n60\n" +
           std::to_string(emulation) + "\n1\n";
}

struct Terminal {
    const char *name;
    int emulation;
    bool utf8;
};

bool holds(const std::string &output, const std::string &part) {
    return output.find(part) != std::string::npos;
}

TEST(CallerTextAsTyped, ShownLiterallyToEveryKindOfCaller) {
    TempDirectory dir;
    dir.write("JXV30.QST", question_record());
    const Terminal terminals[] = {
        {"ANSI", 1, false}, {"AVATAR", 2, false}, {"plain", 0, false}, {"UTF-8", 1, true}};
    bool first = true;
    for (const Terminal &terminal : terminals) {
        SCOPED_TRACE(terminal.name);
        dir.write("JXV30.CFG", terminal.utf8 ? "Charset UTF-8\n" : "");
        dir.write("DOOR32.SYS",
                  door32_sys(std::string(terminal.name) + " Caller", terminal.emulation));
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
        DoorProcess door(options);
        Caller caller{door};
        ASSERT_TRUE(caller.expect("(Q) ")) << door.output();

        // What the caller received since the last key typed.
        auto screen = [&door](size_t from) { return door.output().substr(from); };

        caller.type("V");
        size_t from = caller.mark;
        ASSERT_TRUE(caller.expect("[Q]uit.")) << printable(screen(from));
        // The picker's row: the text, then the line's end.
        EXPECT_TRUE(holds(screen(from), " " + QUESTION + "\n\r")) << printable(screen(from));

        caller.type("1");
        from = caller.mark;
        ASSERT_TRUE(caller.expect("quit: ")) << printable(screen(from));
        std::string shown = screen(from);
        EXPECT_TRUE(holds(shown, QUESTION + "\n\r\n\r")) << printable(shown);
        EXPECT_TRUE(holds(shown, ANSWER + "\n\r")) << printable(shown);
        if (first) {
            // The first caller adds an answer of their own, typed with back quotes.
            caller.type("A\r");
            from = caller.mark;
            ASSERT_TRUE(caller.expect("new answer:")) << printable(screen(from));
            caller.type(OWN_ANSWER + "\r");
        } else {
            caller.type("1\r");
        }

        from = caller.mark;
        ASSERT_TRUE(caller.expect("Press [ENTER] to continue")) << printable(screen(from));
        shown = screen(from);
        const std::string results = visible_text(shown);
        EXPECT_TRUE(holds(shown, QUESTION)) << printable(shown);
        EXPECT_TRUE(holds(results, "[=- " + QUESTION + " -=]")) << results;
        EXPECT_TRUE(holds(shown, CREATOR)) << printable(shown);
        EXPECT_TRUE(holds(results, "[=- " + CREATOR + " -=] on ")) << results;
        // Answers in their 30-character column, then the vote count's column.
        for (const std::string &answer : {ANSWER, OWN_ANSWER}) {
            const std::string column = answer + std::string(30 - answer.size(), ' ') + "  ";
            EXPECT_TRUE(holds(shown, column)) << printable(shown);
        }
        caller.type("\r");
        from = caller.mark;
        ASSERT_TRUE(caller.expect("You have voted on all the questions."))
            << printable(screen(from));
        caller.type("\r");
        from = caller.mark;
        ASSERT_TRUE(caller.expect("(Q) ")) << printable(screen(from));
        caller.type("Q");
        ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
        caller.type("\r");
        EXPECT_EQ(door.wait_exit(10000), 0);
        first = false;
    }
    // What the first caller typed is stored as typed.
    const std::string stored = dir.read("JXV30.QST");
    ASSERT_EQ(stored.size(), 1107u);
    EXPECT_EQ(stored.substr(71 + 2 * 31, OWN_ANSWER.size() + 1), OWN_ANSWER + '\0');
}

} // namespace

// What a caller erased while typing is not stored: every byte of a text field after its
// terminator is zero. A UTF-8 caller types "Größe ½ x" as the question and as an answer and
// erases the blank and the x; the record holds the code page 437 text and zeros behind it.
TEST(CallerTextAsTyped, ErasedCharactersAreNotStored) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "Charset UTF-8\n");
    dir.write("DOOR.SYS", sample_door_sys());
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    Caller caller{door};
    ASSERT_TRUE(caller.expect("(Q) ")) << door.output();
    const std::string typed = "Gr\xC3\xB6\xC3\x9F"
                              "e \xC2\xBD x\x7f\x7f\r";
    caller.type("A");
    ASSERT_TRUE(caller.expect("Enter Your Question (blank line cancels)"));
    caller.type(typed);
    ASSERT_TRUE(caller.expect("Enter Possible Answers (blank line when done)"));
    caller.type(typed);
    caller.type("\r");
    ASSERT_TRUE(caller.expect("Should voters be able to add their own options? (Y/n) "));
    caller.type("n");
    ASSERT_TRUE(caller.expect("Do you wish to save this new question? (Y/n) "));
    caller.type("y");
    ASSERT_TRUE(caller.expect("(Q) "));
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);

    const std::string stored = dir.read("JXV30.QST");
    ASSERT_EQ(stored.size(), 1107u);
    const std::string text = "Gr\x94\xE1"
                             "e \xAB";
    EXPECT_EQ(printable(stored.substr(0, 71)), printable(text + std::string(71 - 7, '\0')));
    EXPECT_EQ(printable(stored.substr(71, 31)), printable(text + std::string(31 - 7, '\0')));
}
