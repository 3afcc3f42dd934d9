// The system log (syslog): where a node that could not start leaves its reason, since the BBS
// that started it is usually a daemon and nobody sees the door's standard output. Messages go
// as one datagram in the traditional syslog form to the local socket /dev/log, which journald
// and the classic syslog daemons listen on; the environment variable JXVOTE_SYSLOG_SOCKET names
// another socket (tests point it at a socket of their own). Sending never blocks and never
// fails the caller: without a listener the message is lost.
//
// Only fixed texts, numbers and file names are sent, never bytes read from a drop file; file
// names are passed through system_log_escape first.
#pragma once

#include <string>

// Sends one message at priority "error", facility "user", tagged with the ident: the one the
// door set, else the first word of the session's program name ("JXVoTe" for "JXVoTe v3.0"),
// else "Door".
void system_log_error(const std::string &message);
// The door's ident, set before anything can fail (the command line is parsed before the door
// names itself in the session record). Letters, digits and ".-_" are kept.
void set_system_log_ident(const char *ident);

// A text as it may appear in the system log: control bytes, bytes from 0x7F up, the backslash
// and the double quote as \xNN. At most `limit` bytes of the text are shown; a longer text ends
// in "..." (a report, not a path that is used).
std::string system_log_escape(const char *text, size_t limit = 512);

// The socket the messages go to.
std::string system_log_socket_path();
