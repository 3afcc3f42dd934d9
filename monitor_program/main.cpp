// JxVMon, the sysop monitor: lists the door's running nodes in a data directory, or attaches
// the sysop's terminal to one node's local console.
//
//   JxVMon [-D directory]          the node list
//   JxVMon [-D directory] node     attach; Ctrl-] detaches
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "monitor_program/monitor_program.h"
#include "monitor_program/node_socket.h"
#include "terminal/monitor_socket_directory.h"

namespace {

// Goes to stdout with exit code 0 when help is asked for, and to stderr behind the error text when
// an argument is wrong.
const char USAGE[] = "Usage: JxVMon [-D data-directory] [node]\n"
                     "  Without a node: lists the door's running nodes.\n"
                     "  With a node number: shows that node's local console here and sends\n"
                     "  your keys to it as the local keyboard; Ctrl-] detaches.\n";

// Chat is tested first, so a caller who has paged and is now in chat shows as "in chat".
std::string state_of(const NodeHello &hello) {
    if (hello.in_chat) return "in chat";
    if (hello.wants_chat) return "paging";
    return "-";
}

// The number of characters in a UTF-8 text.
size_t characters_in(const std::string &text) {
    size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, at its lead byte: C3 A9 counts 1. The loop variable is unsigned so that bytes above
    // 127 keep their value.
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) ++characters;
    return characters;
}

// Pads a UTF-8 text to a width in characters.
std::string padded(const std::string &text, size_t width) {
    size_t characters = characters_in(text);
    // A text as wide as the column or wider comes back whole, never cut; the test also keeps the
    // unsigned subtraction from wrapping.
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

} // namespace

