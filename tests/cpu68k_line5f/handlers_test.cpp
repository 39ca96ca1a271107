// Every handler of opcode lines 5-F (definitions 784-1614) is written: none of them is
// a placeholder that reports itself and halts.
#include <gtest/gtest.h>

#include "handler_sweep.h"
#include "tests/cpu68k/cpu68k_fixture.h"

namespace {

using Line5fTest = Cpu68kTest;

TEST_F(Line5fTest, NoHandlerOfLines5ToFIsAPlaceholder) {
    int runs = 0;
    std::vector<std::string> halted = halting_handlers(784, 1614, &runs);
    for (size_t i = 0; i < halted.size() && i < 20; i++) ADD_FAILURE() << halted[i];
    EXPECT_EQ(halted.size(), 0u);
    EXPECT_EQ(runs, 2 * (1614 - 784 + 1));
}

void stand_in(const ipc_entry*) { cpu68k_op_placeholder("cpu68k_op_stand_in"); }

// The sweep sees a placeholder: MOVEQ's handlers swapped for one report both.
TEST_F(Line5fTest, SweepFindsAPlaceholder) {
    const cpu68k_handler_pair saved = cpu68k_opcode_handlers[0x7000];
    cpu68k_opcode_handlers[0x7000] = {stand_in, stand_in};
    int runs = 0;
    std::vector<std::string> halted = halting_handlers(1064, 1064, &runs);
    cpu68k_opcode_handlers[0x7000] = saved;
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(halted.size(), 2u);
    EXPECT_EQ(halted[0], "definition 1064 plain (opcode 0x7000)");
}

}  // namespace
