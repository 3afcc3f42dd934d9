// Helpers for the voting booth's multi-process tests (see voting_process_support.h).
#include "tests/process/voting_process_support.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "door/data_files.h"
#include "session/door_control.h"

// Drives forked children through scripted sessions: spawn_door installs a TypingClock in the
// child, and each wait() the door makes is the moment the next step can go on the link. Parent and
// children meet in the barrier's two pipes, which must exist before the forks so that the children
// inherit them, and in the files of the current directory. The parent then collects each result
// with wait_for.
int64_t TypingClock::now() {
    return static_cast<int64_t>(time(nullptr));
}

int64_t TypingClock::ticks_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A control byte, then a word: no caller key step looks like it. The literal is split so that
// the hex escape ends after "01".
const char *const BARRIER_STEP = "\x01"
                                 "barrier";

Barrier::Barrier() {
    if (pipe(ready) != 0 || pipe(go) != 0) abort();
}

Barrier::~Barrier() {
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        if (fd >= 0) close(fd);
}

void Barrier::release_when_all_ready(int nodes) {
    for (int i = 0; i < nodes; ++i) {
        char byte;
        if (read(ready[0], &byte, 1) != 1) return;
    }
    std::string bytes(static_cast<size_t>(nodes), 'g');
    if (write(go[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
}

void TypingClock::wait(int timeout_ms, const int *, int, const int *, int) {
    // Tested only once the link is empty, so the keys before the barrier have been read. After the
    // release, control falls through and the same call types the next step.
    if (link_.incoming.empty() && !steps.empty() && steps.front() == BARRIER_STEP &&
        barrier != nullptr) {
        steps.pop_front();
        char byte = 'r';
        if (write(barrier->ready[1], &byte, 1) != 1 || read(barrier->go[0], &byte, 1) != 1) abort();
    }
    if (link_.incoming.empty() && !steps.empty()) {
        link_.incoming += steps.front();
        steps.pop_front();
        return;
    }
    // For example, 250 ms becomes 0 seconds and 250,000,000 nanoseconds.
    timespec pause{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

ProcessDataDirectory::ProcessDataDirectory() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "jxv-nodes-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) abort();
    path_ = name.data();
    if (chdir(path_.c_str()) != 0) abort();
}

ProcessDataDirectory::~ProcessDataDirectory() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int spawn_door(const std::string &name, std::deque<std::string> steps,
               const std::function<void()> &body, Barrier *barrier) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int code = 1;
    {
        ScriptedSession session;
        TypingClock typing(session.link);
        typing.steps = std::move(steps);
        typing.barrier = barrier;
        set_clock(&typing);
        session.start();
        copy_text(door_control.user_name, name.c_str());
        if (find_or_create_user()) {
            int ended = run_until_exit(body);
            code = ended == -1 && typing.steps.empty() && session.link.incoming.empty() ? 0 : 1;
        }
        door_control.session_started = 0;
    }
    // Skips the exit handlers inherited from the test runner. It runs no destructors either, hence
    // the inner block that ends the session first.
    _exit(code);
}

int wait_for(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
