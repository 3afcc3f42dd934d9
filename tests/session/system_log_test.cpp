// The system log client: what a message looks like on the syslog socket (datagram and stream
// listeners of the test's own, named by JXVOTE_SYSLOG_SOCKET), and how file names are escaped.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "session/door_control.h"
#include "session/system_log.h"
#include "tests/harness/process_harness.h"

namespace {

// A listener of the test's own, named in JXVOTE_SYSLOG_SOCKET while it exists.
class Listener : public SyslogListener {
  public:
    Listener(const TempDirectory &dir, int type) : SyslogListener(dir.file("log"), type) {
        setenv("JXVOTE_SYSLOG_SOCKET", path().c_str(), 1);
    }
    ~Listener() { unsetenv("JXVOTE_SYSLOG_SOCKET"); }
};

TEST(SystemLog, OneDatagramInTheTraditionalForm) {
    TempDirectory dir;
    Listener listener(dir, SOCK_DGRAM);
    door_control_reset();
    copy_text(door_control.program_name, "JXVoTe v3.0");
    system_log_error("Unable to access configuration file. \"jxv1.cfg\": No such file.\n");
    std::string message = listener.receive();
    // Priority user.error, a timestamp, the ident with the process number, the text on one line.
    std::regex form("<11>[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] JXVoTe\\[" +
                    std::to_string(getpid()) +
                    "\\]: Unable to access configuration file\\. \"jxv1\\.cfg\": No such file\\.");
    EXPECT_TRUE(std::regex_match(message, form)) << message;
}

TEST(SystemLog, TheIdentIsTheDoorsOrTheProgramNamesFirstWord) {
    TempDirectory dir;
    Listener listener(dir, SOCK_DGRAM);
    struct Case {
        const char *program_name;
        const char *door_ident;
        const char *expected;
    } cases[] = {
        {"JXVoTe v3.0", nullptr, " JXVoTe["},
        {"", nullptr, " Door["},
        {"\x1b[2J v1", nullptr, " 2J["},
        {"Other v1", "JXVoTe", " JXVoTe["},
    };
    for (const Case &c : cases) {
        door_control_reset();
        copy_text(door_control.program_name, c.program_name);
        set_system_log_ident(c.door_ident != nullptr ? c.door_ident : "");
        system_log_error("text");
        std::string message = listener.receive();
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    set_system_log_ident("");
}

// A syslog daemon listening on a stream socket gets the message ended by a NUL byte.
TEST(SystemLog, AStreamListenerGetsTheMessageWithANul) {
    TempDirectory dir;
    Listener listener(dir, SOCK_STREAM);
    door_control_reset();
    copy_text(door_control.program_name, "JXVoTe v3.0");
    system_log_error("Unable to read door information (drop) file.");
    std::string bytes = listener.accept_and_read();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_NE(bytes.find("]: Unable to read door information (drop) file."), std::string::npos);
}

TEST(SystemLog, NoListenerIsNoFailure) {
    setenv("JXVOTE_SYSLOG_SOCKET", "/nonexistent/jxvote/log", 1);
    system_log_error("nobody hears this");
    unsetenv("JXVOTE_SYSLOG_SOCKET");
    EXPECT_EQ(system_log_socket_path(), "/dev/log");
}

TEST(SystemLog, FileNamesAreEscaped) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    } cases[] = {
        {"/opt/jxvote/data/jxv1.cfg", 512, "/opt/jxvote/data/jxv1.cfg"},
        {"evil\x1b[2J\x07\r\n.cfg", 512, "evil\\x1B[2J\\x07\\x0D\\x0A.cfg"},
        {"del\x7f and \x80\xff cp437", 512, "del\\x7F and \\x80\\xFF cp437"},
        {"quote\" back\\slash", 512, "quote\\x22 back\\x5Cslash"},
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(system_log_escape(c.text.c_str(), c.limit), c.expected) << c.text;
}

} // namespace
