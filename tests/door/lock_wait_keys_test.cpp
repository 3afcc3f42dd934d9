// The sysop's keys while the door waits for a data file another node holds: the shell key is
// ignored, as while a door hook runs, so that no lock granted meanwhile is held through a shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "door/data_files.h"
#include "session/door_control.h"
#include "tests/door/door_test_support.h"
#include "tests/harness/session_harness.h"

namespace {

int shells_begun = 0;
void note_shell() {
    ++shells_begun;
}

TEST(LockWaitKeys, TheShellKeyDoesNothingWhileTheDoorWaitsForAFile) {
    TempDataDirectory directory;
    ScriptedSession session;
    session.start();
    write_questions({make_question("Q", {"a"})});
    int other_node = open("JXV30.QST", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other_node, 0);
    ASSERT_EQ(flock(other_node, LOCK_EX | LOCK_NB), 0);
    shells_begun = 0;
    door_control.before_shell_hook = note_shell;
    session.script({sysop(door_control.key_shell), pause_for(500)});

    EXPECT_FALSE(open_with_retry("JXV30.QST", OpenMode::read_write).has_value());
    EXPECT_EQ(session.steps_left(), 0u) << "the key was pressed during the wait";
    EXPECT_EQ(shells_begun, 0);
    EXPECT_EQ(door_control.callback_running, 0) << "the wait gives the hook state back";
    close(other_node);
    door_control.before_shell_hook = nullptr;
}

} // namespace
