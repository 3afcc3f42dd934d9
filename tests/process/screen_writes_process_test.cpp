// The real door hands each screen to the kernel in one piece: the picker's page, printed in
// dozens of pieces, costs one write call between two waits for the caller's key (counted by the
// kernel in /proc/<pid>/io), and the caller receives the same bytes as always.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <vector>

#include "door/records.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

std::string questions(int count) {
    std::string bytes;
    for (int q = 0; q < count; ++q) {
        QuestionRecord record{};
        set_field_text(record.text, QUESTION_TEXT_SIZE,
                       ("Question number " + std::to_string(q)).c_str());
        record.answer_count = 1;
        set_field_text(record.answers[0], ANSWER_TEXT_SIZE, "Yes");
        uint8_t raw[QUESTION_RECORD_SIZE];
        encode_question(record, raw);
        bytes.append(reinterpret_cast<const char *>(raw), sizeof raw);
    }
    return bytes;
}

// Write calls the process has made so far (syscw of /proc/<pid>/io), or -1.
long write_calls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

// Waits (up to a generous 10 s) until the door sits in its wait for events again.
bool waiting_for_events(DoorProcess &door) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file("/proc/" + std::to_string(door.pid()) + "/syscall");
        long number = -1;
        file >> number;
#ifdef SYS_poll
        if (number == SYS_poll) return true;
#endif
        if (number == SYS_ppoll) return true;
        door.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(ScreenWrites, ThePickersPageLeavesInOneWriteCall) {
    TempDirectory dir;
    dir.write("DOOR.SYS", sample_door_sys());
    dir.write("JXV30.CFG", "\n");
    dir.write("JXV30.QST", questions(40));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX)) << "main menu";
    ASSERT_TRUE(waiting_for_events(door));
    const long before = write_calls(door.pid());
    ASSERT_GE(before, 0) << "no /proc/<pid>/io";
    const size_t mark = door.output().size();
    door.send("V");
    ASSERT_TRUE(door.wait_for_visible("[N]ext page, [Q]uit.", 10000, mark));
    ASSERT_TRUE(waiting_for_events(door));
    const long after = write_calls(door.pid());
    EXPECT_EQ(after - before, 1) << "write calls for one page";
    std::string page = visible_text(door.output().substr(mark));
    EXPECT_NE(page.find("1. Question number 0\n\r"), std::string::npos);
    EXPECT_NE(page.find("H. Question number 16\n\r"), std::string::npos);
    door.send("q");
    ASSERT_TRUE(waiting_for_events(door));
    door.send("Q");
    ASSERT_TRUE(door.wait_for_visible("Press [ENTER] to continue", 10000, mark));
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);
}

} // namespace
