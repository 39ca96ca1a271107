// The edge cases of opcode lines 5-F, one instruction each, through the flags variant
// unless a row says otherwise.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

#include "tests/cpu68k/cpu68k_fixture.h"

namespace {

using Line5fTest = Cpu68kTest;

// Register indices follow reg(): 0-7 select D0-D7 and 8-15 select A0-A7, so A7 is index 15 and
// always means the stack pointer of the mode the row runs in.
constexpr int D0 = 0, D1 = 1, D2 = 2, D3 = 3, A0 = 8, A1 = 9, A7 = 15;
// Rows OR condition bits into S. Because S has no condition bits of its own, a row's SR is exactly
// the flags it lists.
constexpr uint32_t S = 0x2000;  // supervisor, mask 0

// One big-endian memory cell, written before the step or checked after it. A `bytes` value other
// than 1 or 2 is handled as 4 by both put and get.
struct mem_value {
    uint32_t address;
    int bytes;  // 1, 2 or 4
    uint32_t value;
};

// One row: code placed at TEST_CODE, a starting SR, and registers and memory to set up. After a
// single step, run_cases checks the listed register changes and memory cells, the full 16-bit SR
// and the pc. Registers that regs_out does not list must keep their value from before the step.
struct edge_case {
    const char* name;
    std::vector<uint16_t> code;  // at TEST_CODE
    uint32_t sr;
    std::vector<std::pair<int, uint32_t>> regs;
    std::vector<mem_value> mem;
    std::vector<std::pair<int, uint32_t>> regs_out;  // every other register unchanged
    std::vector<mem_value> mem_out;
    // Compared with the low 16 bits of SR, so it must include the S bit and the interrupt mask as
    // well as the condition codes.
    uint32_t sr_out;
    // For an exception row this is the handler address that run_cases writes into the vector
    // table.
    uint32_t pc_out;
    // run_cases passes !plain to cpu68k_step, so the default false steps the flags variant.
    bool plain = false;  // run the variant without flags
};

// Writes at the cell's width. poke8 and poke16 keep only the low 8 or 16 bits of value.
void put(const mem_value& m) {
    if (m.bytes == 1) poke8(m.address, m.value);
    else if (m.bytes == 2) poke16(m.address, m.value);
    else poke32(m.address, m.value);
}
// Reads back at the same width, zero-extended, so the result compares directly with
// mem_value::value.
uint32_t get(const mem_value& m) {
    return m.bytes == 1 ? peek8(m.address) : m.bytes == 2 ? peek16(m.address) : peek32(m.address);
}

// Exception vectors the rows use.
constexpr uint32_t DIVIDE_HANDLER = 0x5000, LINEA_HANDLER = 0x5A00, LINEF_HANDLER = 0x5F00;

// ADDQ/SUBQ, DBcc and Scc. Branch displacements count from the extension word: DBF at 0x1000 with
// displacement 0x10 goes to 0x1002 + 0x10 = 0x1012 when it branches. When the low word runs out
// from 0 to 0xFFFF, it falls through to 0x1004. ADDQ.B 0x7F + 1 = 0x80 flips the sign without a
// carry, which gives N and V. Only the low byte of D0 changes.
const edge_case LINE5[] = {
    {"ADDQ.B #1,D0 overflows into the sign", {0x5200}, S, {{D0, 0x12345A7F}}, {}, {{D0, 0x12345A80}}, {},
     S | SR_N | SR_V, 0x1002},
    {"SUBQ.W #1,D0 borrows", {0x5340}, S, {{D0, 0xAAAA0000}}, {}, {{D0, 0xAAAAFFFF}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"ADDQ.L #8 (field 0) to 0xFFFFFFF8", {0x5080}, S, {{D0, 0xFFFFFFF8}}, {}, {{D0, 0}}, {},
     S | SR_X | SR_Z | SR_C, 0x1002},
    {"SUBQ.L #8,(A0) in work RAM", {0x5190}, S, {{A0, 0xFF7000}}, {{0xFF7000, 4, 5}}, {},
     {{0xFF7000, 4, 0xFFFFFFFD}}, S | SR_X | SR_N | SR_C, 0x1002},
    {"ADDQ.W #3,-(A0)", {0x5660}, S | SR_X, {{A0, 0xFF7002}}, {{0xFF7000, 2, 0x7FFE}}, {{A0, 0xFF7000}},
     {{0xFF7000, 2, 0x8001}}, S | SR_N | SR_V, 0x1002},
    {"ADDQ.W #1,A0 works on 32 bits, no flags", {0x5248}, S | SR_N, {{A0, 0x0000FFFF}}, {}, {{A0, 0x00010000}},
     {}, S | SR_N, 0x1002},
    {"SUBQ.W #2,A1 from 0", {0x5549}, S, {{A1, 0}}, {}, {{A1, 0xFFFFFFFE}}, {}, S, 0x1002},
    {"SUBQ.W plain variant keeps every flag", {0x5340}, S | SR_Z | SR_V, {{D0, 0}}, {}, {{D0, 0xFFFF}}, {},
     S | SR_Z | SR_V, 0x1002, true},
    {"DBF runs out at 0xFFFF", {0x51CB, 0x0010}, S, {{D3, 0x00050000}}, {}, {{D3, 0x0005FFFF}}, {}, S, 0x1004},
    {"DBF counts and branches", {0x51CB, 0x0010}, S, {{D3, 0x00050001}}, {}, {{D3, 0x00050000}}, {}, S, 0x1012},
    {"DBEQ with Z set falls through untouched", {0x57CB, 0x0010}, S | SR_Z, {{D3, 1}}, {}, {}, {}, S | SR_Z,
     0x1004},
    {"SEQ D2 with Z set: low byte only", {0x57C2}, S | SR_Z, {{D2, 0x12345678}}, {}, {{D2, 0x123456FF}}, {},
     S | SR_Z, 0x1002},
    {"SNE D2 with Z set", {0x56C2}, S | SR_Z, {{D2, 0x123456FF}}, {}, {{D2, 0x12345600}}, {}, S | SR_Z, 0x1002},
    {"ST (A7)+ steps A7 by 2", {0x50DF}, S, {{A7, 0xFF7000}}, {{0xFF7000, 2, 0x1234}}, {{A7, 0xFF7002}},
     {{0xFF7000, 2, 0xFF34}}, S, 0x1002},
    {"SF -(A0)", {0x51E0}, S | SR_Z, {{A0, 0xFF7001}}, {{0xFF7000, 1, 0x77}}, {{A0, 0xFF7000}},
     {{0xFF7000, 1, 0x00}}, S | SR_Z, 0x1002},
    {"SGT with N = V and Z clear", {0x5EC0}, S | SR_N | SR_V, {}, {}, {{D0, 0xFF}}, {}, S | SR_N | SR_V, 0x1002},
    {"SLE with N and V differing", {0x5FC0}, S | SR_N, {}, {}, {{D0, 0xFF}}, {}, S | SR_N, 0x1002},
    {"SHI with C set", {0x52C0}, S | SR_C, {{D0, 0xFF}}, {}, {{D0, 0}}, {}, S | SR_C, 0x1002},
};

// A .B displacement counts from the address after the opcode: 0x6610 reaches 0x1002 + 0x10 =
// 0x1012, and BNE.W with 0x0100 reaches 0x1102. In the 0xFF0000 BSR row, A7 becomes 0xFEFFFC.
// test_byte_ptr maps both that address and 0xFFFFFC to work-RAM offset 0xFFFC, so the row can
// check the push there. The line A and line F rows stack 6 bytes, SR and then the opcode's own
// address 0x1000. In the user-mode row, the result 0xFF6FFA is the 0xFF7000 supervisor stack that
// run_cases stores in sp, minus 6.
const edge_case LINES_6_7_A_F[] = {
    {"BNE.B with Z clear jumps", {0x6610}, S, {}, {}, {}, {}, S, 0x1012},
    {"BNE.B with Z set goes on", {0x6610}, S | SR_Z, {}, {}, {}, {}, S | SR_Z, 0x1002},
    {"0x6600 is BNE.W with the next word", {0x6600, 0x0100}, S, {}, {}, {}, {}, S, 0x1102},
    {"BRA.B with displacement 0xFE loops on itself", {0x60FE}, S, {}, {}, {}, {}, S, 0x1000},
    {"BSR.B pushes the next address", {0x6110}, S, {{A7, 0xFF7000}}, {}, {{A7, 0xFF6FFC}},
     {{0xFF6FFC, 4, 0x1002}}, S, 0x1012},
    {"BSR.W pushes past the displacement", {0x6100, 0x0010}, S, {{A7, 0xFF7000}}, {}, {{A7, 0xFF6FFC}},
     {{0xFF6FFC, 4, 0x1004}}, S, 0x1012},
    {"BSR with A7 = 0xFF0000 writes at work-RAM offset 0xFFFC", {0x6110}, S, {{A7, 0x00FF0000}}, {},
     {{A7, 0x00FEFFFC}}, {{0xFFFFFC, 4, 0x1002}}, S, 0x1012},
    {"MOVEQ #-1,D0", {0x70FF}, S | SR_X | SR_Z | SR_V | SR_C, {}, {}, {{D0, 0xFFFFFFFF}}, {}, S | SR_X | SR_N,
     0x1002},
    {"MOVEQ #0,D1", {0x7200}, S | SR_N, {{D1, 7}}, {}, {{D1, 0}}, {}, S | SR_Z, 0x1002},
    {"line A stacks its own address", {0xA123}, S | SR_C, {{A7, 0xFF7000}}, {}, {{A7, 0xFF6FFA}},
     {{0xFF6FFA, 2, S | SR_C}, {0xFF6FFC, 4, 0x1000}}, S | SR_C, LINEA_HANDLER},
    {"line F from user mode stacks the user-mode SR", {0xF000}, SR_N, {{A7, 0xFF6000}}, {}, {{A7, 0xFF6FFA}},
     {{0xFF6FFA, 2, SR_N}, {0xFF6FFC, 4, 0x1000}}, S | SR_N, LINEF_HANDLER},
};

// DIVU 0x00010001 / 2 gives quotient 0x8000 in the low word and remainder 1 in the high word,
// which is 0x00018000. N comes from bit 15 of the quotient. 0x20000 / 1 does not fit in 16 bits,
// so D0 stays as it was with N and V set, and Z carries over. Only the low word of the divisor is
// used: 100000 / 50000 = 2. DIVS 7 / -2 gives -3 with remainder 1, which is 0x0001FFFD. The zero
// divide reads 0x2000 + 0x10 = 0x2010 and stacks 0x1004, past the extension word. ABCD 0x45 + 0x45
// = 0x8A in binary; the units correction of 6 gives 0x90.
const edge_case LINES_8_C[] = {
    {"DIVU D1,D0: quotient 0x8000, remainder 1", {0x80C1}, S | SR_Z | SR_V | SR_C, {{D0, 0x00010001}, {D1, 2}}, {},
     {{D0, 0x00018000}}, {}, S | SR_N, 0x1002},
    {"DIVU overflow keeps D0 and Z (set)", {0x80C1}, S | SR_Z | SR_X, {{D0, 0x00020000}, {D1, 1}}, {}, {}, {},
     S | SR_X | SR_Z | SR_N | SR_V, 0x1002},
    {"DIVU overflow keeps D0 and Z (clear)", {0x80C1}, S | SR_C, {{D0, 0x00020000}, {D1, 1}}, {}, {}, {},
     S | SR_N | SR_V, 0x1002},
    {"DIVU by a divisor above 0x7FFF is unsigned", {0x80C1}, S, {{D0, 100000}, {D1, 0xFFFF0000 | 50000}}, {},
     {{D0, 2}}, {}, S, 0x1002},
    {"DIVS 7 / -2", {0x81C1}, S, {{D0, 7}, {D1, 0xFFFE}}, {}, {{D0, 0x0001FFFD}}, {}, S | SR_N, 0x1002},
    {"DIVS -7 / 2: the remainder takes the dividend's sign", {0x81C1}, S, {{D0, 0xFFFFFFF9}, {D1, 2}}, {},
     {{D0, 0xFFFFFFFD}}, {}, S | SR_N, 0x1002},
    {"DIVS 0x80000000 / -1 overflows", {0x81C1}, S, {{D0, 0x80000000}, {D1, 0xFFFF}}, {}, {}, {},
     S | SR_N | SR_V, 0x1002},
    {"DIVS -32768 fits", {0x81C1}, S, {{D0, 0xFFFF0000}, {D1, 2}}, {}, {{D0, 0x00008000}}, {}, S | SR_N, 0x1002},
    {"DIVS 32768 does not", {0x81C1}, S, {{D0, 0x00010000}, {D1, 2}}, {}, {}, {}, S | SR_N | SR_V, 0x1002},
    {"DIVU.W d16(A0),D0 by zero: vector 5, next address stacked", {0x80E8, 0x0010}, S | SR_Z | SR_X,
     {{D0, 1234}, {A0, 0x2000}, {A7, 0xFF7000}}, {{0x2010, 2, 0}}, {{A7, 0xFF6FFA}},
     {{0xFF6FFA, 2, S | SR_Z | SR_X}, {0xFF6FFC, 4, 0x1004}}, S | SR_Z | SR_X, DIVIDE_HANDLER},
    {"MULS -1 x 2", {0xC1C1}, S, {{D0, 0x1234FFFF}, {D1, 0xAAAA0002}}, {}, {{D0, 0xFFFFFFFE}}, {}, S | SR_N, 0x1002},
    {"MULU 0xFFFF x 0xFFFF", {0xC0C1}, S | SR_X, {{D0, 0xFFFF}, {D1, 0xFFFF}}, {}, {{D0, 0xFFFE0001}}, {},
     S | SR_X | SR_N, 0x1002},
    {"MULU by 0", {0xC0C1}, S | SR_N | SR_V | SR_C, {{D0, 0xFFFF1234}, {D1, 0x10000}}, {}, {{D0, 0}}, {}, S | SR_Z,
     0x1002},
    {"ABCD 0x45 + 0x45", {0xC101}, S, {{D0, 0x45}, {D1, 0x45}}, {}, {{D0, 0x90}}, {}, S | SR_N, 0x1002},
    {"ABCD 0x90 + 0x01", {0xC101}, S, {{D0, 0x90}, {D1, 0x01}}, {}, {{D0, 0x91}}, {}, S | SR_N, 0x1002},
    {"ABCD 0x99 + 0x01 carries, Z kept set", {0xC101}, S | SR_Z, {{D0, 0x99}, {D1, 0x01}}, {}, {{D0, 0x00}}, {},
     S | SR_X | SR_Z | SR_C, 0x1002},
    {"ABCD 0x99 + 0x01 carries, Z kept clear", {0xC101}, S, {{D0, 0x99}, {D1, 0x01}}, {}, {{D0, 0x00}}, {},
     S | SR_X | SR_C, 0x1002},
    {"ABCD 0x09 + 0x09", {0xC101}, S, {{D0, 0x09}, {D1, 0x09}}, {}, {{D0, 0x18}}, {}, S, 0x1002},
    {"ABCD adds X", {0xC101}, S | SR_X | SR_Z, {{D0, 0x12345628}, {D1, 0x13}}, {}, {{D0, 0x12345642}}, {}, S,
     0x1002},
    {"ABCD 0x89 + 0x0B + X: tens from the binary sum", {0xC101}, S | SR_X, {{D0, 0x89}, {D1, 0x0B}}, {},
     {{D0, 0x9B}}, {}, S | SR_N, 0x1002},
    {"SBCD 0x00 - 0x01 borrows", {0x8101}, S, {{D0, 0x00}, {D1, 0x01}}, {}, {{D0, 0x99}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"SBCD 0x10 - 0x01", {0x8101}, S, {{D0, 0x10}, {D1, 0x01}}, {}, {{D0, 0x09}}, {}, S, 0x1002},
    {"SBCD 0x42 - 0x13 - X", {0x8101}, S | SR_X, {{D0, 0x42}, {D1, 0x13}}, {}, {{D0, 0x28}}, {}, S, 0x1002},
    // Digits that are not decimal: a units correction that reaches into the tens does
    // not bring on the tens correction (0xFC, not 0x9C), and still borrows.
    {"SBCD 0x10 - 0x0E gives 0xFC", {0x8101}, S, {{D0, 0x10}, {D1, 0x0E}}, {}, {{D0, 0xFC}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"SBCD 0x11 - 0x0E gives 0xFD", {0x8101}, S | SR_Z, {{D0, 0x11}, {D1, 0x0E}}, {}, {{D0, 0xFD}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"SBCD 0x1F - 0x00 - X: no borrow, no correction", {0x8101}, S | SR_X, {{D0, 0x1F}, {D1, 0x00}}, {},
     {{D0, 0x1E}}, {}, S, 0x1002},
    {"SBCD -(A1),-(A0) 0x10 - 0x0F gives 0xFB", {0x8109}, S, {{A0, 0xFF7011}, {A1, 0xFF7021}},
     {{0xFF7010, 1, 0x10}, {0xFF7020, 1, 0x0F}}, {{A0, 0xFF7010}, {A1, 0xFF7020}}, {{0xFF7010, 1, 0xFB}},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"SBCD -(A1),-(A0) 0x00 - 0x0A gives 0x90 with a borrow", {0x8109}, S, {{A0, 0xFF7011}, {A1, 0xFF7021}},
     {{0xFF7010, 1, 0x00}, {0xFF7020, 1, 0x0A}}, {{A0, 0xFF7010}, {A1, 0xFF7020}}, {{0xFF7010, 1, 0x90}},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"ABCD -(A7),-(A7) steps by 2 each", {0xCF0F}, S, {{A7, 0xFF7004}}, {{0xFF7002, 1, 0x19}, {0xFF7000, 1, 0x23}},
     {{A7, 0xFF7000}}, {{0xFF7000, 1, 0x42}, {0xFF7002, 1, 0x19}}, S, 0x1002},
    {"SBCD -(A1),-(A0)", {0x8109}, S, {{A0, 0xFF7011}, {A1, 0xFF7021}}, {{0xFF7010, 1, 0x50}, {0xFF7020, 1, 0x25}},
     {{A0, 0xFF7010}, {A1, 0xFF7020}}, {{0xFF7010, 1, 0x25}}, S, 0x1002},
    {"OR.B D1,(A0) in work RAM, X untouched", {0x8310}, S | SR_X | SR_V | SR_C, {{D1, 0x80}, {A0, 0xFF7000}},
     {{0xFF7000, 1, 0x01}}, {}, {{0xFF7000, 1, 0x81}}, S | SR_X | SR_N, 0x1002},
    {"AND.W #0x0F0F,D0", {0xC07C, 0x0F0F}, S | SR_N, {{D0, 0x1234F0F0}}, {}, {{D0, 0x12340000}}, {}, S | SR_Z,
     0x1004},
    {"AND.L D0,(A0)+", {0xC198}, S, {{D0, 0xFF00FF00}, {A0, 0xFF7000}}, {{0xFF7000, 4, 0x87654321}},
     {{A0, 0xFF7004}}, {{0xFF7000, 4, 0x87004300}}, S | SR_N, 0x1002},
    {"OR.L (A0),D0 plain variant", {0x8090}, S | SR_Z, {{D0, 1}, {A0, 0xFF7000}}, {{0xFF7000, 4, 0x80000000}},
     {{D0, 0x80000001}}, {}, S | SR_Z, 0x1002, true},
    {"EXG D0,D1", {0xC141}, S, {{D0, 1}, {D1, 2}}, {}, {{D0, 2}, {D1, 1}}, {}, S, 0x1002},
    {"EXG A0,A1", {0xC149}, S, {{A0, 1}, {A1, 2}}, {}, {{A0, 2}, {A1, 1}}, {}, S, 0x1002},
    {"EXG D2,A1", {0xC589}, S, {{D2, 1}, {A1, 2}}, {}, {{D2, 2}, {A1, 1}}, {}, S, 0x1002},
};

// CMP.W sets flags from D0 - source, 1 - 2 here, and leaves D0 alone. CMPA.W sign-extends 0xFFFF
// to 0xFFFFFFFF, which equals A0 and gives Z. ADDA.W sign-extends 0x8000 to 0xFFFF8000, so 0x10000
// becomes 0x8000. In ADD.L D0,-(A1), A1 goes from 0xFF0104 to 0xFF0100 and 0x11112222 + 0x00010002
// = 0x11122224. The CMPM and ADD.B rows on A7 step by 2 for a byte.
const edge_case LINES_9_B_D[] = {
    {"SUB.B D1,D0: 0 - 1", {0x9001}, S, {{D0, 0x12345600}, {D1, 1}}, {}, {{D0, 0x123456FF}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"ADD.W 0x7FFF + 1", {0xD041}, S | SR_X, {{D0, 0x7FFF}, {D1, 1}}, {}, {{D0, 0x8000}}, {}, S | SR_N | SR_V,
     0x1002},
    {"ADD.L carries", {0xD081}, S, {{D0, 0x80000000}, {D1, 0x80000000}}, {}, {{D0, 0}}, {},
     S | SR_X | SR_Z | SR_V | SR_C, 0x1002},
    {"SUB.B A0,D0 takes A0's low byte", {0x9008}, S, {{D0, 0x10}, {A0, 0x12345601}}, {}, {{D0, 0x0F}}, {}, S,
     0x1002},
    {"ADD.B D1,(A0)+ on A7 steps by 2", {0xD31F}, S, {{D1, 0x01}, {A7, 0xFF7000}}, {{0xFF7000, 1, 0xFF}},
     {{A7, 0xFF7002}}, {{0xFF7000, 1, 0x00}}, S | SR_X | SR_Z | SR_C, 0x1002},
    {"CMP.L #0,D0 with D0 = 0", {0xB0BC, 0, 0}, S | SR_X | SR_N | SR_V | SR_C, {}, {}, {}, {}, S | SR_X | SR_Z,
     0x1006},
    {"CMP.W (A0)+,D0 compares D0 - source", {0xB058}, S, {{D0, 0x0001}, {A0, 0xFF7000}}, {{0xFF7000, 2, 0x0002}},
     {{A0, 0xFF7002}}, {}, S | SR_N | SR_C, 0x1002},
    {"CMPA.W #0xFFFF,A0 sign-extends", {0xB0FC, 0xFFFF}, S, {{A0, 0xFFFFFFFF}}, {}, {}, {}, S | SR_Z, 0x1004},
    {"CMPA.L D0,A0", {0xB1C0}, S, {{D0, 1}, {A0, 0x80000000}}, {}, {}, {}, S | SR_V, 0x1002},
    {"SUBA.W #1,A0 from 0", {0x90FC, 0x0001}, S | SR_Z, {{A0, 0}}, {}, {{A0, 0xFFFFFFFF}}, {}, S | SR_Z, 0x1004},
    {"ADDA.W #0x8000,A1 subtracts 0x8000", {0xD2FC, 0x8000}, S, {{A1, 0x10000}}, {}, {{A1, 0x8000}}, {}, S, 0x1004},
    {"SUBX.L D1,D0 with X: a non-zero result clears Z", {0x9181}, S | SR_X | SR_Z, {{D0, 0}, {D1, 0}}, {}, {{D0, 0xFFFFFFFF}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"ADDX.W 0xFFFF + 0 + X, Z set stays", {0xD141}, S | SR_X | SR_Z, {{D0, 0xFFFF}, {D1, 0}}, {}, {{D0, 0}}, {},
     S | SR_X | SR_Z | SR_C, 0x1002},
    {"ADDX.W 0xFFFF + 0 + X, Z clear stays", {0xD141}, S | SR_X, {{D0, 0xFFFF}, {D1, 0}}, {}, {{D0, 0}}, {},
     S | SR_X | SR_C, 0x1002},
    {"ADDX plain variant still adds X", {0xD141}, S | SR_X, {{D0, 1}, {D1, 1}}, {}, {{D0, 3}}, {}, S | SR_X, 0x1002,
     true},
    {"SUBX.B -(A1),-(A0)", {0x9109}, S, {{A0, 0xFF7011}, {A1, 0xFF7021}}, {{0xFF7010, 1, 0x50}, {0xFF7020, 1, 0x60}},
     {{A0, 0xFF7010}, {A1, 0xFF7020}}, {{0xFF7010, 1, 0xF0}}, S | SR_X | SR_N | SR_C, 0x1002},
    {"CMPM.B (A7)+,(A7)+", {0xBF0F}, S, {{A7, 0xFF7000}}, {{0xFF7000, 1, 0x05}, {0xFF7002, 1, 0x03}},
     {{A7, 0xFF7004}}, {}, S | SR_N | SR_C, 0x1002},
    {"EOR.L D1,D0", {0xB380}, S | SR_X | SR_C, {{D0, 0xFFFF0000}, {D1, 0xFFFFFFFF}}, {}, {{D0, 0x0000FFFF}}, {},
     S | SR_X, 0x1002},
    {"EOR.W D0,(A0)", {0xB150}, S, {{D0, 0x8001}, {A0, 0xFF7000}}, {{0xFF7000, 2, 0x0001}}, {},
     {{0xFF7000, 2, 0x8000}}, S | SR_N, 0x1002},
    {"ADD.L D0,-(A1) in work RAM", {0xD1A1}, S, {{D0, 0x00010002}, {A1, 0x00FF0104}}, {{0xFF0100, 4, 0x11112222}},
     {{A1, 0x00FF0100}}, {{0xFF0100, 4, 0x11122224}}, S, 0x1002},
};

// A count field of 0 in the immediate forms means 8. Register counts are taken modulo 64, so 0x40
// acts as 0 and 0x41 as 1. ASL sets V if the sign bit changes at any step: 0xC0 << 2 passes
// through a clear sign bit, but 0xE0 << 2 keeps it set throughout. A zero count clears C and keeps
// X, except ROXR, which copies X into C. LSR.L by 33 clears both X and C.
const edge_case LINE_E[] = {
    {"LSR.B #8 of 0x80", {0xE008}, S, {{D0, 0x1280}}, {}, {{D0, 0x1200}}, {}, S | SR_X | SR_Z | SR_C, 0x1002},
    {"LSL.B #8 of 0x01", {0xE108}, S, {{D0, 0x01}}, {}, {{D0, 0}}, {}, S | SR_X | SR_Z | SR_C, 0x1002},
    {"ASL.B #1 of 0x40", {0xE300}, S, {{D0, 0x40}}, {}, {{D0, 0x80}}, {}, S | SR_N | SR_V, 0x1002},
    {"ASL.B #2 of 0xC0", {0xE500}, S, {{D0, 0xC0}}, {}, {{D0, 0x00}}, {}, S | SR_X | SR_Z | SR_V | SR_C, 0x1002},
    {"ASL.B #2 of 0xE0", {0xE500}, S, {{D0, 0xE0}}, {}, {{D0, 0x80}}, {}, S | SR_X | SR_N | SR_C, 0x1002},
    {"ASL.B #8 of 0x01", {0xE100}, S, {{D0, 0x01}}, {}, {{D0, 0}}, {}, S | SR_X | SR_Z | SR_V | SR_C, 0x1002},
    {"ASL.B #8 of 0x00", {0xE100}, S | SR_X, {{D0, 0}}, {}, {}, {}, S | SR_Z, 0x1002},
    {"ASL.W D1,D0 by 0 keeps X", {0xE360}, S | SR_X | SR_V | SR_C, {{D0, 0x8000}, {D1, 0}}, {}, {}, {},
     S | SR_X | SR_N, 0x1002},
    {"ASR.L D1,D0 by 0x40 is by 0", {0xE2A0}, S | SR_X | SR_C, {{D0, 0x80000001}, {D1, 0x40}}, {}, {}, {},
     S | SR_X | SR_N, 0x1002},
    {"ASR.L D1,D0 by 0x41 is by 1", {0xE2A0}, S, {{D0, 0x80000001}, {D1, 0x41}}, {}, {{D0, 0xC0000000}}, {},
     S | SR_X | SR_N | SR_C, 0x1002},
    {"ASR.W #1 of 0x8001", {0xE240}, S, {{D0, 0x8001}}, {}, {{D0, 0xC000}}, {}, S | SR_X | SR_N | SR_C, 0x1002},
    {"LSR.L D1,D0 by 32", {0xE2A8}, S, {{D0, 0x80000000}, {D1, 32}}, {}, {{D0, 0}}, {}, S | SR_X | SR_Z | SR_C,
     0x1002},
    {"LSR.L D1,D0 by 33", {0xE2A8}, S | SR_X | SR_C, {{D0, 0x80000000}, {D1, 33}}, {}, {{D0, 0}}, {}, S | SR_Z,
     0x1002},
    {"ROL.B #1 of 0x81 leaves X (clear)", {0xE318}, S, {{D0, 0x81}}, {}, {{D0, 0x03}}, {}, S | SR_C, 0x1002},
    {"ROL.B #1 of 0x81 leaves X (set)", {0xE318}, S | SR_X, {{D0, 0x81}}, {}, {{D0, 0x03}}, {}, S | SR_X | SR_C,
     0x1002},
    {"ROR.B D1,D0 by 0 clears C", {0xE238}, S | SR_C | SR_V, {{D0, 0x81}, {D1, 0}}, {}, {}, {}, S | SR_N, 0x1002},
    {"ROXL.B #1 of 0x80 with X clear", {0xE310}, S, {{D0, 0x80}}, {}, {{D0, 0}}, {}, S | SR_X | SR_Z | SR_C, 0x1002},
    {"ROXR.W D1,D0 by 0 shows X in C", {0xE270}, S | SR_X, {{D0, 0x1234}, {D1, 0}}, {}, {}, {}, S | SR_X | SR_C,
     0x1002},
    {"ROXR.B #1 brings X in at the top", {0xE210}, S | SR_X, {{D0, 0x02}}, {}, {{D0, 0x81}}, {}, S | SR_N, 0x1002},
    {"LSR.W (A0)+", {0xE2D8}, S, {{A0, 0xFF7000}}, {{0xFF7000, 2, 0x8003}}, {{A0, 0xFF7002}},
     {{0xFF7000, 2, 0x4001}}, S | SR_X | SR_C, 0x1002},
    {"ASL.W -(A0)", {0xE1E0}, S, {{A0, 0xFF7002}}, {{0xFF7000, 2, 0x4000}}, {{A0, 0xFF7000}},
     {{0xFF7000, 2, 0x8000}}, S | SR_N | SR_V, 0x1002},
    {"LSL.L D1,D0 plain variant", {0xE3A8}, S | SR_Z, {{D0, 0x40000001}, {D1, 2}}, {}, {{D0, 0x00000004}}, {},
     S | SR_Z, 0x1002, true},
};

// Runs a whole table inside one test, so SetUp is called again for every row rather than once per
// TEST_F.
class Line5fEdges : public Cpu68kTest {
protected:
    void run_cases(const edge_case* cases, size_t n);
};

// Steps each row once from a fresh reset and compares every register, the SR, the pc and the
// listed memory with what the row expects. SCOPED_TRACE tags any failure with the row's name.
void Line5fEdges::run_cases(const edge_case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const edge_case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Clears the test memory, zeroes the registers and resets the CPU, which loads the stack
        // from vector 0 and the pc from vector 4.
        SetUp();
        // The three handler vectors go in after SetUp, because SetUp's memset clears them. The
        // vector numbers are 5, 10 and 11, each at 4 × its number.
        poke32(5 * 4, DIVIDE_HANDLER);
        poke32(10 * 4, LINEA_HANDLER);
        poke32(11 * 4, LINEF_HANDLER);
        uint32_t a = TEST_CODE;
        for (uint16_t w : c.code) {
            poke16(a, w);
            a += 2;
        }
        // Memory goes in before the registers, so a row may point a register at a cell it has just
        // written.
        for (const mem_value& m : c.mem) put(m);
        // A user-mode row keeps the supervisor stack elsewhere.
        if (!(c.sr & CPU68K_SR_S)) cpu68k_regs.sp = 0xFF7000;
        cpu68k_regs.sr = c.sr;
        for (auto [r, v] : c.regs) reg(r) = v;
        // The snapshot is taken after the row's own registers are set, so registers that are not
        // listed compare with the row's inputs rather than with zero.
        uint32_t before[16];
        for (int r = 0; r < 16; r++) before[r] = reg(r);
        // A negative return stops the rest of this table, because later rows would run on a broken
        // CPU state.
        ASSERT_GE(cpu68k_step(!c.plain), 0);
        EXPECT_EQ(cpu68k_halted, 0);
        EXPECT_EQ(cpu68k_regs.sr & 0xFFFF, c.sr_out);
        EXPECT_EQ(cpu68k_regs.pc, c.pc_out);
        // For each of the 16 registers, the expected value is the last matching regs_out pair if
        // there is one, and otherwise the value from the snapshot.
        for (int r = 0; r < 16; r++) {
            uint32_t want = before[r];
            for (auto [o, v] : c.regs_out)
                if (o == r) want = v;
            // Prints the register by name: index 9 prints as A1.
            EXPECT_EQ(reg(r), want) << (r < 8 ? "D" : "A") << r % 8;
        }
        // Only the cells in mem_out are checked. Other memory the instruction wrote goes
        // unnoticed.
        for (const mem_value& m : c.mem_out) EXPECT_EQ(get(m), m.value) << "at " << std::hex << m.address;
    }
}

// One test per opcode-line table, so a failure in one table does not hide the others.
TEST_F(Line5fEdges, Line5EdgeCases) { run_cases(LINE5, std::size(LINE5)); }
TEST_F(Line5fEdges, Lines67AFEdgeCases) { run_cases(LINES_6_7_A_F, std::size(LINES_6_7_A_F)); }
TEST_F(Line5fEdges, Lines8CEdgeCases) { run_cases(LINES_8_C, std::size(LINES_8_C)); }
TEST_F(Line5fEdges, Lines9BDEdgeCases) { run_cases(LINES_9_B_D, std::size(LINES_9_B_D)); }
TEST_F(Line5fEdges, LineEEdgeCases) { run_cases(LINE_E, std::size(LINE_E)); }

}  // namespace

namespace {

// One store caught by the handlers installed over page 0xC00, with the value widened to 32 bits.
struct store_record {
    uint32_t address;
    uint32_t value;
    int bytes;
};
// Shared by the two tests below. Each case clears stores, and reads where it is used, before
// stepping.
std::vector<store_record> stores;
int reads;
// These replace the stores of page 0xC00 and only record them, so the memory there keeps what poke
// wrote.
void record_byte(uint32_t a, uint8_t v) { stores.push_back({a, v, 1}); }
void record_word(uint32_t a, uint16_t v) { stores.push_back({a, v, 2}); }
void record_long(uint32_t a, uint32_t v) { stores.push_back({a, v, 4}); }
// Counts each byte read and returns a fixed value, so any read of the operand shows up in reads.
uint8_t counted_byte(uint32_t) {
    reads++;
    return 0x5A;
}

// One read-modify-write opcode whose long result goes to -(A1).
struct predec_case {
    const char* name;
    uint16_t opcode;
    uint32_t result;  // the long written at 0xC00004
};

// D0 = 0x11223344, A1 = 0xC00008 with 0 at 0xC00004, A0 = 0xC00010 with 0x01020304 at
// 0xC0000C, X clear.
const predec_case PREDEC_CASES[] = {
    {"ADD.L D0,-(A1)", 0xD1A1, 0x11223344},   {"SUB.L D0,-(A1)", 0x91A1, 0xEEDDCCBC},
    {"AND.L D0,-(A1)", 0xC1A1, 0x00000000},   {"OR.L D0,-(A1)", 0x81A1, 0x11223344},
    {"EOR.L D0,-(A1)", 0xB1A1, 0x11223344},   {"ADDX.L -(A0),-(A1)", 0xD388, 0x01020304},
    {"SUBX.L -(A0),-(A1)", 0x9388, 0xFEFDFCFC}, {"ADDQ.L #1,-(A1)", 0x52A1, 0x00000001},
    {"SUBQ.L #1,-(A1)", 0x53A1, 0xFFFFFFFF},
};

}  // namespace

// A long result written to -(An) goes as two word stores, the low word first at the
// new An + 2: a VDP port sees the halves in that order.
TEST_F(Line5fTest, LongResultsToPredecrementGoLowWordFirst) {
    // The tables hold the same start state for every row. For example, SUB.L gives 0 - 0x11223344
    // = 0xEEDDCCBC, so the tables expect 0xCCBC at 0xC00006 first and then 0xEEDD at 0xC00004.
    // SUBX.L uses X clear, so 0 - 0x01020304 = 0xFEFDFCFC.
    for (const predec_case& c : PREDEC_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        // poke writes straight into the test memory through test_byte_ptr, so these cells are set
        // no matter which store handlers are installed.
        poke32(0xC00004, 0);
        poke32(0xC0000C, 0x01020304);
        // The tables are indexed by address >> 12, so entry 0xC00 covers 0xC00000-0xC00FFF. SetUp
        // calls mem68k_init, which restores the tables before the next row.
        mem68k_store_byte_table[0xC00] = record_byte;
        mem68k_store_word_table[0xC00] = record_word;
        mem68k_store_long_table[0xC00] = record_long;
        stores.clear();
        code_at(TEST_CODE, {c.opcode});
        cpu68k_regs.d[0] = 0x11223344;
        cpu68k_regs.a[0] = 0xC00010;
        cpu68k_regs.a[1] = 0xC00008;
        cpu68k_step();
        EXPECT_EQ(cpu68k_regs.a[1], 0xC00004u);
        // ASSERT, so a single long store, or a third store, stops the row before stores[1] is
        // indexed.
        ASSERT_EQ(stores.size(), 2u);
        EXPECT_EQ(stores[0].address, 0xC00006u);
        EXPECT_EQ(stores[0].value, c.result & 0xFFFF);
        EXPECT_EQ(stores[0].bytes, 2);
        EXPECT_EQ(stores[1].address, 0xC00004u);
        EXPECT_EQ(stores[1].value, c.result >> 16);
        EXPECT_EQ(stores[1].bytes, 2);
    }
}

// Scc only writes its memory operand; a read could disturb a port. All flags are
// clear, A0 = 0xC00010 and D0 = 0.
TEST_F(Line5fTest, SccMemoryFormsDoNotRead) {
    // One Scc form with the single byte store it must make and no read.
    struct scc_case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t address, value;
    };
    const scc_case cases[] = {
        {"ST (A0)", {0x50D0}, 0xC00010, 0xFF},
        {"SF (A0)+", {0x51D8}, 0xC00010, 0x00},
        {"SEQ -(A0)", {0x57E0}, 0xC0000F, 0x00},
        {"SNE 4(A0)", {0x56E8, 0x0004}, 0xC00014, 0xFF},
        {"SGT 2(A0,D0.W)", {0x5EF0, 0x0002}, 0xC00012, 0xFF},
        {"SLE abs.L", {0x5FF9, 0x00C0, 0x0020}, 0xC00020, 0x00},
    };
    // Effective addresses with A0 = 0xC00010 and D0 = 0: -(A0) on a byte is 0xC0000F, 4(A0) is
    // 0xC00014, 2(A0,D0.W) is 0xC00012, and abs.L is 0xC00020.
    for (const scc_case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Every byte fetch from page 0xC00 now increments reads, so a read of the operand before
        // it is written would show up.
        mem68k_fetch_byte_table[0xC00] = counted_byte;
        mem68k_store_byte_table[0xC00] = record_byte;
        stores.clear();
        reads = 0;
        uint32_t a = TEST_CODE;
        for (uint16_t w : c.code) {
            poke16(a, w);
            a += 2;
        }
        cpu68k_regs.a[0] = 0xC00010;
        // Supervisor with all condition codes clear makes ST, SNE and SGT true (Z clear and N = V
        // = 0), so they store 0xFF. SF, SEQ and SLE are false, so they store 0x00.
        cpu68k_regs.sr = 0x2000;
        cpu68k_step();
        EXPECT_EQ(reads, 0);
        ASSERT_EQ(stores.size(), 1u);
        EXPECT_EQ(stores[0].address, c.address);
        EXPECT_EQ(stores[0].value, c.value);
        // `a` is the address just past the last word written, so this checks that every extension
        // word was consumed.
        EXPECT_EQ(cpu68k_regs.pc, a);
    }
}
