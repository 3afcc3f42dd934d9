// Real processes for whole-program tests: a door on a cooked pseudo-terminal or on an
// inherited socket, with the test playing the BBS and the caller.
#include "tests/harness/process_harness.h"

#include <gtest/gtest.h>
#include "tests/harness/session_harness.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#ifndef JX_BINARY_DIR
#define JX_BINARY_DIR "."
#endif

namespace {

// Taken from the steady clock, so that setting the system's time during a test neither shortens
// nor stretches a deadline.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Empties the directory before removing it, as rmdir takes only an empty one. Errors are passed
// over, so a path that does not exist is no problem.
void remove_tree(const std::string &path) {
    DIR *dir = opendir(path.c_str());
    if (dir != nullptr) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string full = path + "/" + name;
            struct stat st {};
            // lstat looks at a link itself, so a symbolic link to a directory is unlinked and the
            // directory it points to is left alone.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(full);
            else
                unlink(full.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

} // namespace

std::string built_program(const std::string &name) {
    return std::string(JX_BINARY_DIR) + "/" + name;
}

// Runs the command through the shell and collects both output streams in the order they arrive.
// The redirection is added at the end of the line, so in "a; b" it covers only b.
CommandResult run_command(const std::string &command) {
    CommandResult result;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    int status = pclose(pipe);
    // An exit code is handed on as it is; a shell ended by a signal gives -1, which no exit code
    // can be.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempDirectory::TempDirectory() {
    // mkdtemp writes the chosen name over the X's, so this has to be an array of its own and not a
    // pointer to a literal.
    char pattern[] = "/tmp/jxvoteXXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    remove_tree(path_);
}

std::string TempDirectory::write(const std::string &name, const std::string &contents) const {
    std::ofstream out(file(name), std::ios::binary);
    out << contents;
    return file(name);
}

// A file that can't be opened reads as an empty string; exists() tells that apart from an empty
// file.
std::string TempDirectory::read(const std::string &name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDirectory::exists(const std::string &name) const {
    return access(file(name).c_str(), F_OK) == 0;
}

// Makes both ends of the link, forks, and in the child puts its end where the door expects it
// before running the program. The parent keeps the other end in fd_. An error before the fork is
// thrown, while one in the child can only show as its exit code.
DoorProcess::DoorProcess(const Options &options) {
    std::string program = options.program.empty() ? built_program("JXVoTe") : options.program;
    std::vector<std::string> arguments = options.arguments;
    int child_end = -1;
    if (options.link == Link::pty) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        // A cooked pty, as the BBS hands it over: echo, line editing, CR to LF.
        struct termios tio {};
        tcgetattr(slave, &tio);
        tio.c_lflag |= ECHO | ICANON | ISIG;
        tio.c_iflag |= ICRNL;
        tio.c_oflag |= OPOST | ONLCR;
        tcsetattr(slave, TCSANOW, &tio);
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(slave, TIOCSWINSZ, &size);
        fd_ = master;
        child_end = slave;
    } else {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            throw std::runtime_error("socketpair failed");
        fd_ = pair[0];
        child_end = pair[1];
        // Set on the door's end: with a small buffer the door's writes get stuck soon when the
        // test does not read.
        if (options.socket_send_buffer > 0)
            setsockopt(child_end, SOL_SOCKET, SO_SNDBUF, &options.socket_send_buffer,
                       sizeof options.socket_send_buffer);
    }
    // The door must not inherit the test's end. If it held a copy, closing fd_ in hang_up() would
    // not end the connection, and the door would never notice the caller leaving.
    fcntl(fd_, F_SETFD, FD_CLOEXEC);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (options.link == Link::pty) {
            // A process can take a controlling terminal only as the leader of a session that has
            // none, so setsid has to come before TIOCSCTTY.
            setsid();
            ioctl(child_end, TIOCSCTTY, 0);
            dup2(child_end, 0);
            dup2(child_end, 1);
            dup2(child_end, 2);
        } else {
            // On a socket link the standard streams lead nowhere, so whatever the test receives
            // came through the socket itself.
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            setsid();
            // The door is told a fixed descriptor number. When the socket already has that number,
            // it must not be closed after the copy, as that would close the only one; it just has
            // to stay open across execve.
            if (child_end != options.socket_fd_in_child) {
                dup2(child_end, options.socket_fd_in_child);
                close(child_end);
            } else {
                fcntl(child_end, F_SETFD, 0);
            }
        }
        // _exit leaves out the exit handlers and buffered output copied from the test program,
        // which would otherwise run or appear twice. Through wait_exit() a test sees 126 for a
        // directory that can't be entered and 127 for a program that can't be run.
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        // The environment is built from nothing, so settings of the machine running the tests do
        // not reach the door.
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC"};
        for (const auto &entry : options.environment)
            environment.push_back(entry);
        // Start-up failures go to the system log: to a socket of the test's own when the test
        // names one, else nowhere (never into the machine's own log).
        bool syslog_named = false;
        for (const auto &entry : options.environment)
            syslog_named = syslog_named || entry.rfind("JXVOTE_SYSLOG_SOCKET=", 0) == 0;
        if (!syslog_named)
            environment.push_back("JXVOTE_SYSLOG_SOCKET=/nonexistent/jxvote-tests/syslog");
        // These hold pointers into the strings above, so `arguments` and `environment` must not
        // change from here on. execve needs a null pointer at the end of both lists.
        std::vector<char *> argv, envp;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        for (auto &entry : environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's copy closed, the child's side is held by the child alone, and its exit
    // shows on fd_ as the end of the link.
    close(child_end);
    // read_available() reads until nothing is left, which would hang on a blocking descriptor.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// A door still running is killed and then waited for, so that no zombie stays behind. One already
// waited for is left out, because its process number may belong to another process by now.
DoorProcess::~DoorProcess() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

// Writes everything or gives up without a word after 5 seconds, a closed link or an error.
void DoorProcess::send(const std::string &bytes) {
    size_t done = 0;
    int64_t deadline = now_ms() + 5000;
    while (done < bytes.size() && fd_ >= 0 && now_ms() < deadline) {
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // When the link is full, the door may itself be stuck writing to the test; taking in
            // its output lets it get back to reading.
            read_available(10);
        }
    }
}

// Waits up to the given time for the first bytes, then takes all that are there without waiting
// again. No more data, the end of the link and an error all end it alike, so callers learn of an
// exit only through running() or wait_exit().
void DoorProcess::read_available(int timeout_ms) {
    if (fd_ < 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        return;
    }
}

void DoorProcess::drain() {
    read_available(0);
}

// One read without waiting, for a test that plays a slow caller. 0 means that nothing was there,
// or that the link has ended.
size_t DoorProcess::read_at_most(size_t most) {
    if (fd_ < 0 || most == 0) return 0;
    std::string buffer(most, '\0');
    const ssize_t n = read(fd_, &buffer[0], most);
    if (n <= 0) return 0;
    output_.append(buffer, 0, static_cast<size_t>(n));
    return static_cast<size_t>(n);
}

bool DoorProcess::running() {
    if (exited_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // The system hands out an exit status only once, so it is kept here for a later wait_exit().
    exited_ = true;
    status_ = status;
    return false;
}

// Looks for the text from offset `from` of all output so far. The search comes before the look at
// the clock, so text already received is found even with a timeout of 0.
bool DoorProcess::wait_for(const std::string &text, int timeout_ms, size_t from) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (output_.size() >= from && output_.find(text, from) != std::string::npos) return true;
        int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        read_available(static_cast<int>(left < 50 ? left : 50));
    }
}

bool DoorProcess::wait_for_visible(const std::string &text, int timeout_ms, size_t from) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        // The visible text is worked out anew from `from` each time, because a control sequence
        // may arrive split over two reads. The size is checked first, since substr throws when the
        // offset is past the end.
        if (output_.size() >= from &&
            visible_text(output_.substr(from)).find(text) != std::string::npos)
            return true;
        int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        read_available(static_cast<int>(left < 50 ? left : 50));
    }
}

