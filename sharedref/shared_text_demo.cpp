#include "sharedref/shared_text_demo.h"

#include "sharedref/shared_text_my_string.h"
#include "sharedref/temp_ref.h"

int runSharedTextDemo(std::ostream& out) {
    temp_ref<my_string> a(new my_string("Hello world"));
    a->print(out);
    out << "Count: " << a.getr_count() << std::endl;
    {
        temp_ref<my_string> b(a);
        b->print(out);
        out << "Count: " << a.getr_count() << std::endl;
    }
    out << "Count: " << a.getr_count() << std::endl;
    return 0;
}
