// Helpers for the drop-file tests: a scratch directory that is the current directory for the
// test's life, files written and read as bytes, modification times set, lines joined in either
// line-end style, and a fresh session record with the BBS directory variables unset.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/door_control.h"
#include "session/drop_files/drop_files.h"
#include "session/drop_files/formats.h"

namespace drop_test {

inline std::string join_lines(const std::vector<std::string> &lines, const std::string &end) {
    std::string out;
    for (const std::string &line : lines)
        out += line + end;
    return out;
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A local time of day on a fixed date, as seconds since 1970 (follows TZ).
inline time_t local_time(int hour, int minute, int second) {
    struct tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2; // March
    when.tm_mday = 14;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return mktime(&when);
}

inline void set_mtime(const std::string &path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline const uint8_t *bytes_of(const std::string &text) {
    return reinterpret_cast<const uint8_t *>(text.data());
}

// A session record of its own, zero-filled like the static one at program start.
inline std::unique_ptr<DoorControl> fresh_record() {
    return std::unique_ptr<DoorControl>(new DoorControl{});
}

// A scratch directory, current for the test's life; the BBS directory variables are unset and
// the static session record is put back to its program-start state.
class DropFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        door_control_reset();
        for (const char *name : {"RA", "QUICK", "PCB", "BBS"})
            unsetenv(name);
        char pattern[] = "/tmp/jx-drop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
        for (const char *name : {"RA", "QUICK", "PCB", "BBS"})
            unsetenv(name);
    }
    // A path inside the scratch directory.
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string subdirectory(const std::string &name) const {
        std::filesystem::create_directories(path(name));
        return path(name);
    }

    std::string dir_;
    std::filesystem::path old_cwd_;
};

} // namespace drop_test