// Gives the exit code, 128 plus the number for a door ended by a signal (137 for SIGKILL, which is
// 9), or -1 when the time runs out with the door still running.
int DoorProcess::wait_exit(int timeout_ms, bool read_output) {
    int64_t deadline = now_ms() + timeout_ms;
    while (!exited_) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = status;
            break;
        }
        if (now_ms() >= deadline) return -1;
        if (read_output) {
            // Output is read while waiting, as a door stuck on a full link would never get to its
            // exit. With read_output false it is left unread, so a test can see how the door copes
            // with that.
            read_available(20);
        } else {
            pollfd none{-1, 0, 0};
            // poll ignores a negative descriptor, so this is just a sleep of 20 ms.
            poll(&none, 1, 20);
        }
    }
    // Picks up what the door wrote between the last read and its exit.
    if (read_output) drain();
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

void DoorProcess::hang_up() {
    if (fd_ >= 0) {
        close(fd_);
        // With -1 here, later sends and reads do nothing, and the destructor can't close a
        // descriptor that has since been given the same number.
        fd_ = -1;
    }
}

void DoorProcess::signal(int number) {
    if (pid_ > 0 && !exited_) kill(pid_, number);
}

SyslogListener::SyslogListener(const std::string &path, int type) : path_(path) {
    fd_ = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its closing zero byte, hence >= and not >.
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) {
        ADD_FAILURE() << "no socket at " << path;
        return;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // bind fails when the name exists, even if it is only left over from an earlier socket.
    unlink(path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        ADD_FAILURE() << "cannot bind " << path;
    // Only a stream socket takes connections; a datagram socket can receive as soon as it is
    // bound.
    if (type == SOCK_STREAM && listen(fd_, 4) != 0) ADD_FAILURE() << "cannot listen";
}

SyslogListener::~SyslogListener() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
}

