// Where JxVRes writes: a FIFO or a device named by the output is written into, not replaced;
// each write follows the directory the name means now; a replaced file keeps its group.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "results_program/output_file.h"
#include "tests/harness/process_harness.h"

namespace {

// A file that cannot be opened reads as an empty text, so a comparison with the expected content
// fails.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OutputFileTarget, AFifoIsWrittenIntoAndStaysAFifo) {
    TempDirectory directory;
    const std::string fifo = directory.path() + "/results.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OutputFile output(fifo);
    ASSERT_TRUE(output.usable()) << output.error;
    // Nobody reads it yet: an error, never a wait or a file in its place.
    EXPECT_FALSE(output.write("early\n"));
    std::string got;
    // Opening the FIFO for reading waits until a writer opens it, so this runs in a thread of its
    // own beside the writes below.
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[64];
        ssize_t n;
        // The loop ends when read gives 0, that is when the writer has closed its end.
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<size_t>(n));
        close(fd);
    });
    bool written = false;
    // A write fails until the thread has the FIFO open, so it is tried again for about a second,
    // 200 times 5 ms.
    for (int i = 0; i < 200 && !written; ++i) {
        written = output.write("one bulletin\n");
        if (!written) usleep(5000);
    }
    reader.join();
    EXPECT_TRUE(written) << output.error;
    // Read only after the join, when the thread no longer touches it. The exact match also shows
    // that nothing of the early write came through.
    EXPECT_EQ(got, "one bulletin\n");
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(OutputFileTarget, ALinkOfMineToADeviceIsWrittenThrough) {
    TempDirectory directory;
    const std::string link = directory.path() + "/out";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    OutputFile output(link);
    ASSERT_TRUE(output.write("gone\n")) << output.error;
    struct stat info {};
    // lstat looks at the link itself, while stat below follows the name /dev/null to the device.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays";
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(OutputFileTarget, EachWriteGoesWhereTheDirectoryNameNowPoints) {
    TempDirectory directory;
    const std::string a = directory.path() + "/release-a", b = directory.path() + "/release-b";
    const std::string current = directory.path() + "/current";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    ASSERT_EQ(symlink(a.c_str(), current.c_str()), 0);
    // Made once and used for all three writes, so the directory must be looked up at each write
    // and not only here.
    OutputFile output(current + "/page.html");
    ASSERT_TRUE(output.write("first")) << output.error;
    EXPECT_EQ(read_file(a + "/page.html"), "first");
    // The link switched to another release, then that one made again.
    ASSERT_EQ(unlink(current.c_str()), 0);
    ASSERT_EQ(symlink(b.c_str(), current.c_str()), 0);
    ASSERT_TRUE(output.write("second")) << output.error;
    EXPECT_EQ(read_file(b + "/page.html"), "second");
    EXPECT_EQ(read_file(a + "/page.html"), "first");
    // The name then leads to a new directory. Anything still holding the removed one would write
    // where no name reaches.
    std::filesystem::remove_all(b);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    ASSERT_TRUE(output.write("third")) << output.error;
    EXPECT_EQ(read_file(b + "/page.html"), "third");
}

TEST(OutputFileTarget, AReplacedFileKeepsItsGroupAndBits) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another group";
    const group *other = getgrnam("nogroup");
    if (other == nullptr) GTEST_SKIP() << "no group nogroup";
    TempDirectory directory;
    const std::string page = directory.path() + "/page.html";
    // The unnamed stream is closed at the end of this statement, so the old content is on disk
    // before the group and bits are set.
    std::ofstream(page) << "old";
    // An owner of -1 leaves the owner as it is and changes only the group.
    ASSERT_EQ(chown(page.c_str(), static_cast<uid_t>(-1), other->gr_gid), 0);
    ASSERT_EQ(chmod(page.c_str(), 0640), 0);
    OutputFile output(page);
    ASSERT_TRUE(output.write("new")) << output.error;
    struct stat info {};
    ASSERT_EQ(stat(page.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, other->gr_gid);
    // The mask takes off the file type, which st_mode holds above the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(page), "new");
}

} // namespace
