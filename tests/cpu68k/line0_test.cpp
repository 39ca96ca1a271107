// Opcode line 0: the immediate operations, the CCR and SR forms, the bit operations
// and MOVEP. The machine starts in supervisor mode with A7 = 0xFF8000 and pc = 0x1000.
#include "line04_fixture.h"

namespace {

constexpr uint32_t S = 0x2000;

// Worked rows: ADDI.B #1 to 0x7F gives 0x80, a sign change from two positives, hence N and V.
// ADDI.W #0x8000 to 0x8000 gives 0x10000, so the low word is 0 with X, Z, V and C set and the
// upper 0xAAAA kept. SUBI.B #0x81 from 0x01 borrows to 0x80 and sets V. In the EORI row, extension
// 0x10FE indexes by D1.W = 0xFFFC (-4) with displacement 0xFE (-2), so 0xFF1000 - 4 - 2 =
// 0xFF0FFA. Byte predecrements step A7 by 2 but A6 by 1.
const insn_case IMMEDIATE_CASES[] = {
    {"ORI.B #0x80,D0", {0x0000, 0x0080}, S | SR_X, {{D0, 0x12345601}}, {}, {{D0, 0x12345681}}, {},
     S | SR_X | SR_N, 0x1004},
    {"ORI.B plain variant leaves SR", {0x0000, 0x0080}, S | SR_Z | SR_C, {{D0, 0x12345601}}, {},
     {{D0, 0x12345681}}, {}, S | SR_Z | SR_C, 0x1004, false},
    {"ADDI.B #1,D1 overflows", {0x0601, 0x0001}, S, {{D1, 0x7F}}, {}, {{D1, 0x80}}, {}, S | SR_N | SR_V, 0x1004},
    {"ADDI.B #1,D1 carries", {0x0601, 0x0001}, S, {{D1, 0x123456FF}}, {}, {{D1, 0x12345600}}, {},
     S | SR_X | SR_Z | SR_C, 0x1004},
    {"ADDI.W #0x8000,D0", {0x0640, 0x8000}, S, {{D0, 0xAAAA8000}}, {}, {{D0, 0xAAAA0000}}, {},
     S | SR_X | SR_Z | SR_V | SR_C, 0x1004},
    {"ADDI.L #1,abs.L", {0x06B9, 0x0000, 0x0001, 0x00FF, 0x2000}, S, {}, {{0xFF2000, 0x7FFFFFFF, 4}}, {},
     {{0xFF2000, 0x80000000, 4}}, S | SR_N | SR_V, 0x100A},
    {"ADDI.B #1,abs.W (sign-extended address)", {0x0638, 0x0001, 0x8000}, S, {}, {{0xFF8000, 0x0F, 1}}, {},
     {{0xFF8000, 0x10, 1}}, S, 0x1006},
    {"SUBI.L #1,D0 borrows", {0x0480, 0x0000, 0x0001}, S, {{D0, 0}}, {}, {{D0, 0xFFFFFFFF}}, {},
     S | SR_X | SR_N | SR_C, 0x1006},
    {"SUBI.W #1,(A0) in work RAM", {0x0450, 0x0001}, S, {{A0, 0xFF0000}}, {{0xFF0000, 0x0000, 2}}, {},
     {{0xFF0000, 0xFFFF, 2}}, S | SR_X | SR_N | SR_C, 0x1004},
    {"SUBI.B #0x81,D0 overflows", {0x0400, 0x0081}, S, {{D0, 0x01}}, {}, {{D0, 0x80}}, {},
     S | SR_X | SR_N | SR_V | SR_C, 0x1004},
    {"ANDI.L #0xFF00FF00,D0 clears V and C, keeps X", {0x0280, 0xFF00, 0xFF00}, S | SR_X | SR_V | SR_C,
     {{D0, 0x12345678}}, {}, {{D0, 0x12005600}}, {}, S | SR_X, 0x1006},
    {"EORI.W #0xFFFF,D0", {0x0A40, 0xFFFF}, S, {{D0, 0x1234FFFF}}, {}, {{D0, 0x12340000}}, {}, S | SR_Z, 0x1004},
    {"CMPI.L #0,D0 with D0 = 0", {0x0C80, 0x0000, 0x0000}, S | SR_X | SR_N, {{D0, 0}}, {}, {}, {},
     S | SR_X | SR_Z, 0x1006},
    {"CMPI.W #5,(A0)+ steps A0 and writes nothing", {0x0C58, 0x0005}, S, {{A0, 0xFF1000}},
     {{0xFF1000, 0x0005, 2}}, {{A0, 0xFF1002}}, {{0xFF1000, 0x0005, 2}}, S | SR_Z, 0x1004},
    {"ORI.B #1,-(A7) steps A7 by 2", {0x0027, 0x0001}, S, {{A7, 0xFF8000}}, {{0xFF7FFE, 0x40, 1}},
     {{A7, 0xFF7FFE}}, {{0xFF7FFE, 0x41, 1}}, S, 0x1004},
    {"ORI.B #1,-(A6) steps A6 by 1", {0x0026, 0x0001}, S, {{A6, 0xFF8000}}, {{0xFF7FFF, 0x40, 1}},
     {{A6, 0xFF7FFF}}, {{0xFF7FFF, 0x41, 1}}, S, 0x1004},
    {"ORI.W #0x8000,d16(A0)", {0x0068, 0x8000, 0x0010}, S, {{A0, 0xFF1000}}, {{0xFF1010, 0x0001, 2}}, {},
     {{0xFF1010, 0x8001, 2}}, S | SR_N, 0x1006},
    {"EORI.B #0xFF,d8(A0,D1.W) with a negative index", {0x0A30, 0x00FF, 0x10FE}, S,
     {{A0, 0xFF1000}, {D1, 0x0001FFFC}}, {{0xFF0FFA, 0x0F, 1}}, {}, {{0xFF0FFA, 0xF0, 1}}, S | SR_N, 0x1006},
};

// ANDI and EORI to CCR touch only the low byte: 0x27FF & 0x0F gives 0x270F, and 0x15 ^ 0x1F gives
// 0x0A. SP holds the inactive stack pointer, so clearing S swaps it with A7. In user mode the SR
// forms trap instead. The frame goes 6 bytes below the supervisor stack 0xFF8000 and holds the old
// SR and pc 0x1004, the address after the two-word instruction. The SR becomes S plus the old
// flags.
const insn_case CCR_SR_CASES[] = {
    {"ORI #0xE0,CCR sets bits 5-7", {0x003C, 0x00E0}, S | SR_C, {}, {}, {}, {}, S | 0xE0 | SR_C, 0x1004},
    {"ORI #0x1F,CCR from the plain slot", {0x003C, 0x001F}, S, {}, {}, {}, {}, S | 0x1F, 0x1004, false},
    {"ANDI #0x0F,CCR keeps the system byte", {0x023C, 0x000F}, 0x27FF, {}, {}, {}, {}, 0x270F, 0x1004},
    {"EORI #0x1F,CCR", {0x0A3C, 0x001F}, S | 0x15, {}, {}, {}, {}, S | 0x0A, 0x1004},
    {"ORI #0x0700,SR", {0x007C, 0x0700}, S, {}, {}, {}, {}, 0x2700, 0x1004},
    {"ANDI #0x00FF,SR leaves supervisor mode", {0x027C, 0x00FF}, S | 0x15, {{A7, 0xFF8000}, {SP, 0x00F000}}, {},
     {{A7, 0x00F000}, {SP, 0xFF8000}}, {}, 0x0015, 0x1004},
    {"ANDI #0x00FF,SR in user mode raises vector 8 only", {0x027C, 0x00FF}, 0x0015,
     {{A7, 0x00F000}, {SP, 0xFF8000}}, {}, {{A7, 0xFF7FFA}, {SP, 0x00F000}},
     {{0xFF7FFA, 0x0015, 2}, {0xFF7FFC, 0x1004, 4}}, S | 0x15, PRIV_HANDLER},
    {"EORI #0x2000,SR exchanges the stacks", {0x0A7C, 0x2000}, S, {{A7, 0xFF8000}, {SP, 0x00F000}}, {},
     {{A7, 0x00F000}, {SP, 0xFF8000}}, {}, 0x0000, 0x1004},
    {"ORI #0x2000,SR in user mode is refused", {0x007C, 0x2000}, 0x0000, {{A7, 0x00F000}, {SP, 0xFF8000}}, {},
     {{A7, 0xFF7FFA}, {SP, 0x00F000}}, {{0xFF7FFA, 0x0000, 2}, {0xFF7FFC, 0x1004, 4}}, S, PRIV_HANDLER},
};

// Memory operands take the bit number mod 8 and data registers mod 32. BSET #9 sets bit 1 of a
// byte but bit 9 of D0; D1 = 33 makes BCHG act on bit 1, and D1 = 15 makes BCLR act on bit 7. Z
// reports the bit before the change, also in the plain variant. BTST D0,#imm tests the immediate
// byte 0x08: D0 = 11 picks bit 3, set, so Z clears, while D0 = 2 picks bit 2, clear. The d16(PC)
// base is the displacement word at 0x1004, so 0x10 reaches 0x1014.
const insn_case BIT_CASES[] = {
    {"BSET #9,(A0) sets bit 1 of the byte", {0x08D0, 0x0009}, S, {{A0, 0xFF1000}}, {{0xFF1000, 0x00, 1}}, {},
     {{0xFF1000, 0x02, 1}}, S | SR_Z, 0x1004},
    {"BSET #9,D0 sets bit 9", {0x08C0, 0x0009}, S, {{D0, 0}}, {}, {{D0, 0x200}}, {}, S | SR_Z, 0x1004},
    {"BCLR #7,(A0) of a set bit", {0x0890, 0x0007}, S | SR_Z, {{A0, 0xFF1000}}, {{0xFF1000, 0x81, 1}}, {},
     {{0xFF1000, 0x01, 1}}, S, 0x1004},
    {"BCHG #31,D0", {0x0840, 0x001F}, S, {{D0, 0x00000001}}, {}, {{D0, 0x80000001}}, {}, S | SR_Z, 0x1004},
    {"BCHG D1,D0 takes the bit number mod 32", {0x0340}, S | SR_Z | SR_X, {{D1, 33}, {D0, 0xF0000002}}, {},
     {{D0, 0xF0000000}}, {}, S | SR_X, 0x1002},
    {"BCLR D1,(A0)+ takes the bit number mod 8", {0x0398}, S, {{D1, 15}, {A0, 0xFF1000}}, {{0xFF1000, 0x80, 1}},
     {{A0, 0xFF1001}}, {{0xFF1000, 0x00, 1}}, S, 0x1002},
    {"BSET D2,-(A7) steps A7 by 2", {0x05E7}, S, {{D2, 0}, {A7, 0xFF8000}}, {{0xFF7FFE, 0x00, 1}},
     {{A7, 0xFF7FFE}}, {{0xFF7FFE, 0x01, 1}}, S | SR_Z, 0x1002},
    {"BTST D0,#imm tests the immediate: bit set", {0x013C, 0x0008}, S | SR_Z, {{D0, 11}}, {}, {}, {}, S, 0x1004},
    {"BTST D0,#imm tests the immediate: bit clear", {0x013C, 0x0008}, S, {{D0, 2}}, {}, {}, {}, S | SR_Z,
     0x1004},
    {"BTST #3,d16(PC)", {0x083A, 0x0003, 0x0010}, S, {}, {{0x1014, 0x08, 1}}, {}, {}, S, 0x1006},
    {"BTST #3,D0 plain variant still sets Z", {0x0800, 0x0003}, S | SR_N, {{D0, 0}}, {}, {}, {}, S | SR_N | SR_Z,
     0x1004, false},
    {"BSET #0,(A0) plain variant still sets Z", {0x08D0, 0x0000}, S | SR_C, {{A0, 0xFF1000}},
     {{0xFF1000, 0x00, 1}}, {}, {{0xFF1000, 0x01, 1}}, S | SR_C | SR_Z, 0x1004, false},
};

// MOVEP moves one byte per two addresses from the displacement address, high byte first, and
// leaves the bytes between alone. MOVEP.L of 0x11223344 writes 0xFF1000, 0xFF1002, 0xFF1004 and
// 0xFF1006, keeping 0xAA and 0xBB at the odd addresses. MOVEP.W from 2(A0) reads 0x12 and 0x34 but
// not 0x99. From 1(A1) the bytes go to 0xFF1001 and 0xFF1003. The flags stay as they were.
const insn_case MOVEP_CASES[] = {
    {"MOVEP.L D0,0(A0) writes every other byte", {0x01C8, 0x0000}, S, {{D0, 0x11223344}, {A0, 0xFF1000}},
     {{0xFF1001, 0xAA, 1}, {0xFF1003, 0xBB, 1}}, {},
     {{0xFF1000, 0x11, 1}, {0xFF1001, 0xAA, 1}, {0xFF1002, 0x22, 1}, {0xFF1003, 0xBB, 1}, {0xFF1004, 0x33, 1},
      {0xFF1006, 0x44, 1}},
     S, 0x1004},
    {"MOVEP.W 2(A0),D1 replaces the low word", {0x0308, 0x0002}, S, {{D1, 0xAAAAFFFF}, {A0, 0xFF1000}},
     {{0xFF1002, 0x12, 1}, {0xFF1003, 0x99, 1}, {0xFF1004, 0x34, 1}}, {{D1, 0xAAAA1234}}, {}, S, 0x1004},
    {"MOVEP.L -2(A0),D2", {0x0548, 0xFFFE}, S, {{A0, 0xFF1002}},
     {{0xFF1000, 0x01, 1}, {0xFF1002, 0x02, 1}, {0xFF1004, 0x03, 1}, {0xFF1006, 0x04, 1}}, {{D2, 0x01020304}}, {},
     S, 0x1004},
    {"MOVEP.W D3,1(A1) from an odd address", {0x0789, 0x0001}, S, {{D3, 0x1234ABCD}, {A1, 0xFF1000}}, {}, {},
     {{0xFF1001, 0xAB, 1}, {0xFF1003, 0xCD, 1}, {0xFF1002, 0x00, 1}}, S, 0x1004},
};

TEST_F(Line04Test, Immediates) {
    for (const insn_case& c : IMMEDIATE_CASES) {
        // All rows share one test, so the trace tags any failure inside run with the row's name.
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, ImmediatesToCcrAndSr) {
    for (const insn_case& c : CCR_SR_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, BitOperations) {
    for (const insn_case& c : BIT_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(Line04Test, Movep) {
    for (const insn_case& c : MOVEP_CASES) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// MOVE from SR shows the bits that ORI to CCR set, including the three the 68000
// does not implement.
TEST_F(Line04Test, CcrBitsAboveFourStay) {
    // ORI sets the three unimplemented CCR bits. The MOVE SR,D0 that follows writes only the low
    // word of D0, so 0x2000 | 0xE0 lands below the kept 0xFFFF.
    code_at(TEST_CODE, {0x003C, 0x00E0, 0x40C0});  // ORI #0xE0,CCR; MOVE SR,D0
    cpu68k_regs.d[0] = 0xFFFF0000;
    cpu68k_step();
    cpu68k_step();
    EXPECT_EQ(cpu68k_regs.d[0], 0xFFFF20E0u);
}

}  // namespace
