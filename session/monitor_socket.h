// The node's monitor socket: a private Unix-domain socket in the data directory through which
// sysop monitors (JxVMon) watch the local console and type on its keyboard.
#pragma once

// The real door offers a monitor socket at every session start; a program that never calls
// this (the tests of the kit, for one) offers none.
void enable_monitor_socket();

// Session start, once the log is open: creates the socket of door_control.node in the current
// directory and puts the monitors beside the console's front end. A socket that cannot be
// offered is logged once; the session runs on without it. Nothing is offered in silent mode.
void offer_monitor_socket();
// Session end: tells every monitor that the session has ended, closes them and removes the
// socket. The console's own front end is left as it was.
void withdraw_monitor_socket();
// Whether a socket is offered now (for tests and the log).
bool monitor_socket_offered();
