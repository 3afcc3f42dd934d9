// Publishing passes and the watch loop; see publish.h.
//
// The watch: one inotify watch on the data directory reports every change of the question
// file, whether a node rewrites a record in place (IN_MODIFY), appends a question, or the file
// is created, removed (a reset), renamed or replaced by another (a write is reported as it
// happens, so a node closing its descriptor later wakes nothing); so a file that is missing for
// a while is seen again the moment it comes back. Between changes JxVRes sleeps in poll()
// with no timeout and costs nothing. Only while the question file is missing does it look once
// a second whether the data directory itself was removed or replaced (a removed directory is
// not reported while anything of it is still open or mapped), and while the directory is gone
// whether it is back.
#include "results_program/publish.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/data_files.h"
#include "results_program/booth_reading.h"
#include "results_program/signals.h"
#include "terminal/clock.h"

namespace {

constexpr size_t DAMAGE_LINES_SHOWN = 20;

// Tells the sysop each line once while it stays true: a watch does not repeat at every pass
// what it said at the last one.
void tell(PassMemory &memory, std::vector<std::string> lines) {
    if (lines == memory.told) return;
    for (const std::string &line : lines)
        fprintf(stderr, "JxVRes: %s\n", line.c_str());
    memory.told = std::move(lines);
}

std::string join(const std::string &directory, const char *name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

} // namespace

std::string question_file_path(const std::string &data_directory) {
    return join(data_directory, QUESTION_FILE_NAME);
}

std::string user_file_path(const std::string &data_directory) {
    return join(data_directory, USER_FILE_NAME);
}

int publish_once(const PublishSettings &settings, OutputFile &output, PassMemory &memory) {
    const std::string path = question_file_path(settings.data_directory);
    QuestionFileContents contents = read_question_file(path);
    switch (contents.status) {
    case ReadStatus::stopped:
        return PASS_STOPPED;
    case ReadStatus::held:
        tell(memory,
             {path + ": " + contents.reason + (settings.watching ? "; waiting for it again" : "")});
        return PASS_HELD;
    case ReadStatus::failed:
        tell(memory, {path + ": " + contents.reason});
        return EXIT_NOT_READ;
    case ReadStatus::missing:
    case ReadStatus::read:
        break;
    }

    Publication publication;
    publication.generated = static_cast<int64_t>(time(nullptr));
    publication.no_question_file = contents.status == ReadStatus::missing;
    publication.listed = static_cast<int>(contents.questions.size());
    std::vector<std::string> lines;
    if (settings.question > 0) {
        if (settings.question > publication.listed) {
            lines.push_back("no question " + std::to_string(settings.question) + " in " + path +
                            " (the door lists " + std::to_string(publication.listed) +
                            (publication.listed == 1 ? " question)" : " questions)"));
            tell(memory, lines);
            return EXIT_NO_SUCH_QUESTION;
        }
        publication.questions.push_back(contents.questions[settings.question - 1]);
    } else if (settings.newest > 0) {
        // The last added first.
        const size_t count = std::min(contents.questions.size(), size_t(settings.newest));
        publication.questions.assign(contents.questions.rbegin(),
                                     contents.questions.rbegin() + static_cast<long>(count));
    } else {
        publication.questions = std::move(contents.questions);
    }

    if (publication.no_question_file)
        lines.push_back(path + ": no such file: no questions have been created so far");
    for (size_t i = 0; i < contents.damage.size() && i < DAMAGE_LINES_SHOWN; ++i)
        lines.push_back(path + ": " + contents.damage[i]);
    if (contents.damage.size() > DAMAGE_LINES_SHOWN)
        lines.push_back(path + ": and " +
                        std::to_string(contents.damage.size() - DAMAGE_LINES_SHOWN) +
                        " more records the door would not have written");

    if (!output.write(render(settings.format, publication))) {
        if (stop_requested()) return PASS_STOPPED;
        lines.push_back("cannot write the output: " + output.error);
        tell(memory, lines);
        return EXIT_NOT_WRITTEN;
    }
    tell(memory, lines);
    if (publication.no_question_file) return EXIT_NO_QUESTION_FILE;
    return contents.damage.empty() ? EXIT_WRITTEN : EXIT_DAMAGED;
}

int publish_new_questions(const PublishSettings &settings, const std::string &name,
                          OutputFile &output) {
    const std::string questions_path = question_file_path(settings.data_directory);
    QuestionFileContents contents = read_question_file(questions_path);
    if (contents.status == ReadStatus::stopped) return PASS_STOPPED;
    if (contents.status == ReadStatus::failed || contents.status == ReadStatus::held) {
        fprintf(stderr, "JxVRes: %s: %s\n", questions_path.c_str(), contents.reason.c_str());
        return EXIT_NOT_READ;
    }
    // No question file: no question is new. No user file, or no record of the caller: the
    // door has never seen them, and every question is new.
    CallerVotes caller;
    caller.found = false;
    if (!contents.questions.empty()) {
        const std::string users_path = user_file_path(settings.data_directory);
        caller = read_caller_votes(users_path, name);
        if (caller.status == ReadStatus::stopped) return PASS_STOPPED;
        if (caller.status == ReadStatus::failed || caller.status == ReadStatus::held) {
            fprintf(stderr, "JxVRes: %s: %s\n", users_path.c_str(), caller.reason.c_str());
            return EXIT_NOT_READ;
        }
    }
    std::string line = new_questions_line(new_question_count(contents.questions, caller));
    if (!line.empty()) line += line_end(settings.format);
    if (!output.write(line)) {
        if (stop_requested()) return PASS_STOPPED;
        fprintf(stderr, "JxVRes: cannot write the output: %s\n", output.error.c_str());
        return EXIT_NOT_WRITTEN;
    }
    return EXIT_WRITTEN;
}

int watch_and_publish(const PublishSettings &settings, OutputFile &output) {
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0) {
        fprintf(stderr, "JxVRes: cannot watch %s: %s\n", settings.data_directory.c_str(),
                strerror(errno));
        return EXIT_NOT_READ;
    }
    constexpr uint32_t MASK = IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    // The directory watched, by identity: a data directory removed while its question file is
    // missing is noticed by looking, as a file of it mapped or open keeps it from being gone.
    struct stat watched {};
    auto add_watch = [&]() {
        const int added = inotify_add_watch(events, settings.data_directory.c_str(), MASK);
        if (added >= 0 && stat(settings.data_directory.c_str(), &watched) != 0) watched = {};
        return added;
    };
    auto directory_replaced = [&]() {
        struct stat now {};
        return stat(settings.data_directory.c_str(), &now) != 0 || now.st_dev != watched.st_dev ||
               now.st_ino != watched.st_ino;
    };
    int watch = add_watch();
    if (watch < 0) {
        fprintf(stderr, "JxVRes: cannot watch %s: %s\n", settings.data_directory.c_str(),
                strerror(errno));
        close(events);
        return EXIT_NOT_READ;
    }
    PassMemory memory;
    bool due = true;
    bool file_missing = false;
    alignas(inotify_event) char buffer[16 * 1024];
    while (!stop_requested()) {
        if (take_rewrite_request()) due = true;
        if (due) {
            due = false;
            const int64_t pass_start = clock_ms();
            const int result = publish_once(settings, output, memory);
            const bool pass_was_quick = clock_ms() - pass_start < 1000;
            if (result == PASS_STOPPED) break;
            // In line again for the file at once, after a second's pause when the pass gave up
            // without waiting (so that nothing ever turns into a loop that spins).
            if (result == PASS_HELD) {
                due = true;
                if (pass_was_quick) poll(nullptr, 0, 1000);
            }
            file_missing = result == EXIT_NO_QUESTION_FILE;
            continue; // signals and changes meanwhile come next
        }
        // Asleep until something happens; once a second only while the directory is gone or
        // the question file is missing.
        pollfd fds[2] = {{events, POLLIN, 0}, {signal_pipe(), POLLIN, 0}};
        poll(fds, 2, watch < 0 || file_missing ? 1000 : -1);
        drain_signal_pipe();
        ssize_t got;
        while ((got = read(events, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) due = true;
                if (event->wd != watch) continue;
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    // The directory went or moved: the name is watched again when it is back.
                    if (!(event->mask & IN_IGNORED)) inotify_rm_watch(events, watch);
                    watch = -1;
                    due = true;
                } else if (event->len > 0 && strcmp(event->name, QUESTION_FILE_NAME) == 0) {
                    due = true;
                }
            }
        }
        if (watch >= 0 && file_missing && directory_replaced()) {
            inotify_rm_watch(events, watch);
            watch = -1;
            due = true;
        }
        if (watch < 0) {
            watch = add_watch();
            if (watch >= 0) due = true;
        }
    }
    close(events);
    return EXIT_WRITTEN;
}
