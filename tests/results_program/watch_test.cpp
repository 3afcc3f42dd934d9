// JxVRes --watch beside the real door: a caller votes 100 times on a cooked pty while JxVRes
// keeps the JSON feed current and a reader reads the feed over and over. Every read must be a
// whole feed, the feed must come to show every vote, JxVRes must then sleep (no CPU, not one
// wake-up), SIGHUP must rewrite it and SIGTERM end it with exit code 0. A second test takes the
// question file away, brings it back and holds its lock, and JxVRes goes on through all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/door/door_test_support.h"
#include "tests/harness/process_harness.h"
#include "tests/results_program/json_reader.h"
#include "tests/results_program/results_support.h"

namespace {

const std::string MENU_BOX = "\xDD \xFA\xDE";

std::string read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The sum of the votes in a whole JSON feed, or -1 when the text is not one.
long votes_in_feed(const std::string &text) {
    JsonValue feed;
    JsonReader reader;
    if (!reader.read(text, feed)) return -1;
    long total = 0;
    for (const JsonValue &question : feed["questions"].array)
        total += static_cast<long>(question["total_votes"].number);
    return total;
}

// Polls `done` every 10 ms for up to `timeout_ms`.
template <typename Done> bool eventually(Done done, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The process's CPU time in clock ticks and its context switches, from /proc.
struct Activity {
    long ticks = -1;
    long switches = -1;
    bool operator==(const Activity &other) const {
        return ticks == other.ticks && switches == other.switches;
    }
};
Activity activity_of(pid_t pid) {
    Activity activity;
    std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) return activity;
    std::istringstream fields(stat.substr(after_name + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    activity.ticks = utime + stime;
    std::istringstream status(read_whole("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    long switches = 0;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            switches += std::stol(line.substr(line.find(':') + 1));
    activity.switches = switches;
    return activity;
}

std::string file_of(const std::vector<QuestionRecord> &records) {
    std::string bytes;
    for (const QuestionRecord &record : records) {
        std::vector<uint8_t> one = question_bytes(record);
        bytes.append(one.begin(), one.end());
    }
    return bytes;
}

std::vector<std::string> names_in(const std::string &directory) {
    std::vector<std::string> names;
    DIR *listing = opendir(directory.c_str());
    while (dirent *entry = listing != nullptr ? readdir(listing) : nullptr)
        if (entry->d_name[0] != '.' || strlen(entry->d_name) > 2) names.push_back(entry->d_name);
    if (listing != nullptr) closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Watch, KeepsTheFeedCurrentWhileARealDoorVotes) {
    TempDirectory data, web, node;
    std::vector<QuestionRecord> questions;
    for (int i = 0; i < 100; ++i)
        questions.push_back(make_question("Question " + std::to_string(i + 1), {"yes", "no"}));
    data.write("JXV30.QST", file_of(questions));
    data.write("JXV30.CFG", "\n");
    node.write("DOOR.SYS", sample_door_sys("ANN ONE"));
    const std::string feed = web.file("results.json");
    pid_t watcher =
        start_jxvres({"-D", data.path(), "-f", "json", "-o", feed, "--watch"}, web.file("log"));
    ASSERT_TRUE(eventually([&] { return votes_in_feed(read_whole(feed)) == 0; }));

    // A reader such as a web server: opens and reads the feed whole, again and again.
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0}, partial{0};
    std::set<long> totals_read; // the reader's own
    std::thread reader([&] {
        while (reading) {
            const long total = votes_in_feed(read_whole(feed));
            if (total < 0) ++partial;
            totals_read.insert(total);
            ++reads;
        }
    });

    DoorProcess::Options options;
    options.arguments = {data.file("JXV30.CFG"), "-D", node.path()};
    options.directory = data.path();
    DoorProcess door(options);
    Caller ann{door};
    ASSERT_TRUE(ann.expect(MENU_BOX)) << door.output();
    ann.type("V");
    for (int vote = 1; vote <= 100; ++vote) {
        ASSERT_TRUE(ann.expect("[Q]uit.")) << vote;
        ann.type("1");
        ASSERT_TRUE(ann.expect("[Q] to quit: "));
        ann.type(vote % 3 == 0 ? "2\r" : "1\r");
        ASSERT_TRUE(ann.expect("Press [ENTER] to continue"));
        // The stored vote reaches the feed (the first one waited for on its own).
        if (vote == 1) {
            EXPECT_TRUE(eventually([&] { return votes_in_feed(read_whole(feed)) == 1; }));
        }
        ann.type("\r");
    }
    ASSERT_TRUE(ann.expect("You have voted on all the questions."));
    ann.type("\r");
    ASSERT_TRUE(ann.expect(MENU_BOX));
    ann.type("Q");
    ASSERT_TRUE(ann.expect("Press [ENTER] to continue"));
    ann.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);

    EXPECT_TRUE(eventually([&] { return votes_in_feed(read_whole(feed)) == 100; }))
        << read_whole(feed);
    reading = false;
    reader.join();
    EXPECT_EQ(partial.load(), 0) << "of " << reads.load() << " reads";
    // The reader read while the feed changed, not only before or after the votes.
    EXPECT_GE(totals_read.size(), 3u) << reads.load() << " reads";

    // Nothing changes: JxVRes sleeps without a single wake-up (once the door's exit, which
    // closes its descriptors of the file without writing, is long past).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Activity before = activity_of(watcher);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Activity after = activity_of(watcher);
    EXPECT_GE(before.ticks, 0);
    EXPECT_EQ(after.ticks, before.ticks) << "CPU ticks while idle";
    EXPECT_EQ(after.switches, before.switches) << "wake-ups while idle";

    // SIGHUP: written again at once, as a new file.
    struct stat first {};
    ASSERT_EQ(stat(feed.c_str(), &first), 0);
    kill(watcher, SIGHUP);
    EXPECT_TRUE(eventually([&] {
        struct stat now {};
        return stat(feed.c_str(), &now) == 0 && now.st_ino != first.st_ino;
    }));
    EXPECT_EQ(votes_in_feed(read_whole(feed)), 100);

    kill(watcher, SIGTERM);
    EXPECT_EQ(wait_for_exit(watcher, 5000), 0);
    EXPECT_EQ(names_in(web.path()), (std::vector<std::string>{"log", "results.json"}));
    EXPECT_EQ(web.read("log"), "") << "nothing to tell about a sound file";
}

TEST(Watch, GoesOnThroughAMissingFileAndAHeldLock) {
    TempDirectory data, web;
    const std::string bulletin = web.file("bulletin.txt");
    pid_t watcher = start_jxvres({"-D", data.path(), "-o", bulletin, "-w"}, web.file("log"));
    auto shows = [&](const std::string &text) {
        return eventually([&] { return read_whole(bulletin).find(text) != std::string::npos; });
    };
    EXPECT_TRUE(shows("No questions have been created so far."));

    // A question file appears (written as a new file and renamed into place).
    QuestionRecord record = make_question("Tea or coffee?", {"Tea", "Coffee"});
    data.write("JXV30.new", file_of({record}));
    ASSERT_EQ(rename(data.file("JXV30.new").c_str(), data.file("JXV30.QST").c_str()), 0);
    EXPECT_TRUE(shows("[=- Tea or coffee? -=]"));

    // A reset removes it; then it is back.
    ASSERT_EQ(unlink(data.file("JXV30.QST").c_str()), 0);
    EXPECT_TRUE(shows("No questions have been created so far."));
    data.write("JXV30.QST", file_of({record}));
    EXPECT_TRUE(shows("Nobody has voted on this question yet."));

    // The whole data directory removed and made anew, as a sysop moving the board might.
    ASSERT_EQ(unlink(data.file("JXV30.QST").c_str()), 0);
    ASSERT_EQ(rmdir(data.path().c_str()), 0);
    EXPECT_TRUE(shows("No questions have been created so far."));
    ASSERT_EQ(mkdir(data.path().c_str(), 0700), 0);
    record.votes[0] = 2;
    record.total_votes = 2;
    data.write("JXV30.QST", file_of({record}));
    EXPECT_TRUE(shows("Tea                             2      100%"));
    record.votes[0] = 0;
    record.total_votes = 0;
    data.write("JXV30.QST", file_of({record}));
    EXPECT_TRUE(shows("Nobody has voted on this question yet."));

    // A node holds the file while it stores a vote: the bulletin follows once it lets go.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(data.file("JXV30.QST").c_str(), O_RDWR);
        flock(fd, LOCK_EX);
        record.votes[1] = 1;
        record.total_votes = 1;
        std::vector<uint8_t> bytes = question_bytes(record);
        ssize_t written = pwrite(fd, bytes.data(), bytes.size(), 0);
        (void)written;
        char byte = 1;
        written = write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_NE(read_whole(bulletin).find("Nobody has voted on this question yet."),
              std::string::npos)
        << "read while the node held the file";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(shows("Coffee                          1      100%"));

    kill(watcher, SIGINT);
    EXPECT_EQ(wait_for_exit(watcher, 5000), 0);
    const std::string log = web.read("log");
    const std::string missing = "JxVRes: " + data.file("JXV30.QST") +
                                ": no such file: no questions have been created so far\n";
    EXPECT_EQ(log, missing + missing + missing) << "told once each time the file went";
}

} // namespace
