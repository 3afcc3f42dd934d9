// Opening, locking, reading and writing the two data files. The locking rule and what a crash
// leaves behind are described in data_files.h.
#include "door/data_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/notices.h"
#include "session/clock.h"
#include "session/door_control.h"
#include "session/supervise.h"

UserRecord current_user;
int user_index = 0;

namespace {

constexpr int RETRY_LIMIT_SECONDS = 20;
// A node waiting for a lock is in the kernel's queue; the wait is cut into slices of this
// length so that supervision runs between them and the 20-second limit is checked.
constexpr int LOCK_WAIT_SLICE_MS = 250;

// Scans read this many bytes at a time: 64 user records, 42 question records. One buffer for
// every scan, so memory does not grow with the file.
constexpr size_t SCAN_BLOCK_BYTES = 64 * USER_RECORD_SIZE;
uint8_t scan_block[SCAN_BLOCK_BYTES];

DataFileRead data_file_read = pread;
DataFileWrite data_file_write = pwrite;

// Whether `name` still names the file open on `fd`.
bool same_file(int fd, const char *name) {
    struct stat open_file {};
    struct stat named {};
    if (fstat(fd, &open_file) != 0 || stat(name, &named) != 0) return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

} // namespace

DataFile &DataFile::operator=(DataFile &&other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void DataFile::close() {
    if (fd_ >= 0) ::close(fd_); // closing the only descriptor of the description drops the lock
    fd_ = -1;
}

long DataFile::read_at(int64_t offset, void *bytes, long count) {
    long done = 0;
    while (done < count) {
        ssize_t got =
            data_file_read(fd_, static_cast<char *>(bytes) + done,
                           static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

long DataFile::write_at(int64_t offset, const void *bytes, long count) {
    long done = 0;
    while (done < count) {
        ssize_t put =
            data_file_write(fd_, static_cast<const char *>(bytes) + done,
                            static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += put;
    }
    return done;
}

int64_t DataFile::size() {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

int DataFile::whole_records(int record_size) {
    int64_t bytes = size();
    if (bytes <= 0) return 0;
    int64_t count = bytes / record_size;
    return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

int DataFile::scan_records(int record_size, int limit,
                           const std::function<bool(const uint8_t *bytes, int number)> &visit) {
    const int per_block = static_cast<int>(SCAN_BLOCK_BYTES / static_cast<size_t>(record_size));
    int number = 0;
    while (number < limit) {
        int wanted = std::min(per_block, limit - number);
        long bytes = static_cast<long>(wanted) * record_size;
        long got = read_at(int64_t{number} * record_size, scan_block, bytes);
        int whole = static_cast<int>(got / record_size);
        for (int i = 0; i < whole; ++i)
            if (!visit(scan_block + static_cast<size_t>(i) * record_size, number + i))
                return number + i + 1;
        number += whole;
        if (got < bytes) break; // the end of the file, or a torn tail
    }
    return number;
}

bool DataFile::read_question_at(int number, QuestionRecord &record) {
    uint8_t bytes[QUESTION_RECORD_SIZE];
    if (read_at(int64_t{number} * QUESTION_RECORD_SIZE, bytes, sizeof bytes) !=
        static_cast<long>(sizeof bytes))
        return false;
    decode_question(bytes, record);
    return true;
}

bool DataFile::write_question_at(int number, const QuestionRecord &record) {
    uint8_t bytes[QUESTION_RECORD_SIZE];
    encode_question(record, bytes);
    return write_at(int64_t{number} * QUESTION_RECORD_SIZE, bytes, sizeof bytes) ==
           static_cast<long>(sizeof bytes);
}

bool DataFile::read_user_at(int number, UserRecord &record) {
    uint8_t bytes[USER_RECORD_SIZE];
    if (read_at(int64_t{number} * USER_RECORD_SIZE, bytes, sizeof bytes) !=
        static_cast<long>(sizeof bytes))
        return false;
    decode_user(bytes, record);
    return true;
}

bool DataFile::write_user_at(int number, const UserRecord &record) {
    uint8_t bytes[USER_RECORD_SIZE];
    encode_user(record, bytes);
    return write_at(int64_t{number} * USER_RECORD_SIZE, bytes, sizeof bytes) ==
           static_cast<long>(sizeof bytes);
}

void set_data_file_read(DataFileRead read) {
    data_file_read = read != nullptr ? read : pread;
}

void set_data_file_write(DataFileWrite write) {
    data_file_write = write != nullptr ? write : pwrite;
}

std::optional<DataFile> open_with_retry(const char *file_name, OpenMode mode, LockKind lock) {
    const int operation = lock == LockKind::shared ? LOCK_SH : LOCK_EX;
    // Without blocking (O_NONBLOCK changes nothing for a regular file), and only a regular
    // file: a FIFO or a device in a data file's place is a file that cannot be opened.
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (mode == OpenMode::append) flags |= O_CREAT;
    const int64_t start = clock_now();
    for (;;) {
        int fd = open(file_name, flags, 0666);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return std::nullopt; // missing, no permission, too many files: no waiting helps
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        bool waited = false;
        for (;;) {
            // The first turn only tries; later turns wait in line for a slice of time.
            Clock::LockWait got =
                clock_source().wait_for_lock(fd, operation, waited ? LOCK_WAIT_SLICE_MS : 0);
            if (got == Clock::LockWait::acquired) break;
            if (got == Clock::LockWait::failed || clock_now() - start >= RETRY_LIMIT_SECONDS) {
                ::close(fd);
                return std::nullopt;
            }
            // Another node holds the file: the session goes on between the slices of the wait.
            if (door_control.session_started) session_supervise();
            waited = true;
        }
        if (!waited || same_file(fd, file_name)) return DataFile(fd);
        // The name was given to another file while this node waited (a reset removed it, or a
        // program replaced it): the lock is on a file nobody else uses now. Open the name again.
        ::close(fd);
    }
}

bool read_question(int number, QuestionRecord &record) {
    std::optional<DataFile> file =
        open_with_retry(QUESTION_FILE_NAME, OpenMode::read_write, LockKind::shared);
    if (!file) {
        report_failure("Unable to access the question file.\n\r");
        return false;
    }
    if (number < 0 || !file->read_question_at(number, record)) {
        file->close();
        report_failure("Unable to read from question file.\n\r");
        return false;
    }
    return true;
}

bool find_or_create_user() {
    std::optional<DataFile> file = open_with_retry(USER_FILE_NAME, OpenMode::append);
    if (!file) return false;
    const char *name = door_control.user_name;
    const size_t length = strlen(name);
    // One pass over the file; the first record with the caller's exact name wins.
    int found = -1;
    int records =
        file->scan_records(USER_RECORD_SIZE, INT32_MAX, [&](const uint8_t *bytes, int number) {
            // The stored name matches only when it ends within its field at the same place.
            const char *stored = reinterpret_cast<const char *>(bytes + user_offset::name);
            if (strnlen(stored, USER_NAME_SIZE) != length || memcmp(stored, name, length) != 0)
                return true;
            uint8_t record[USER_RECORD_SIZE];
            memcpy(record, bytes, sizeof record);
            decode_user(record, current_user);
            found = number;
            return false;
        });
    if (found >= 0) {
        user_index = found;
        return true;
    }
    if (records >= MAX_USERS) return false;
    UserRecord fresh{};
    set_field_text(fresh.name, USER_NAME_SIZE, name);
    // At the whole-record boundary: a torn tail is overwritten, never shifts the new record.
    if (!file->write_user_at(records, fresh)) return false;
    current_user = fresh;
    user_index = records;
    return true;
}

bool store_user_record() {
    std::optional<DataFile> file = open_with_retry(USER_FILE_NAME, OpenMode::read_write);
    if (!file) {
        report_failure("Unable to access the user file.\n\r");
        return false;
    }
    if (!file->write_user_at(user_index, current_user)) {
        file->close();
        report_failure("Unable to write to user file.\n\r");
        return false;
    }
    return true;
}

bool caller_has_voted(int number) {
    return number >= 0 && number < MAX_QUESTIONS && current_user.voted[number] != 0;
}
