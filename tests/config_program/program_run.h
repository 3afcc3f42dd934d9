// Runs the real JxVcFg binary for the tests: under a pseudo-terminal, with
// the test holding the master side and typing answers once each prompt has
// shown, or with standard input from a pipe. Each run gets a temporary
// directory of its own as its current directory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cfgtest {

inline const char *program_path() {
    return JX_BINARY_DIR "/JxVcFg";
}

// No single step of a run may take longer than this; it only stops a hung
// run from hanging the test, and is far above what a step needs.
constexpr std::chrono::seconds STEP_DEADLINE{30};

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "jxvcfg-test.XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path &path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The screen text with the colour and cursor sequences (ESC [ ... letter)
// taken out, so that a prompt printed in colour pieces reads as one text.
inline std::string without_sequences(std::string_view raw) {
    std::string plain;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e))
                ++i;
            continue;
        }
        plain.push_back(raw[i]);
    }
    return plain;
}

inline int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// JxVcFg on the slave side of a fresh pseudo-terminal (80 by 25, the
// kernel's ordinary cooked settings).
class PtyProgram {
  public:
    explicit PtyProgram(const std::filesystem::path &dir) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(program_path(), "JxVcFg", static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) ADD_FAILURE() << "forkpty failed";
    }
    ~PtyProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads the screen until `text` appears (colour sequences ignored) after
    // where the previous wait stopped. False if the program ended or the
    // deadline passed first.
    bool wait_for(std::string_view text) {
        auto deadline = std::chrono::steady_clock::now() + STEP_DEADLINE;
        for (;;) {
            std::string plain = without_sequences(raw_);
            std::size_t found = plain.find(text, plain_seen_);
            if (found != std::string::npos) {
                plain_seen_ = found + text.size();
                return true;
            }
            if (!read_some(deadline)) return false;
        }
    }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ADD_FAILURE() << "write to the terminal failed";
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Reads the rest of the screen and returns the program's exit code
    // (-1 when it did not exit normally or did not end in time).
    int finish() {
        auto deadline = std::chrono::steady_clock::now() + STEP_DEADLINE;
        while (read_some(deadline)) {
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "JxVcFg did not end";
            kill(pid_, SIGKILL);
        }
        waitpid(pid_, &status_, 0);
        reaped_ = true;
        return exit_code_of(status_);
    }

    // Reads the rest of the screen and returns the raw wait status.
    int finish_status() {
        finish();
        return status_;
    }

    // The terminal's settings as the program left them.
    termios terminal_settings() const {
        termios settings{};
        if (tcgetattr(master_, &settings) != 0) ADD_FAILURE() << "tcgetattr failed";
        return settings;
    }

    const std::string &raw() const { return raw_; }
    std::string plain() const { return without_sequences(raw_); }

  private:
    // Appends what the program wrote; false at its end or at the deadline.
    bool read_some(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{master_, POLLIN, 0};
            int ready = poll(&fd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false; // EIO: the program has closed the terminal
            raw_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string raw_;
    std::size_t plain_seen_ = 0;
};

// One exchange of an interview: wait for the prompt, then type the answer.
struct Exchange {
    std::string prompt;
    std::string typed;
};

// Runs a whole scripted interview under a pty; returns the exit code.
inline int run_on_pty(const std::filesystem::path &dir, const std::vector<Exchange> &script,
                      std::string *screen = nullptr) {
    PtyProgram program(dir);
    for (const Exchange &step : script) {
        if (!program.wait_for(step.prompt)) {
            ADD_FAILURE() << "prompt never shown: \"" << step.prompt << "\"";
            break;
        }
        program.send(step.typed);
    }
    int code = program.finish();
    if (screen) *screen = program.raw();
    return code;
}

// Runs JxVcFg with `input` as its standard input (a pipe, not a terminal)
// and its screen going to a file; returns the exit code.
inline int run_with_pipe(const std::filesystem::path &dir, std::string_view input,
                         std::string *screen = nullptr) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    std::filesystem::path screen_file = dir / "screen.out";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[0], 0);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        int out = open(screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        close(out);
        execl(program_path(), "JxVcFg", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipe_fds[0]);
    signal(SIGPIPE, SIG_IGN); // the program may stop reading early
    while (!input.empty()) {
        ssize_t n = ::write(pipe_fds[1], input.data(), input.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        input.remove_prefix(static_cast<std::size_t>(n));
    }
    close(pipe_fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (screen) *screen = read_file(screen_file);
    std::filesystem::remove(screen_file);
    return exit_code_of(status);
}

} // namespace cfgtest
