#include "common/FinishOutput.h"

#include <ostream>

namespace bump_arenas {

int FinishOutput(const char* program, int status, std::ostream& out, std::FILE* file, std::ostream& err) {
    // A failed write leaves its mark on the stream that made it: badbit on `out`, the error
    // indicator on `file`. Both are flushed first, so nothing still buffered escapes the test.
    out.flush();
    const bool flushed = std::fflush(file) == 0;
    if (out.fail() || !flushed || std::ferror(file) != 0) {
        err << program << ": cannot write standard output" << std::endl;
        return 1;
    }
    return status;
}

}  // namespace bump_arenas
