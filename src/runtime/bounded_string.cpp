/*
 * Joins in a std::string of up to 510 bytes, which the constructor then cuts.
 */
#include "runtime/bounded_string.h"

namespace ctecka {

BoundedString Join(const BoundedString& a, const BoundedString& b) {
    std::string joined(a.View());
    joined.append(b.View());
    return BoundedString(joined);
}

}  // namespace ctecka
