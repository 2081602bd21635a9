// Writable data outside the machine of each kind the check must catch.

namespace ctecka {

int strayCounter = 0;
int strayStart   = 7;

int NextCount() {
    static int calls = 0;
    return ++calls + strayCounter + strayStart;
}

}  // namespace ctecka