int list_nodes(const char *shown_directory, const MonitorTrust &trust) {
    SocketPlaces places(trust);
    for (const RefusedSocketDirectory &refused : places.refused)
        fprintf(stderr, "JxVMon: %s\n", passed_over(refused).c_str());
    struct Found {
        int node;
        size_t directory;
    };
    std::vector<Found> sockets;
    int refused = 0; // nodes of other users
    for (size_t i = 0; i < places.directories.size(); ++i) {
        const MonitorSocketDirectory &place = places.directories[i];
        int fd = openat(place.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *directory = fd >= 0 ? fdopendir(fd) : nullptr;
        if (directory == nullptr) {
            if (fd >= 0) close(fd);
            ++refused;
            fprintf(stderr,
                    "JxVMon: %s holds the sockets of nodes that run as another user (%s); only "
                    "that user or root may watch them\n",
                    place.path.c_str(), describe_user(place.owner).c_str());
            continue;
        }
        while (dirent *entry = readdir(directory)) {
            int node = monitor_socket_node(entry->d_name);
            if (node >= 0) sockets.push_back({node, i});
        }
        closedir(directory);
    }
    std::sort(sockets.begin(), sockets.end(), [](const Found &a, const Found &b) {
        return a.node != b.node ? a.node < b.node : a.directory < b.directory;
    });

    bool utf8 = terminal_is_utf8();
    struct Row {
        int node;
        std::string name, location, minutes, state;
    };
    std::vector<Row> rows;
    for (const Found &found : sockets) {
        int node = found.node;
        int fd = -1;
        std::string whose;
        switch (connect_to_node(places.directories[found.directory], static_cast<unsigned>(node),
                                trust, &fd, whose)) {
        case ConnectResult::connected:
            break;
        case ConnectResult::foreign:
            fprintf(stderr,
                    "JxVMon: skipped node %d: %s, who is neither you, root nor the owner of the "
                    "data directory\n",
                    node, whose.c_str());
            continue;
        case ConnectResult::stale_removed:
            fprintf(stderr, "JxVMon: node %d was not running; removed the socket it left\n", node);
            continue;
        case ConnectResult::stale_kept:
            fprintf(stderr, "JxVMon: node %d is not running; its socket belongs to another user\n",
                    node);
            continue;
        case ConnectResult::closed:
        case ConnectResult::other_user:
            ++refused;
            fprintf(stderr,
                    "JxVMon: node %d runs as another user; only that user or root may "
                    "watch it\n",
                    node);
            continue;
        case ConnectResult::busy:
            fprintf(stderr, "JxVMon: node %d does not answer now\n", node);
            continue;
        case ConnectResult::not_running:
            continue;
        case ConnectResult::failed:
            fprintf(stderr, "JxVMon: node %d: %s\n", node, strerror(errno));
            continue;
        }
        MonitorReader reader(MonitorReader::Direction::to_monitor);
        NodeHello hello;
        std::string why;
        bool answered = read_hello(fd, reader, hello, why);
        close(fd);
        if (!answered) {
            fprintf(stderr, "JxVMon: node %d did not say who is on: %s\n", node, why.c_str());
            continue;
        }
        rows.push_back({node, printable(hello.name, utf8), printable(hello.location, utf8),
                        std::to_string(hello.minutes_left), state_of(hello)});
    }
    // The sockets are the machine's own: nodes of the same data directory on other machines
    // (a shared file system) are not seen from here, and the list says so.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    const std::string machine = printable(host, utf8);
    if (rows.empty()) {
        if (refused > 0)
            printf("No node that you may watch is running in %s on this machine (%s).\n",
                   shown_directory, machine.c_str());
        else
            printf("No node is running in %s on this machine (%s).\n", shown_directory,
                   machine.c_str());
        return 0;
    }
    printf("Nodes running in %s on this machine (%s):\n", shown_directory, machine.c_str());
    // Each column as wide as its longest entry, so that the usual list fits 80 columns.
    size_t name_width = 6, location_width = 8;
    for (const Row &row : rows) {
        name_width = std::max(name_width, characters_in(row.name));
        location_width = std::max(location_width, characters_in(row.location));
    }
    printf("Node  %s  %s  Minutes  State\n", padded("Caller", name_width).c_str(),
           padded("Location", location_width).c_str());
    for (const Row &row : rows)
        printf("%4d  %s  %s  %s  %s\n", row.node, padded(row.name, name_width).c_str(),
               padded(row.location, location_width).c_str(), padded(row.minutes, 7).c_str(),
               row.state.c_str());
    return 0;
}

int main(int argc, char **argv) {
    setlocale(LC_ALL, "");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);

    const char *directory = nullptr;
    const char *node_argument = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-h" || argument == "--help" || argument == "-?") {
            fputs(USAGE, stdout);
            return 0;
        }
        if (argument == "-D" || argument == "-d") {
            if (i + 1 >= argc) {
                fprintf(stderr, "JxVMon: -D needs the data directory\n%s", USAGE);
                return 1;
            }
            directory = argv[++i];
        } else if (argument.size() > 2 &&
                   (argument.rfind("-D", 0) == 0 || argument.rfind("-d", 0) == 0)) {
            directory = argv[i] + 2;
        } else if (node_argument == nullptr && argument[0] != '-') {
            node_argument = argv[i];
        } else {
            fprintf(stderr, "JxVMon: unknown argument %s\n%s", argv[i], USAGE);
            return 1;
        }
    }

    std::string shown = directory != nullptr ? directory : ".";
    if (directory != nullptr && chdir(directory) != 0) {
        fprintf(stderr, "JxVMon: cannot enter the data directory %s: %s\n", directory,
                strerror(errno));
        return 1;
    }
    if (directory == nullptr) {
        char *here = getcwd(nullptr, 0);
        if (here != nullptr) shown = here;
        free(here);
    }

    MonitorTrust trust;
    if (!trust_for_data_directory(trust)) {
        fprintf(stderr, "JxVMon: cannot look at the data directory %s: %s\n", shown.c_str(),
                strerror(errno));
        return 1;
    }
    if (node_argument == nullptr) return list_nodes(shown.c_str(), trust);

    char *end = nullptr;
    long node = strtol(node_argument, &end, 10);
    if (*node_argument == '\0' || *end != '\0' || node < 0 || node > 65535) {
        fprintf(stderr, "JxVMon: %s is not a node number\n%s", node_argument, USAGE);
        return 1;
    }
    return attach_to_node(static_cast<unsigned>(node), shown.c_str(), trust);
}