// For a datagram socket: each recv returns one whole message, so two log entries take two calls.
// Nothing within the time gives an empty string.
std::string SyslogListener::receive(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return "";
    std::vector<char> buffer(65536);
    ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    return got > 0 ? std::string(buffer.data(), static_cast<size_t>(got)) : "";
}

// For a stream socket: takes one connection and reads until the sender closes it. The timeout
// counts for each wait anew, so a sender that leaves the connection open makes the call last that
// much longer before it returns what came.
std::string SyslogListener::accept_and_read(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return "";
    int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return "";
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd q{connection, POLLIN, 0};
        if (poll(&q, 1, timeout_ms) != 1) break;
        ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(connection);
    return bytes;
}

// The meaning of a line lies in its position, so adding or dropping one shifts all that follow;
// the user's name is the tenth. line_end lets a test write the file with either kind of line
// ending.
std::string sample_door_sys(const std::string &user_name, const std::string &line_end) {
    const std::vector<std::string> lines = {
        "COM1:",    "38400",   "8",       "1",        "38400",    "Y",      "Y",   "Y",
        "Y",        user_name, "Anytown", "555-1212", "555-1213", "SECRET", "100", "5",
        "01/01/26", "3600",    "60",      "GR",       "24",       "Y",      "",    "",
        "12/31/99", "1",       "Y",       "0",        "0",        "0",      "9999"};
    std::string text;
    for (const std::string &line : lines)
        text += line + line_end;
    return text;
}

bool Caller::expect(const std::string &visible, int timeout_ms) {
    bool seen = door.wait_for_visible(visible, timeout_ms, mark);
    // The mark goes to the end of all output received, not to the end of the text found. If "A"
    // and "B" arrive together, expecting "A" and then "B" fails on "B", so a test should wait for
    // the last text of a screen.
    mark = door.output().size();
    return seen;
}

bool Caller::expect_bytes(const std::string &bytes, int timeout_ms) {
    bool seen = door.wait_for(bytes, timeout_ms, mark);
    mark = door.output().size();
    return seen;
}

void Caller::type(const std::string &bytes) {
    // Marked before sending, because send() may itself read output, and a reply taken in there
    // still has to count for the next expect().
    mark = door.output().size();
    door.send(bytes);
}
