/*
 * Folds the results of the named test groups into one exit status, and turns an exception that
 * escapes a group into a message and status 1.
 */
#include "alloc_checks/CheckGroups.h"

#include "fixture/TestFixture.h"

#include <exception>
#include <ostream>

namespace {

// The runner skips its restore on the way out, so the fixture still names itself.
void locReportEscape(std::ostream& err, const char* what) {
    const TestFixture* const test = TestFixture::GetCurrentTest();
    err << "bump_checks: an exception left test [";
    if (test != nullptr) {
        err << test->TestGroup() << '/' << test->TestName();
    } else {
        // Reached when no test was current as the exception arrived.
        err << "unknown";
    }
    err << "]: " << what << std::endl;
}

}  // namespace

int RunCheckGroups(const char* const* groups, std::size_t count, std::ostream& err) {
    bool passed = true;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            // The call stands left of &&, so a false `passed` cannot short-circuit it and skip
            // later groups.
            passed = TestFixture::ExecuteTestGroup(groups[i], TestFixture::Verbose) && passed;
        }
    } catch (const std::exception& e) {
        locReportEscape(err, e.what());
        return 1;
    } catch (...) {
        locReportEscape(err, "not a standard exception");
        return 1;
    }
    // A count of 0 also gives 0.
    return passed ? 0 : 1;
}
