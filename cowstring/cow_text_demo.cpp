#include "cowstring/cow_text_demo.h"

#include "cowstring/my_string.h"

int runCowTextDemo(std::ostream& out) {
    my_string a("Hello world");
    a.print(out);
    {
        my_string b(a);
        a.print(out);
        b.print(out);
        out << a.getChar(1) << std::endl;
        a.print(out);
        b.print(out);
    }
    // Alone again: the write goes in place, without a copy.
    a.setChar(1, 'E');
    a.print(out);
    return 0;
}
