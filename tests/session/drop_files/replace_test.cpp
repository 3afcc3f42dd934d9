// A drop file written back on a disk that fails: the BBS's file stays whole and as it was, no
// temporary file is left, and the log says why. The failures are made by a subclass of the
// write-back's system calls that behaves as a full disk, a failing disk or a directory that
// takes no new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/drop_files.h"
#include "session/drop_files/replace.h"
#include "session/log.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

enum class Fault {
    none,
    disk_full,    // a write that would make its file longer stops where the file ends
    write_error,  // one write fails with EIO once `budget` bytes are written; later ones work
    disk_failing, // every write fails with EIO once `budget` bytes are written
    flush_error,  // fsync fails with EIO once
    close_error,  // close closes and reports EIO (a quota on a network file system)
    rename_error, // the rename fails with EIO
};

class FailingCalls : public DropFileCalls {
  public:
    Fault fault = Fault::none;
    bool refuse_new_files = false;   // creating a file fails with EACCES
    std::function<void()> on_create; // runs once, when the temporary file is created
    size_t budget = 0;
    int writes_failed = 0;

    int openat(int directory, const char *name, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && on_create) {
            auto run = std::move(on_create);
            on_create = nullptr;
            run();
        }
        if (refuse_new_files && (flags & O_CREAT)) {
            errno = EACCES;
            return -1;
        }
        return DropFileCalls::openat(directory, name, flags, mode);
    }
    ssize_t write(int fd, const void *bytes, size_t count) override {
        if (fault == Fault::disk_full) {
            struct stat info;
            off_t at = lseek(fd, 0, SEEK_CUR);
            if (fstat(fd, &info) != 0 || at < 0) return -1;
            off_t room = info.st_size - at;
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            if (static_cast<size_t>(room) < count) count = static_cast<size_t>(room);
        }
        if ((fault == Fault::write_error && writes_failed == 0) || fault == Fault::disk_failing) {
            if (written_ >= budget) {
                ++writes_failed;
                errno = EIO;
                return -1;
            }
            if (count > budget - written_) count = budget - written_;
        }
        ssize_t done = DropFileCalls::write(fd, bytes, count);
        if (done > 0) written_ += static_cast<size_t>(done);
        return done;
    }
    int fsync(int fd) override {
        if (fault == Fault::flush_error && !flush_failed_) {
            flush_failed_ = true;
            errno = EIO;
            return -1;
        }
        return DropFileCalls::fsync(fd);
    }
    int close(int fd) override {
        int result = DropFileCalls::close(fd);
        if (fault == Fault::close_error && result == 0) {
            errno = EIO;
            return -1;
        }
        return result;
    }
    int renameat(int directory, const char *from, const char *to) override {
        if (fault == Fault::rename_error) {
            errno = EIO;
            return -1;
        }
        return DropFileCalls::renameat(directory, from, to);
    }

  private:
    size_t written_ = 0;
    bool flush_failed_ = false;
};

// Installs the failing calls for one test and takes them away again.
struct InstalledCalls {
    FailingCalls calls;
    InstalledCalls() { set_drop_file_calls(&calls); }
    ~InstalledCalls() { set_drop_file_calls(nullptr); }
};

std::vector<std::string> directory_names(const std::string &directory) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ino_t inode_of(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A drop file read as the door reads it: opened by its name, its identity kept.
struct ReadFile {
    DropFileIdentity identity;
    explicit ReadFile(const std::string &path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        if (fd < 0) return;
        EXPECT_TRUE(keep_drop_file_identity(path.c_str(), fd, identity)) << path;
        close(fd);
    }
    ~ReadFile() { release_drop_file_identity(identity); }
};

// Reads the file and writes it back at once with `text`.
int read_and_replace(const std::string &path, const std::string &text) {
    ReadFile read(path);
    return replace_drop_file(read.identity, text);
}

const std::string OLD_TEXT = "COM1:\r\n38400\r\nthe BBS's own file, as the BBS wrote it\r\n";
const std::string NEW_TEXT = "COM1:\r\n38400\r\nthe door's file, written back at the end of the "
                             "session, and longer than the old one\r\n";

struct FailureCase {
    const char *name;
    Fault fault;
    bool refuse_new_files;
    size_t budget;
    int error;
};

class ReplaceFailure : public DropFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplaceFailure, OldFileStaysAsItWas) {
    const FailureCase &c = GetParam();
    std::string file = path("DOOR.SYS");
    write_file(file, OLD_TEXT);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    InstalledCalls installed;
    installed.calls.fault = c.fault;
    installed.calls.refuse_new_files = c.refuse_new_files;
    installed.calls.budget = c.budget;

