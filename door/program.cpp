// The JXVoTe program: everything happens in door_main.
#include "door/main.h"

int main(int argc, char **argv) {
    return door_main(argc, argv);
}
