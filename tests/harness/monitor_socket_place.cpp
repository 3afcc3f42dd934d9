/*
 * Works out a monitor socket's path from the file system alone: the data directory's device and
 * inode name the socket's directory, which goes under the user's runtime directory or else /tmp.
 */
#include "tests/harness/monitor_socket_place.h"

#include <sys/stat.h>

std::string monitor_socket_directory_for(const std::string &data_directory, uid_t user) {
    struct stat info {};
    // stat follows symbolic links, so two paths to one directory give one name.
    if (stat(data_directory.c_str(), &info) != 0) return std::string();
    return "jxvmon-" + std::to_string(user) + "-" +
           std::to_string(static_cast<unsigned long long>(info.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::string clean_environment_socket_base(uid_t user) {
    std::string runtime = "/run/user/" + std::to_string(user);
    struct stat info {};
    // Another user's directory, or one that group or others can write to (mode 0770, say), is
    // passed over.
    if (stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
        (info.st_mode & 022) == 0)
        return runtime;
    return "/tmp";
}

std::string clean_environment_socket(const std::string &data_directory, unsigned node) {
    return clean_environment_socket_base() + "/" + monitor_socket_directory_for(data_directory) +
           "/jxvmon-" + std::to_string(node) + ".sock";
}
