// Data files failing in the middle of a screen: another node (or the sysop's reset) removes,
// shortens or replaces a file while the caller is looking at a prompt. Every operation reports
// its own words where the cursor stands, pauses, and leaves the entry; what was not stored is
// not claimed.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "door/add_question.h"
#include "door/data_files.h"
#include "door/delete_question.h"
#include "door/door_main.h"
#include "door/vote.h"
#include "session/door_control.h"
#include "tests/door/booth_session.h"

namespace {

// What happens to a data file once the caller has been shown the trigger text.
enum class Mishap {
    removed,   // the file is gone
    emptied,   // the file is cut to no records
    full_disk, // every write to the file fails as on a full disk
    directory, // the name is now a directory, which no node can open
};

const char *mishap_file = nullptr;
Mishap mishap = Mishap::removed;
const char *mishap_trigger = nullptr;
ScriptedSession *mishap_session = nullptr;
bool mishap_done = false;

// Writes to the mishap's file fail with ENOSPC; writes to any other file go through.
ssize_t write_to_a_full_disk(int fd, const void *bytes, size_t count, off_t offset) {
    struct stat open_file {};
    struct stat named {};
    if (fstat(fd, &open_file) == 0 && stat(mishap_file, &named) == 0 &&
        open_file.st_ino == named.st_ino && open_file.st_dev == named.st_dev) {
        errno = ENOSPC;
        return -1;
    }
    return pwrite(fd, bytes, count, offset);
}

void strike() {
    if (mishap_done || mishap_session == nullptr) return;
    if (visible_text(mishap_session->sent()).find(mishap_trigger) == std::string::npos) return;
    mishap_done = true;
    switch (mishap) {
    case Mishap::removed:
        unlink(mishap_file);
        break;
    case Mishap::emptied:
        if (truncate(mishap_file, 0) != 0) ADD_FAILURE() << "truncate";
        break;
    case Mishap::full_disk:
        set_data_file_write(write_to_a_full_disk);
        break;
    case Mishap::directory:
        unlink(mishap_file);
        if (mkdir(mishap_file, 0755) != 0) ADD_FAILURE() << "mkdir";
        break;
    }
}

enum class Entry { vote, delete_one, add };

struct Case {
    const char *name;
    Entry entry;
    const char *file;
    Mishap mishap;
    const char *trigger;           // struck once this is on the caller's screen
    std::vector<std::string> keys; // the caller's keys, the failure's pause last
    const char *expected;          // what the caller sees from the trigger on
};

const Case cases[] = {
    {"question cut short before it is read",
     Entry::vote,
     "JXV30.QST",
     Mishap::emptied,
     "[Q]uit.\n\r",
     {"1", "\r"},
     "[Q]uit.\n\rUnable to read from question file.\n\rPress [ENTER] to continue"},
    {"question cut short before the vote is stored",
     Entry::vote,
     "JXV30.QST",
     Mishap::emptied,
     "[Q] to quit: ",
     {"1", "2\r", "\r"},
     "[Q] to quit: 2\n\r\n\rUnable to read from question file.\n\rPress [ENTER] to continue"},
    {"question file takes no write",
     Entry::vote,
     "JXV30.QST",
     Mishap::full_disk,
     "[Q] to quit: ",
     {"1", "2\r", "\r"},
     "[Q] to quit: 2\n\r\n\rUnable to write question to file.\n\rPress [ENTER] to continue"},
    {"user file gone after the vote",
     Entry::vote,
     "JXV30.US1",
     Mishap::removed,
     "[Q] to quit: ",
     {"1", "2\r", "\r"},
     "[Q] to quit: 2\n\r\n\rUnable to access the user file.\n\rPress [ENTER] to continue"},
    {"user file takes no write",
     Entry::vote,
     "JXV30.US1",
     Mishap::full_disk,
     "[Q] to quit: ",
     {"1", "2\r", "\r"},
     "[Q] to quit: 2\n\r\n\rUnable to write to user file.\n\rPress [ENTER] to continue"},
    {"question file gone before the delete is stored",
     Entry::delete_one,
     "JXV30.QST",
     Mishap::removed,
     "[Y]es or [N]o?\n\r",
     {"1", "y", "\r"},
     "[Y]es or [N]o?\n\rUnable to access the question file.\n\rPress [ENTER] to continue"},
    {"question cut short before the delete is stored",
     Entry::delete_one,
     "JXV30.QST",
     Mishap::emptied,
     "[Y]es or [N]o?\n\r",
     {"1", "y", "\r"},
     "[Y]es or [N]o?\n\rUnable to read from question file.\n\rPress [ENTER] to continue"},
    {"question file takes no write at the delete",
     Entry::delete_one,
     "JXV30.QST",
     Mishap::full_disk,
     "[Y]es or [N]o?\n\r",
     {"1", "y", "\r"},
     "[Y]es or [N]o?\n\rUnable to write question to file.\n\rPress [ENTER] to continue"},
    {"question file not openable at the save",
     Entry::add,
     "JXV30.QST",
     Mishap::directory,
     "save this new question? (Y/n) ",
     {"New?\r", "a\r", "\r", "n", "y", "\r"},
     "save this new question? (Y/n) Unable to access the question file.\n\r"
     "Press [ENTER] to continue"},
    {"question file takes no write at the save",
     Entry::add,
     "JXV30.QST",
     Mishap::full_disk,
     "save this new question? (Y/n) ",
     {"New?\r", "a\r", "\r", "n", "y", "\r"},
     "save this new question? (Y/n) Unable to write to question file.\n\r"
     "Press [ENTER] to continue"},
};

TEST(FileFailuresTest, EachOperationReportsItsOwnWordsAndLeavesTheEntry) {
    for (const Case &c : cases) {
        BoothSession booth;
        if (c.entry == Entry::delete_one) copy_text(door_control.user_name, "Sysop");
        write_questions({make_question("Best pet?", {"Cat", "Dog"})});
        booth.begin();
        booth.keys(c.keys);
        mishap_file = c.file;
        mishap = c.mishap;
        mishap_trigger = c.trigger;
        mishap_session = &booth.session;
        mishap_done = false;
        door_control.supervise_hook = strike;
        switch (c.entry) {
        case Entry::vote:
            vote_on_question();
            break;
        case Entry::delete_one:
            delete_question();
            break;
        case Entry::add:
            add_question();
            break;
        }
        door_control.supervise_hook = nullptr;
        set_data_file_write(nullptr);
        EXPECT_TRUE(mishap_done) << c.name;
        std::string visible = visible_text(booth.session.take_sent());
        size_t from = visible.find(c.trigger);
        ASSERT_NE(from, std::string::npos) << c.name;
        // Nothing follows the pause: the entry went back to the menu.
        EXPECT_EQ(printable(visible.substr(from)), printable(c.expected)) << c.name;
        EXPECT_EQ(booth.session.steps_left(), 0u) << c.name;
        // A vote whose question record was not written is not counted anywhere; one whose user
        // record was not written is stored, counts in the log's number of votes and counts as
        // voted for the rest of the session.
        if (c.entry == Entry::vote) {
            bool question_stored = std::string(c.file) == "JXV30.US1";
            EXPECT_EQ(current_user.voted[0], question_stored ? 1 : 0) << c.name;
            EXPECT_EQ(door_settings.votes_this_session, question_stored ? 1 : 0) << c.name;
            if (question_stored) {
                EXPECT_EQ(stored_question(0).votes[1], 1) << c.name;
            }
        }
        unlink(c.file);
        rmdir(c.file);
    }
}

} // namespace
