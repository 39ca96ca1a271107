// Opcode lines 1-3: MOVE and MOVEA over the addressing modes. The source is handled
// completely (address, register step, read) before the destination.
#include "line04_fixture.h"

namespace {

// Table-driven MOVE and MOVEA tests in the form of the line-0 tables, plus a check of the clocks
// that cpu68k_step returns. Rows use abs.L, indexed, PC-relative and stepping modes on both sides,
// so the destination sees the source's register step. S alone means supervisor mode with clear
// flags.
constexpr uint32_t S = 0x2000;

// Addresses keep 24 bits: 0x12FF3000 writes at 0xFF3000. The indexed source 0x1002 adds D1.W = 4
// and 2 to 0xFF1000, giving 0xFF1006. PC-relative 0x8810 adds A0.L = 0x100 and 0x10 to 0x1002,
// giving 0x1112. MOVE.L (A0)+,(A0)+ reads 0xFF1000 and writes 0xFF1004. MOVEA leaves SR, and
// MOVEA.L (A0)+,A0 keeps the loaded value over the step.
const insn_case MOVE_CASES[] = {
    {"MOVE.L abs.L,abs.L", {0x23F9, 0x00FF, 0x1000, 0x00FF, 0x2000}, S | SR_Z, {}, {{0xFF1000, 0x12345678, 4}}, {},
     {{0xFF2000, 0x12345678, 4}}, S, 0x100A},
    {"MOVE.L D0,abs.L ignores address bits above 23", {0x23C0, 0x12FF, 0x3000}, S, {{D0, 0xCAFEBABE}}, {}, {},
     {{0xFF3000, 0xCAFEBABE, 4}}, S | SR_N, 0x1006},
    {"MOVE.W d8(A0,D1.W),d16(A1)", {0x3370, 0x1002, 0x0010}, S, {{A0, 0xFF1000}, {D1, 0xFFFF0004}, {A1, 0xFF2000}},
     {{0xFF1006, 0x8001, 2}}, {}, {{0xFF2010, 0x8001, 2}}, S | SR_N, 0x1006},
    {"MOVE.B #0x7F,(A7)+ steps A7 by 2", {0x1EFC, 0x007F}, S, {}, {}, {{A7, 0xFF8002}}, {{0xFF8000, 0x7F, 1}}, S,
     0x1004},
    {"MOVE.B D0,-(A7) steps A7 by 2", {0x1F00}, S, {{D0, 0x12}}, {}, {{A7, 0xFF7FFE}}, {{0xFF7FFE, 0x12, 1}}, S,
     0x1002},
    {"MOVE.L (A0)+,(A0)+ steps twice, source first", {0x20D8}, S, {{A0, 0xFF1000}}, {{0xFF1000, 0x12345678, 4}},
     {{A0, 0xFF1008}}, {{0xFF1004, 0x12345678, 4}}, S, 0x1002},
    {"MOVE.W -(A0),-(A0)", {0x3120}, S, {{A0, 0xFF1004}}, {{0xFF1002, 0xABCD, 2}}, {{A0, 0xFF1000}},
     {{0xFF1000, 0xABCD, 2}}, S | SR_N, 0x1002},
    {"MOVE.B d16(PC),D0", {0x103A, 0x0010}, S, {{D0, 0xFFFFFF00}}, {{0x1012, 0x80, 1}}, {{D0, 0xFFFFFF80}}, {},
     S | SR_N, 0x1004},
    {"MOVE.L d8(PC,A0.L),D0", {0x203B, 0x8810}, S, {{A0, 0x100}, {D0, 5}}, {{0x1112, 0, 4}}, {{D0, 0}}, {},
     S | SR_Z, 0x1004},
    {"MOVE.W #0x8000,abs.W", {0x31FC, 0x8000, 0x9000}, S, {}, {}, {}, {{0xFF9000, 0x8000, 2}}, S | SR_N, 0x1006},
    {"MOVE.L A0,D0", {0x2008}, S, {{A0, 0x80000000}}, {}, {{D0, 0x80000000}}, {}, S | SR_N, 0x1002},
    {"MOVE.W A0,(A1) writes the low word", {0x3288}, S, {{A0, 0x12348765}, {A1, 0xFF1000}}, {}, {},
     {{0xFF1000, 0x8765, 2}}, S | SR_N, 0x1002},
    {"MOVE.W plain variant leaves SR", {0x3001}, S | SR_Z | SR_V, {{D1, 0x8000}}, {}, {{D0, 0x8000}}, {},
     S | SR_Z | SR_V, 0x1002, false},
    {"MOVEA.L (A0)+,A0 keeps the loaded value", {0x2058}, S, {{A0, 0xFF1000}}, {{0xFF1000, 0x00123456, 4}},
     {{A0, 0x00123456}}, {}, S, 0x1002},
    {"MOVEA.W D0,A7 sign-extends and leaves SR", {0x3E40}, S | SR_C, {{D0, 0x0000FFFE}}, {}, {{A7, 0xFFFFFFFE}}, {},
     S | SR_C, 0x1002},
    {"MOVEA.W (A7)+,A1 steps A7 by 2", {0x325F}, S, {{A7, 0xFF7000}}, {{0xFF7000, 0x7FFF, 2}},
     {{A7, 0xFF7002}, {A1, 0x7FFF}}, {}, S, 0x1002},
};

TEST_F(Line04Test, MoveAndMovea) {
    for (const insn_case& c : MOVE_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// The clocks charged do not depend on the size: MOVE.L abs.L,abs.L costs what
// MOVE.B does.
TEST_F(Line04Test, MoveClocks) {
    const struct {
        uint16_t opcode;
        int32_t clocks;
    } cases[] = {{0x13F9, 28}, {0x23F9, 28}, {0x33F9, 28}, {0x3290, 12}, {0x2020, 10}, {0x207C, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opcode);
        SetUp();
        // Every opcode gets the same trailing words, 0x00FF1000 and 0x00FF2000 as abs.L operands;
        // opcodes needing fewer words leave the rest unread.
        code_at(TEST_CODE, {c.opcode, 0x00FF, 0x1000, 0x00FF, 0x2000});
        // The step's return value is the clock count charged for the one instruction.
        EXPECT_EQ(cpu68k_step(), c.clocks);
    }
}

}  // namespace
