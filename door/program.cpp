// The JXVoTe program: everything happens in door_main.
#include "door/door_main.h"
#include "session/monitor_socket.h"

int main(int argc, char **argv) {
    // Sysop monitors may attach to every session of the real door.
    enable_monitor_socket();
    return door_main(argc, argv);
}
