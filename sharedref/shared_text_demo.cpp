/*
 * Runs the shared handle script over a new string, which the script's first handle owns and
 * finally deletes.
 */
#include "sharedref/shared_text_demo.h"

#include "sharedref/shared_demo_script.h"
#include "sharedref/shared_text_my_string.h"

int runSharedTextDemo(std::ostream& out) {
    return runSharedDemoScript(new bump_arenas::shared_text::my_string("Hello world"), out);
}
