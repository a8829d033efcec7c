#include "sharedref/shared_coord_demo.h"

#include "sharedref/point.h"
#include "sharedref/temp_ref.h"

int runSharedCoordDemo(std::ostream& out) {
    temp_ref<point> a(new point(1, 2));
    a->print(out);
    out << "Count: " << a.getr_count() << std::endl;
    {
        temp_ref<point> b(a);
        b->print(out);
        out << "Count: " << a.getr_count() << std::endl;
    }
    out << "Count: " << a.getr_count() << std::endl;
    return 0;
}
