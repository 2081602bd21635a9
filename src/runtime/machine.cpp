#include "runtime/machine.h"

namespace ctecka {

Machine machine;

}  // namespace ctecka
