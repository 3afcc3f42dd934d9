// Where a node of the door under test offers its monitor socket, worked out by the test on its
// own: the directory "jxvmon-<uid>-<device>-<inode>" of the data directory, in the runtime or
// temporary directory the door was given.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

// The socket directory's plain name for a data directory and a user.
std::string monitor_socket_directory_for(const std::string &data_directory, uid_t user = geteuid());
// The directory a door started with a clean environment puts it in: /run/user/<uid> when that
// is there, else /tmp.
std::string clean_environment_socket_base(uid_t user = geteuid());
// The full name of node `node`'s socket for a door started with a clean environment.
std::string clean_environment_socket(const std::string &data_directory, unsigned node);
