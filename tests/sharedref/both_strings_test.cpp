// Both string types of the tree in one program: each keeps its own members and behaviour.
#include "cowstring/my_string.h"
#include "sharedref/shared_text_my_string.h"
#include "sharedref/temp_ref.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(BothStrings, LinkIntoOneProgramAndKeepTheirOwnBehaviour) {
    std::ostringstream out;
    const my_string shared("Hello world");
    const my_string copy(shared);
    copy.print(out);
    {
        const bump_arenas::shared_text::my_string plain("Hello world");
        plain.print(out);
        const temp_ref<bump_arenas::shared_text::my_string, bump_arenas::quiet_release> handle(
            new bump_arenas::shared_text::my_string("plain"));
        handle->print(out);
    }
    shared.print(out);
    EXPECT_EQ(out.str(), "Hello world [2]\nHello world\nplain\nHello world [2]\n");
}

}  // namespace
