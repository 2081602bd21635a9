/*
 * Defines the program's one machine and its wiring, and resets the machine alone.
 */
#include "runtime/machine.h"

namespace ctecka {

Machine machine;
Wiring wiring;

void ResetMachine() {
    machine = Machine{};
}

}  // namespace ctecka
