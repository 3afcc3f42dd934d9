// Drop files as three Linux BBSes write them for one caller, for the tests of the readers, the
// search and whole sessions. Written here from what each BBS was seen to write:
//
// - WWIV writes six files at once, in lower case, into the node's temporary directory:
//   chain.txt (37 lines; line 22 the BBS's name, line 23 the sysop's, lines 31-37 further
//   values), door.sys (52 lines, line 1 "COM1" without the colon, lines 2-5 "38400", "8", "1",
//   "38400"), door32.sys (line 9 in seconds), dorinfo1.def, callinfo.bbs and pcboard.sys.
// - Envy writes door.sys (52 lines, line 20 "GR"), door32.sys (comm type 0, its socket on line
//   2), chain.txt (30 lines) and dorinfo1.def, in lower case with CR LF.
// - Magicka writes door.sys (52 lines, "COM1:"), door32.sys (comm type 2 with the socket's
//   number even for a door on standard I/O) and dorinfo1.def.
//
// The caller is Samuel Sysop, alias SYSOP SAM, with ANSI and 60 minutes left.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace bbs_fixtures {

// Lines (index 0 is line 1) joined with a line end after each.
inline std::string joined(const std::vector<std::string> &lines, const std::string &end) {
    std::string out;
    for (const std::string &line : lines)
        out += line + end;
    return out;
}

// The caller's 52-line DOOR.SYS, with line 1 and line 4 (the node) as the BBS writes them.
inline std::vector<std::string> door_sys_lines(const std::string &line_1, int node) {
    return {
        line_1,
        "38400",
        "8",
        std::to_string(node),
        "38400",
        "Y",
        "Y",
        "Y",
        "Y",
        "SAMUEL SYSOP",
        "Anytown",
        "555-555-0100",
        "555-555-0100",
        "",
        "255",
        "12",
        "03/13/24",
        "3600",
        "60",
        "GR",
        "25",
        "Y",
        "",
        "",
        "12/31/99",
        "1",
        "",
        "0",
        "0",
        "0",
        "9999999",
        "01/01/70",
        "/bbs/files",
        "/bbs/gfiles",
        "The New Sysop",
        "SYSOP SAM",
        "00:00",
        "Y",
        "Y",
        "Y",
        "7",
        "0",
        "03/13/24",
        "20:39",
        "20:39",
        "32768",
        "0",
        "0",
        "0",
        "",
        "0",
        "0",
    };
}

// ---- WWIV ----

inline std::vector<std::string> wwiv_door_sys_lines() {
    return door_sys_lines("COM1", 1);
}
inline std::string wwiv_door_sys() {
    return joined(wwiv_door_sys_lines(), "\n");
}

inline std::vector<std::string> wwiv_chain_txt_lines() {
    return {
        "1",            // user record number
        "SYSOP SAM",    // alias
        "Samuel Sysop", // name
        "",             // callsign
        "45",           // age
        "M",            // sex
        "0",            // gold
        "03/13/24",     // last call
        "80",           // columns
        "25",           // lines
        "255",          // security
        "1",            // sysop flag
        "1",            // co-sysop flag
        "1",            // ANSI
        "1",            // remote
        "3600.00",      // seconds left
        "/bbs/gfiles/", // directories and log
        "/bbs/data/",
        "sysop.log",
        "38400", // speed
        "1",     // port
        "My Linux BBS",
        "The New Sysop",
        "0", // further values
        "0",
        "0",
        "0",
        "0",
        "0",
        "8N1",
        "38400", // lines 31-37: more values, the speed and the node among them
        "1",
        "0",
        "0",
        "0",
        "1",
        "0",
    };
}
inline std::string wwiv_chain_txt() {
    return joined(wwiv_chain_txt_lines(), "\n");
}

inline std::string wwiv_door32_sys() {
    return joined({"2", "0", "38400", "WWIV", "1", "Samuel Sysop", "SYSOP SAM", "255",
                   "3600", // seconds, not minutes
                   "1", "1"},
                  "\n");
}

inline std::string wwiv_dorinfo1_def() {
    return joined({"My Linux BBS", "THE", "NEW SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "SAMUEL",
                   "SYSOP", "Anytown", "1", "255", "60"},
                  "\n");
}

inline std::string wwiv_callinfo_bbs() {
    std::vector<std::string> lines(31, "0");
    lines[0] = "SAMUEL SYSOP";
    lines[2] = "Anytown";
    lines[3] = "255";
    lines[4] = "60";
    lines[5] = "COLOR";
    lines[6] = "";
    lines[28] = "COM1";
    lines[30] = "38400";
    return joined(lines, "\n");
}

// Not a file the door reads; WWIV writes it beside the others.
inline std::string wwiv_pcboard_sys() {
    return std::string("-1 0 -1 0 0 0 0 0 0 38400 ") + std::string(102, ' ');
}

// WWIV's six files, by the names WWIV gives them.
inline std::vector<std::pair<std::string, std::string>> wwiv_files() {
    return {{"chain.txt", wwiv_chain_txt()},       {"door.sys", wwiv_door_sys()},
            {"door32.sys", wwiv_door32_sys()},     {"dorinfo1.def", wwiv_dorinfo1_def()},
            {"callinfo.bbs", wwiv_callinfo_bbs()}, {"pcboard.sys", wwiv_pcboard_sys()}};
}

// ---- Envy ----

inline std::vector<std::string> envy_door_sys_lines(int node = 1) {
    return door_sys_lines("COM1:", node);
}
inline std::string envy_door_sys(int node = 1) {
    return joined(envy_door_sys_lines(node), "\r\n");
}

inline std::vector<std::pair<std::string, std::string>> envy_files(int node = 1) {
    std::vector<std::string> chain = wwiv_chain_txt_lines();
    chain.resize(30);
    return {
        {"door.sys", envy_door_sys(node)},
        {"door32.sys", joined({"0", "7", "38400", "Envy", "1", "Samuel Sysop", "SYSOP SAM", "255",
                               "60", "1", std::to_string(node)},
                              "\r\n")},
        {"chain.txt", joined(chain, "\r\n")},
        {"dorinfo1.def", joined({"My Linux BBS", "THE", "NEW SYSOP", "COM1", "38400 BAUD,N,8,1",
                                 "0", "SAMUEL", "SYSOP", "Anytown", "1", "255", "60"},
                                "\r\n")},
    };
}

// ---- Magicka ----

inline std::vector<std::pair<std::string, std::string>> magicka_files(int node = 1) {
    return {
        {"door.sys", joined(door_sys_lines("COM1:", node), "\n")},
        {"door32.sys", joined({"2", "9", "38400", "Magicka", "1", "Samuel Sysop", "SYSOP SAM",
                               "255", "60", "1", std::to_string(node)},
                              "\n")},
        {"dorinfo1.def", joined({"My Linux BBS", "THE", "NEW SYSOP", "COM1", "38400 BAUD,N,8,1",
                                 "0", "SAMUEL", "SYSOP", "Anytown", "1", "255", "60"},
                                "\n")},
    };
}

} // namespace bbs_fixtures
