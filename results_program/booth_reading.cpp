// Reading the question file and the user file for publishing; see booth_reading.h.
#include "results_program/booth_reading.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/data_files.h"
#include "results_program/signals.h"
#include "terminal/colour.h"
#include "terminal/printable_text.h"

namespace {

constexpr int DAMAGE_LIMIT_PER_RECORD = 8;

// Why a file the door's open gave nothing for could not be opened: missing, not a regular
// file, refused by the system, or held by a node for longer than the wait (or a stop came).
ReadStatus why_not_opened(const std::string &path, std::string &reason) {
    if (stop_requested()) return ReadStatus::stopped;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reason = strerror(errno);
        return errno == ENOENT ? ReadStatus::missing : ReadStatus::failed;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return ReadStatus::failed;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = strerror(errno);
        return ReadStatus::failed;
    }
    // Only a lock another process holds is "held"; a file system that refuses locks (an NFS
    // without its lock daemon, say) is a failure that waiting does not mend.
    const bool locked = flock(fd, LOCK_SH | LOCK_NB) == 0;
    const int error = errno;
    close(fd);
    if (!locked && error != EWOULDBLOCK && error != EINTR) {
        reason = std::string("cannot lock it (") + strerror(error) + ")";
        return ReadStatus::failed;
    }
    reason = "held by another process for more than 20 seconds";
    return ReadStatus::held;
}

bool ends_in_field(const char *text, size_t stored_size) {
    return strnlen(text, stored_size) < stored_size;
}

// Record copies of one pass: 700 records of 1107 bytes, made once and used by every pass.
uint8_t *pass_buffer() {
    static std::vector<uint8_t> buffer(size_t{MAX_QUESTIONS} * QUESTION_RECORD_SIZE);
    return buffer.data();
}

} // namespace

std::vector<std::string> record_damage(const QuestionRecord &record) {
    std::vector<std::string> damage;
    if (record.deleted > 1)
        damage.push_back("deleted byte " + std::to_string(record.deleted) +
                         ", not 0 or 1: left out as deleted");
    if (record.deleted != 0) return damage; // the rest of a deleted question is never shown
    if (record.answer_count < 1 || record.answer_count > MAX_ANSWERS)
        damage.push_back("answer count " + std::to_string(record.answer_count) +
                         " outside 1 to 30: " + std::to_string(answers_in_use(record)) +
                         " answers shown");
    if (record.allow_own_answers > 1)
        damage.push_back("own-answers byte " + std::to_string(record.allow_own_answers) +
                         ", not 0 or 1");
    unsigned long sum = 0;
    for (int i = 0; i < answers_in_use(record); ++i)
        sum += record.votes[i];
    if (sum != record.total_votes)
        damage.push_back("total of " + std::to_string(record.total_votes) +
                         " votes, but its answers hold " + std::to_string(sum) +
                         ": percentages of the total, as the door shows them");
    if (!ends_in_field(record.text, QUESTION_TEXT_SIZE))
        damage.push_back("question text without its end within 71 bytes");
    if (!ends_in_field(record.creator, CREATOR_SIZE))
        damage.push_back("creator's name without its end within 36 bytes");
    for (int i = 0; i < answers_in_use(record) && damage.size() < DAMAGE_LIMIT_PER_RECORD; ++i)
        if (!ends_in_field(record.answers[i], ANSWER_TEXT_SIZE))
            damage.push_back("answer " + std::to_string(i + 1) +
                             " without its end within 31 bytes");
    return damage;
}

QuestionFileContents read_question_file(const std::string &path) {
    QuestionFileContents contents;
    std::optional<DataFile> file =
        open_with_retry(path.c_str(), OpenMode::read_only, LockKind::shared);
    if (!file) {
        contents.status = why_not_opened(path, contents.reason);
        return contents;
    }
    // One pass under the shared lock: copies of the whole records, the lock let go at once.
    const int64_t size = file->size();
    constexpr RecordPart WHOLE_RECORD[] = {{0, QUESTION_RECORD_SIZE}};
    uint8_t *records = pass_buffer();
    const int count =
        file->gather_records(QUESTION_RECORD_SIZE, MAX_QUESTIONS, WHOLE_RECORD, 1, records);
    file->close();

    const int64_t whole = size > 0 ? size / QUESTION_RECORD_SIZE : 0;
    if (whole > MAX_QUESTIONS)
        contents.damage.push_back("holds " + std::to_string(whole) +
                                  " whole records: only the first 700 are read, as the door "
                                  "reads them");
    else if (size > 0 && size % QUESTION_RECORD_SIZE != 0)
        contents.damage.push_back(
            "ends in a torn record of " + std::to_string(size % QUESTION_RECORD_SIZE) +
            (whole == 0 ? std::string(" bytes, no whole record")
                        : " bytes after record " + std::to_string(whole - 1)) +
            ": left out");
    int listed = 0;
    for (int number = 0; number < count; ++number) {
        ListedQuestion question;
        question.record_number = number;
        const auto *bytes = reinterpret_cast<const uint8_t(*)[QUESTION_RECORD_SIZE]>(
            records + static_cast<size_t>(number) * QUESTION_RECORD_SIZE);
        decode_question(*bytes, question.record);
        for (const std::string &what : record_damage(question.record))
            contents.damage.push_back("record " + std::to_string(number) + ": " + what);
        if (question.record.deleted != 0) continue;
        question.number = ++listed;
        contents.questions.push_back(question);
    }
    return contents;
}

CallerVotes read_caller_votes(const std::string &path, const std::string &name) {
    CallerVotes caller;
    // The session's name: no control bytes, at most 35 characters.
    const std::string exact = without_control_bytes(name).substr(0, USER_NAME_SIZE - 1);
    std::string cased = exact;
    capitalise_name(cased.data());

    std::optional<DataFile> file =
        open_with_retry(path.c_str(), OpenMode::read_only, LockKind::shared);
    if (!file) {
        caller.status = why_not_opened(path, caller.reason);
        return caller;
    }
    bool found_cased = false;
    file->scan_records(USER_RECORD_SIZE, INT32_MAX, [&](const uint8_t *bytes, int) {
        const bool is_exact = user_record_named(bytes, exact);
        if (is_exact || (!found_cased && cased != exact && user_record_named(bytes, cased))) {
            memcpy(caller.voted, bytes + user_offset::voted, MAX_QUESTIONS);
            caller.found = true;
            found_cased = !is_exact;
        }
        return !is_exact; // the exact name ends the pass; a cased one may still be followed
    });
    return caller;
}

int new_question_count(const std::vector<ListedQuestion> &questions, const CallerVotes &caller) {
    int count = 0;
    for (const ListedQuestion &question : questions)
        if (!caller.found || caller.voted[question.record_number] == 0) ++count;
    return count;
}
