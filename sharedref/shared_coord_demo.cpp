/*
 * Runs the shared handle script over a new point, which the script's first handle owns.
 */
#include "sharedref/shared_coord_demo.h"

#include "sharedref/point.h"
#include "sharedref/shared_demo_script.h"

int runSharedCoordDemo(std::ostream& out) {
    return runSharedDemoScript(new point(1, 2), out);
}