    EXPECT_EQ(read_and_replace(file, NEW_TEXT), c.error) << strerror(c.error);
    EXPECT_EQ(read_file(file), OLD_TEXT);
    EXPECT_EQ(directory_names(path("")), std::vector<std::string>{"DOOR.SYS"})
        << "no temporary file is left";
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReplaceFailure,
    ::testing::Values(
        FailureCase{"disk_full", Fault::disk_full, false, 0, ENOSPC},
        FailureCase{"write_error_midway", Fault::write_error, false, 20, EIO},
        FailureCase{"flush_error", Fault::flush_error, false, 0, EIO},
        FailureCase{"close_error", Fault::close_error, false, 0, EIO},
        FailureCase{"rename_error", Fault::rename_error, false, 0, EIO},
        // The directory takes no new file: the old file is overwritten in place, and put back.
        FailureCase{"in_place_disk_full", Fault::disk_full, true, 0, ENOSPC},
        FailureCase{"in_place_write_error_midway", Fault::write_error, true, 20, EIO},
        FailureCase{"in_place_flush_error", Fault::flush_error, true, 0, EIO}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

class ReplaceDropFile : public DropFileTest {};

// A disk that fails for good while the file is overwritten in place: the old bytes cannot be
// put back either, but the file is never shorter than it was.
TEST_F(ReplaceDropFile, InPlaceOnAFailingDiskNeverShortens) {
    std::string file = path("DOOR.SYS");
    write_file(file, OLD_TEXT);
    InstalledCalls installed;
    installed.calls.fault = Fault::disk_failing;
    installed.calls.refuse_new_files = true;
    installed.calls.budget = 10;
    EXPECT_EQ(read_and_replace(file, NEW_TEXT), EIO);
    EXPECT_GE(read_file(file).size(), OLD_TEXT.size());
    EXPECT_EQ(directory_names(path("")), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(ReplaceDropFile, ReplacedByRenameKeepingModeAndOwner) {
    std::string file = path("DOOR.SYS");
    write_file(file, OLD_TEXT);
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    // Only a process that may give files away can show that the owner is kept.
    bool may_chown = geteuid() == 0;
    if (may_chown) {
        ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    }
    ino_t before = inode_of(file);

    EXPECT_EQ(read_and_replace(file, NEW_TEXT), 0);
    EXPECT_EQ(read_file(file), NEW_TEXT);
    EXPECT_NE(inode_of(file), before) << "a new file took the old one's name";
    EXPECT_EQ(directory_names(path("")), std::vector<std::string>{"DOOR.SYS"});
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (may_chown) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

TEST_F(ReplaceDropFile, InPlaceWhenTheDirectoryTakesNoNewFile) {
    std::string file = path("DOOR.SYS");
    write_file(file, NEW_TEXT);
    ino_t before = inode_of(file);
    InstalledCalls installed;
    installed.calls.refuse_new_files = true;
    // Shorter contents: the file is cut to them once they are written.
    EXPECT_EQ(read_and_replace(file, OLD_TEXT), 0);
    EXPECT_EQ(read_file(file), OLD_TEXT);
    EXPECT_EQ(inode_of(file), before);
}

TEST_F(ReplaceDropFile, ALinkKeepsBeingALink) {
    std::string target = subdirectory("bbs") + "/DOOR.SYS";
    write_file(target, OLD_TEXT);
    std::string link = path("DOOR.SYS");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(read_and_replace(link, NEW_TEXT), 0);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(target), NEW_TEXT);
    EXPECT_EQ(directory_names(path("bbs")), std::vector<std::string>{"DOOR.SYS"});
}

// What takes the drop file's name during the session (another local user, in a directory the
// BBS left writable), and what the write-back does then: nothing, and it says why. The file
// another user aims at (here "secret/target", as a root-only file would be) keeps every byte.
struct Swap {
    const char *name;
    enum Kind {
        link_to_target,    // the name becomes a symbolic link to the target
        hard_link,         // the name becomes a hard link to the target
        fifo,              // the name becomes a FIFO
        new_file,          // the name becomes another regular file
        removed,           // the name goes
        bbs_link_retarget, // the BBS's own link (read through) is made to point at the target
        bbs_link_file,     // the file the BBS's link led to becomes a link to the target
        just_before_rename // a link to the target, put in while the new contents are written
    } kind;
    int error;
};

class NameTakenDuringTheSession : public DropFileTest,
                                  public ::testing::WithParamInterface<Swap> {};

TEST_P(NameTakenDuringTheSession, NothingIsWrittenAndTheReasonIsGiven) {
    const Swap &c = GetParam();
    const std::string SECRET = "root's own file\n";
    std::string target = subdirectory("secret") + "/target";
    write_file(target, SECRET);
    std::string bbs = subdirectory("bbs");
    std::string name = bbs + "/DOOR.SYS";
    std::string led_to = bbs + "/node1.sys"; // where the BBS's own link leads
    bool bbs_link = c.kind == Swap::bbs_link_retarget || c.kind == Swap::bbs_link_file;
    if (bbs_link) {
        write_file(led_to, OLD_TEXT);
        ASSERT_EQ(symlink(led_to.c_str(), name.c_str()), 0);
    } else {
        write_file(name, OLD_TEXT);
    }
    ReadFile read(name);
    InstalledCalls installed;
    auto put_link = [&] {
        ASSERT_EQ(unlink(name.c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    };
    switch (c.kind) {
    case Swap::link_to_target:
    case Swap::bbs_link_retarget:
        put_link();
        break;
    case Swap::hard_link:
        ASSERT_EQ(unlink(name.c_str()), 0);
        ASSERT_EQ(link(target.c_str(), name.c_str()), 0);
        break;
    case Swap::fifo:
        ASSERT_EQ(unlink(name.c_str()), 0);
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        break;
    case Swap::new_file:
        ASSERT_EQ(unlink(name.c_str()), 0);
        write_file(name, "planted\n");
        break;
    case Swap::removed:
        ASSERT_EQ(unlink(name.c_str()), 0);
        break;
    case Swap::bbs_link_file:
        ASSERT_EQ(unlink(led_to.c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), led_to.c_str()), 0);
        break;
    case Swap::just_before_rename:
        installed.calls.on_create = put_link;
        break;
    }

    int error = replace_drop_file(read.identity, NEW_TEXT);
    EXPECT_EQ(error, c.error) << drop_file_error_text(error);
    EXPECT_EQ(read_file(target), SECRET);
    if (c.kind == Swap::fifo) {
        struct stat info {};
        ASSERT_EQ(lstat(name.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    if (c.kind == Swap::new_file) {
        EXPECT_EQ(read_file(name), "planted\n");
    }
    std::vector<std::string> left = directory_names(bbs);
    for (const std::string &entry : left)
        EXPECT_NE(entry[0], '.') << "a temporary file was left: " << entry;
    // The EXITINFO.BBS path of the write-back reads the file again first: refused alike.
    int read_error = 0;
    EXPECT_LT(open_drop_file_as_read(read.identity, &read_error), 0);
    EXPECT_EQ(read_error, c.kind == Swap::just_before_rename ? DROP_FILE_REPLACED : c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, NameTakenDuringTheSession,
    ::testing::Values(Swap{"link_to_target", Swap::link_to_target, DROP_FILE_REPLACED},
                      Swap{"hard_link", Swap::hard_link, DROP_FILE_REPLACED},
                      Swap{"fifo", Swap::fifo, DROP_FILE_REPLACED},
                      Swap{"new_file", Swap::new_file, DROP_FILE_REPLACED},
                      Swap{"removed", Swap::removed, DROP_FILE_REMOVED},
                      Swap{"bbs_link_retarget", Swap::bbs_link_retarget, DROP_FILE_REPLACED},
                      Swap{"bbs_link_file", Swap::bbs_link_file, DROP_FILE_REPLACED},
                      Swap{"just_before_rename", Swap::just_before_rename, DROP_FILE_REPLACED}),
    [](const ::testing::TestParamInfo<Swap> &info) { return std::string(info.param.name); });

TEST_F(ReplaceDropFile, ReasonsInWords) {
    EXPECT_STREQ(drop_file_error_text(DROP_FILE_REPLACED), "the drop file was replaced");
    EXPECT_STREQ(drop_file_error_text(DROP_FILE_REMOVED), "the drop file was removed");
    EXPECT_STREQ(drop_file_error_text(ENOSPC), "No space left on device");
}

// The write-back of every format that has one, through a whole session, on a full disk.
struct FormatCase {
    const char *name;
    const char *file;
    std::string contents;
};

std::string text_file(int lines, const std::vector<std::pair<int, std::string>> &values) {
    std::vector<std::string> all(static_cast<size_t>(lines), "0");
    for (const auto &[number, text] : values)
        all[static_cast<size_t>(number - 1)] = text;
    return join_lines(all, "\r\n");
}

std::string exitinfo_record() {
    std::string record(476, '\0');
    record[387] = 30; // minutes used today
    record[435] = 90; // this call's limit
    return record;
}

const FormatCase FORMATS[] = {
    {"DOOR.SYS", "DOOR.SYS",
     text_file(31, {{1, "COM1:"}, {2, "38400"}, {5, "38400"}, {10, "ANN ONE"}, {19, "60"}})},
    {"CHAIN.TXT", "CHAIN.TXT", text_file(30, {{3, "ANN ONE"}, {16, "3600"}, {20, "38400"}})},
    {"SFDOORS.DAT", "SFDOORS.DAT", text_file(32, {{2, "ANN ONE"}, {5, "38400"}, {7, "60"}})},
    {"EXITINFO.BBS", "EXITINFO.BBS", exitinfo_record()},
};

// The files of a session on a format: the drop file, its companion and the log.
std::vector<std::string> files_of(const FormatCase &c) {
    std::vector<std::string> names = {c.file, "DOOR.LOG"};
    if (std::string(c.file) == "EXITINFO.BBS") names.push_back("DORINFO1.DEF");
    std::sort(names.begin(), names.end());
    return names;
}

class WriteBackOnAFullDisk : public DropFileTest {
  protected:
    // Starts a session on the drop file with the log open in the scratch directory.
    void start(ScriptedSession &s) {
        DoorControl &d = door_control;
        d.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
        d.bps = 0;
        d.port = 0;
        d.user_time_left = 0;
        d.logging_disabled = 0;
        d.log_open_hook = log_open;
        copy_text(d.log_file_name, "DOOR.LOG");
        s.start();
    }
    // Only this format's files in the scratch directory: the drop file (and the DORINFO1.DEF
    // beside an EXITINFO.BBS); no log yet.
    void write_files_of(const FormatCase &c) {
        for (const char *name :
             {"DOOR.SYS", "CHAIN.TXT", "SFDOORS.DAT", "EXITINFO.BBS", "DORINFO1.DEF", "DOOR.LOG"})
            unlink(path(name).c_str());
        write_file(path(c.file), c.contents);
        if (std::string(c.file) == "EXITINFO.BBS")
            write_file(path("DORINFO1.DEF"),
                       join_lines({"My BBS", "ALICE", "SYSOP", "COM1", "38400", "0", "ANN", "ONE",
                                   "HERE", "1", "50", "60"},
                                  "\n"));
    }
};

TEST_F(WriteBackOnAFullDisk, EveryFormatKeepsItsFileAndLogsWhy) {
    for (const FormatCase &c : FORMATS) {
        write_files_of(c);
        {
            ScriptedSession s(ScriptedSession::Mode::remote_ascii);
            start(s);
            ASSERT_NE(door_control.drop_file_type, DROP_NONE) << c.name;
            s.clock.advance_ms(5 * 60 * 1000);
            door_control.user_time_left = 42; // the write-back has something to change
            InstalledCalls installed;
            installed.calls.fault = Fault::disk_full;
            EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0) << c.name;
        }
        EXPECT_EQ(read_file(path(c.file)), c.contents) << c.name;
        std::string log = read_file(path("DOOR.LOG"));
        EXPECT_NE(log.find("] Unable to write drop file back: No space left on device\n"),
                  std::string::npos)
            << c.name << "\n"
            << log;
        EXPECT_EQ(directory_names(path("")), files_of(c)) << c.name << ": no temporary file left";
    }
}

TEST_F(WriteBackOnAFullDisk, EveryFormatIsWrittenBackWhenTheDiskTakesIt) {
    for (const FormatCase &c : FORMATS) {
        write_files_of(c);
        {
            ScriptedSession s(ScriptedSession::Mode::remote_ascii);
            start(s);
            door_control.user_time_left = 42;
            EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0) << c.name;
        }
        std::string written = read_file(path(c.file));
        EXPECT_NE(written, c.contents) << c.name;
        EXPECT_GE(written.size(), std::string(c.file) == "EXITINFO.BBS" ? 476u : 60u) << c.name;
        EXPECT_EQ(read_file(path("DOOR.LOG")).find("Unable to write"), std::string::npos);
        EXPECT_EQ(directory_names(path("")), files_of(c)) << c.name;
    }
}

} // namespace
