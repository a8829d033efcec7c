/*
 * Prints a point as one line: point(1, 2) gives "Point:1, 2".
 */
#include "sharedref/point.h"

void point::print(std::ostream& out) const {
    out << "Point:" << x << ", " << y << std::endl;
}
