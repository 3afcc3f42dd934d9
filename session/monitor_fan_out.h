// The fan-out front end: the console's own front end with the node's attached sysop monitors
// beside it, served through the listening socket that session/monitor_socket offers.
#pragma once

#include "terminal/console.h"

class MonitorFanOut : public ConsoleFrontEnd {
  public:
    // Puts the monitors of `listen_fd` (a listening socket, taken over and closed with the fan-out)
    // beside `primary` (may be null: a headless node).
    static MonitorFanOut *create(ConsoleFrontEnd *primary, int listen_fd);
    // The front end the monitors sit beside.
    virtual ConsoleFrontEnd *primary() const = 0;
    // Tells every attached monitor that the session has ended and closes them.
    virtual void end_session() = 0;
};
