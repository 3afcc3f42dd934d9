// JxVRes's signals: SIGTERM and SIGINT ask it to stop, SIGHUP to write the output again at
// once; SIGPIPE is ignored (a reader gone is a failed write). The handlers only set flags and
// wake the watch loop through a pipe. A wait in line for a data file's lock ends as soon as a
// stop is asked for: JxVRes installs a clock whose lock wait gives up then, so a node that
// holds the file never keeps JxVRes from ending.
#pragma once

void install_signal_handling();
// Whether SIGTERM or SIGINT came, and which one (0: none).
bool stop_requested();
int stop_signal();
// Whether SIGHUP came since the last call.
bool take_rewrite_request();
// Readable whenever a signal came; drain_signal_pipe empties it.
int signal_pipe();
void drain_signal_pipe();
