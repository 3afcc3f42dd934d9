// Runs the real door the way BBS software on Linux does: on a pseudo-terminal left in cooked
// mode (the test holds the master side, as the BBS would), or on one end of a socket pair
// passed as an inherited descriptor. The test plays the caller: it sends bytes, waits for text
// to appear, hangs up, and reads the exit code.
#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <vector>

// A whole DOOR.SYS of 31 lines for a remote caller on COM1 at 38400 with 60 minutes left, as
// BBS software writes it; `user_name` on line 10, each line ended by `line_end`.
std::string sample_door_sys(const std::string &user_name = "ANN ONE",
                            const std::string &line_end = "\r\n");

// The main menu's frame as the caller receives it (CP437): the caller is at the main menu.
inline const std::string MENU_BOX = "\xDD \xFA\xDE";

// A fresh temporary directory, removed with everything in it when the object goes.
class TempDirectory {
  public:
    TempDirectory();
    ~TempDirectory();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes a file into the directory; returns its full path.
    std::string write(const std::string &name, const std::string &contents) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;

  private:
    std::string path_;
};

class DoorProcess {
  public:
    enum class Link { pty, socket };
    struct Options {
        std::vector<std::string> arguments;   // after the program name
        std::string directory;                // working directory
        std::vector<std::string> environment; // "NAME=value" added to a clean environment
        Link link = Link::pty;
        int socket_fd_in_child = 3; // the descriptor number the door gets for Link::socket
        int socket_send_buffer = 0; // SO_SNDBUF of the door's end of the socket (0: default)
        std::string program;        // default: the built JXVoTe
    };

    explicit DoorProcess(const Options &options);
    ~DoorProcess();

    void send(const std::string &bytes);
    // Reads until `text` has appeared in the output after `from` (default: anywhere), or the
    // timeout passes. Returns whether it appeared.
    bool wait_for(const std::string &text, int timeout_ms = 10000, size_t from = 0);
    // As wait_for, on the visible text (colour codes removed) of the output after `from`.
    bool wait_for_visible(const std::string &text, int timeout_ms = 10000, size_t from = 0);
    // Waits for the process to end; returns its exit code, or -1 on timeout, or 128+signal.
    // `read_output` false: reads nothing meanwhile, as a caller who has stopped reading.
    int wait_exit(int timeout_ms = 10000, bool read_output = true);
    // The caller hangs up: the pty master or the socket is closed.
    void hang_up();
    void signal(int number);
    pid_t pid() const { return pid_; }
    // Every byte received from the door so far.
    const std::string &output() const { return output_; }
    // Reads what is there now without waiting.
    void drain();
    // Reads at most `most` bytes of what is there now, without waiting (a caller who reads
    // slowly); returns how many it read.
    size_t read_at_most(size_t most);
    // Whether the door still runs; does not wait. Once it has ended, wait_exit gives its code.
    bool running();

  private:
    void read_available(int timeout_ms);
    pid_t pid_ = -1;
    int fd_ = -1; // our end: pty master or socket
    std::string output_;
    int status_ = -1;
    bool exited_ = false;
};

// The caller's side of a running door: what the caller types, and waits for what comes
// after it. Each wait looks only at what arrived since the last key typed or the last text
// waited for.
struct Caller {
    DoorProcess &door;
    size_t mark = 0;
    // Waits for text the caller would see (colour and cursor codes left out).
    bool expect(const std::string &visible, int timeout_ms = 15000);
    // Waits for the exact bytes.
    bool expect_bytes(const std::string &bytes, int timeout_ms = 15000);
    void type(const std::string &bytes);
};

// A system-log listener of the test's own: a Unix socket (datagram, as /dev/log is, or stream)
// at `path`. The door sends to it when JXVOTE_SYSLOG_SOCKET names it (environment()).
class SyslogListener {
  public:
    explicit SyslogListener(const std::string &path, int type = SOCK_DGRAM);
    ~SyslogListener();
    const std::string &path() const { return path_; }
    // "JXVOTE_SYSLOG_SOCKET=<path>", for DoorProcess::Options::environment.
    std::string environment() const { return "JXVOTE_SYSLOG_SOCKET=" + path_; }
    // The next datagram, or "" when none arrives within the timeout.
    std::string receive(int timeout_ms = 5000);
    // Stream listeners: the next connection's bytes up to its end.
    std::string accept_and_read(int timeout_ms = 5000);

  private:
    std::string path_;
    int fd_ = -1;
};

// Path of a program built in the build tree.
std::string built_program(const std::string &name);

// A shell command's exit status (-1 when it did not exit) and what it wrote to standard output
// and standard error together.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult run_command(const std::string &command);
