#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu68k/cpu68k.h"

namespace {

TEST(Cpu68kInit, BuildsTheOpcodeTables) {
    ASSERT_EQ(cpu68k_init(), 0);
    EXPECT_EQ(cpu68k_iib_count, 1615u);
    EXPECT_EQ(cpu68k_opcode_count, 54600);
}

}  // namespace
