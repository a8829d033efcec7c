#pragma once

#include "temp_ref.h"

#include <ostream>

// The script both handle demos run, over an object made with new: print it through a first
// handle and a copy of it, with the count after each step. Writes five lines to `out`; the
// last handle then writes its release line. Returns the exit status, 0.
//
// The static analyser loses the share block on the way from its count back to the block
// (a cast to the first member's enclosing struct) and reports it leaked; ASan and memcheck
// run both demos and see it freed.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
template <typename T>
int runSharedDemoScript(T* object, std::ostream& out) {
    temp_ref<T> a(object);
    a->print(out);
    out << "Count: " << a.getr_count() << std::endl;
    {
        temp_ref<T> b(a);
        b->print(out);
        out << "Count: " << a.getr_count() << std::endl;
    }
    out << "Count: " << a.getr_count() << std::endl;
    return 0;
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
