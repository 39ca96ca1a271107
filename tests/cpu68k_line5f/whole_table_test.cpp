// Every one of the 1615 definitions, of every opcode line, has its handlers written:
// none is a placeholder.
#include <gtest/gtest.h>

#include "handler_sweep.h"
#include "tests/cpu68k/cpu68k_fixture.h"

namespace {

using Line5fTest = Cpu68kTest;

TEST_F(Line5fTest, NoHandlerOfTheWholeTableIsAPlaceholder) {
    int runs = 0;
    std::vector<std::string> halted = halting_handlers(0, int(cpu68k_iib_count) - 1, &runs);
    for (size_t i = 0; i < halted.size() && i < 20; i++) ADD_FAILURE() << halted[i];
    EXPECT_EQ(halted.size(), 0u);
    EXPECT_EQ(runs, 2 * 1615);
}

}  // namespace
