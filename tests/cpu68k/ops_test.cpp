/*
 * Single-instruction checks of the 68000 core. HandlerFamilies runs a table of cases: each writes
 * its opcode words at TEST_CODE, loads SR and the listed registers, and takes one cpu68k_step in
 * the flags or plain variant. It then compares SR, PC and all sixteen registers, and any register
 * a case does not list as output must keep its value. The remaining tests check work-RAM byte
 * order and CMPM's A7 step. They also install recording store handlers on a page to see how longs
 * are split and where BSR pushes go, through a mirror or through a handler page.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cpu68k_fixture.h"

namespace {

// Register indices of the cases: 0-7 D0-D7, 8-15 A0-A7.
constexpr int D0 = 0, D1 = 1, D3 = 3, A0 = 8, A1 = 9, A6 = 14, A7 = 15;
// Short names for the SR condition bits. The cases add them to 0x2000, which sets only the
// supervisor bit and leaves the interrupt mask at 0.
constexpr uint32_t C = CPU68K_SR_C, V = CPU68K_SR_V, Z = CPU68K_SR_Z, N = CPU68K_SR_N, X = CPU68K_SR_X;

// One table case. `in` is applied before the step, and `out` lists only the registers meant to
// change, by the index scheme above. `sr_out` is the whole SR and `pc_out` the absolute PC after
// the step.
struct op_case {
    const char* name;
    std::vector<uint16_t> code;  // at TEST_CODE
    uint32_t sr;
    std::vector<std::pair<int, uint32_t>> in;
    bool flags;  // run the flags variant
    std::vector<std::pair<int, uint32_t>> out;
    uint32_t sr_out;
    uint32_t pc_out;
};

// Expected PCs are absolute, so one-word instructions end at 0x1002. Branch targets count from the
// opcode address plus 2: BNE.B with displacement 0x10 goes to 0x1002 + 0x10 = 0x1012, and DBF with
// extension 0x0010 goes to the same place. DBF works only on the low word of D3, so 0x0000 becomes
// 0xFFFF and falls through to 0x1004. A byte access through A7 moves it by 2, so (A7)+ then -(A7)
// leaves it at 0xFF7000. CMPI.B #0x80 on 0x7F gives 0xFF with N, V and C.
const op_case OP_CASES[] = {
    {"MOVE.B D1,D0", {0x1001}, 0x2000 | X | C, {{D0, 0x11223344}, {D1, 0xAB}}, true,
     {{D0, 0x112233AB}}, 0x2000 | X | N, 0x1002},
    {"MOVE.B D1,D0 plain variant leaves SR", {0x1001}, 0x2000 | Z | C, {{D0, 0x11223344}, {D1, 0xAB}}, false,
     {{D0, 0x112233AB}}, 0x2000 | Z | C, 0x1002},
    {"MOVE.W #0,D0", {0x303C, 0x0000}, 0x2000 | X | N | V | C, {{D0, 0xFFFFFFFF}}, true, {{D0, 0xFFFF0000}},
     0x2000 | X | Z, 0x1004},
    {"MOVE.B A0,D0 moves the low byte", {0x1008}, 0x2000, {{A0, 0x12345600}, {D0, 0xFFFFFFFF}}, true,
     {{D0, 0xFFFFFF00}}, 0x2000 | Z, 0x1002},
    {"MOVEA.W #0x8000,A0", {0x307C, 0x8000}, 0x2000 | C, {}, true, {{A0, 0xFFFF8000}}, 0x2000 | C, 0x1004},
    {"MOVEA.L D1,A1", {0x2241}, 0x2000, {{D1, 0x80000000}}, true, {{A1, 0x80000000}}, 0x2000, 0x1002},
    {"MOVE.B D0,(A7)+ steps by 2", {0x1EC0}, 0x2000, {{A7, 0xFF7000}}, true, {{A7, 0xFF7002}}, 0x2000 | Z, 0x1002},
    {"MOVE.B D0,(A6)+ steps by 1", {0x1CC0}, 0x2000, {{A6, 0xFF7000}}, true, {{A6, 0xFF7001}}, 0x2000 | Z, 0x1002},
    {"MOVE.B (A7)+,-(A7)", {0x1F1F}, 0x2000, {{A7, 0xFF7000}}, true, {{A7, 0xFF7000}}, 0x2000 | Z, 0x1002},
    {"MOVE.W (A0)+,(A0)+", {0x30D8}, 0x2000, {{A0, 0xFF7000}}, true, {{A0, 0xFF7004}}, 0x2000 | Z, 0x1002},
    {"MOVEQ #-1,D0", {0x70FF}, 0x2000 | X | Z | V | C, {}, true, {{D0, 0xFFFFFFFF}}, 0x2000 | X | N, 0x1002},
    {"MOVEQ #0,D1", {0x7200}, 0x2000, {{D1, 5}}, true, {{D1, 0}}, 0x2000 | Z, 0x1002},
    {"TST.L D0 negative", {0x4A80}, 0x2000 | X | V | C, {{D0, 0x80000000}}, true, {}, 0x2000 | X | N, 0x1002},
    {"CMP.L #0,D0 with D0 = 0", {0xB0BC, 0, 0}, 0x2000 | X | N | V | C, {}, true, {}, 0x2000 | X | Z, 0x1006},
    {"CMP.B D1,D0 borrow", {0xB001}, 0x2000, {{D0, 0x00}, {D1, 0x01}}, true, {}, 0x2000 | N | C, 0x1002},
    {"CMPA.W #0xFFFF,A0 sign-extends", {0xB0FC, 0xFFFF}, 0x2000, {{A0, 0xFFFFFFFF}}, true, {}, 0x2000 | Z, 0x1004},
    {"CMPI.B #0x80,D0 overflow", {0x0C00, 0x0080}, 0x2000, {{D0, 0x7F}}, true, {}, 0x2000 | N | V | C, 0x1004},
    {"ADDQ.B #1,D0", {0x5200}, 0x2000, {{D0, 0x12345A7F}}, true, {{D0, 0x12345A80}}, 0x2000 | N | V, 0x1002},
    {"SUBQ.W #1,D0", {0x5340}, 0x2000, {{D0, 0xAAAA0000}}, true, {{D0, 0xAAAAFFFF}}, 0x2000 | X | N | C, 0x1002},
    {"ADDQ.L #8,D0 (field 0)", {0x5080}, 0x2000, {{D0, 0xFFFFFFF8}}, true, {{D0, 0}}, 0x2000 | X | Z | C, 0x1002},
    {"ADDQ.W #1,A0 uses all 32 bits", {0x5248}, 0x2000 | N, {{A0, 0xFFFF}}, true, {{A0, 0x10000}}, 0x2000 | N,
     0x1002},
    {"SUBQ.W #2,A1", {0x5549}, 0x2000, {{A1, 0}}, true, {{A1, 0xFFFFFFFE}}, 0x2000, 0x1002},
    {"ADDQ plain variant leaves every flag", {0x5200}, 0x2000 | X | Z | C, {{D0, 0xFF}}, false, {{D0, 0}},
     0x2000 | X | Z | C, 0x1002},
    {"DBF D3 runs out", {0x51CB, 0x0010}, 0x2000, {{D3, 0x00050000}}, true, {{D3, 0x0005FFFF}}, 0x2000, 0x1004},
    {"DBF D3 branches", {0x51CB, 0x0010}, 0x2000, {{D3, 0x00050001}}, true, {{D3, 0x00050000}}, 0x2000, 0x1012},
    {"DBEQ with Z set falls through", {0x57CB, 0x0010}, 0x2000 | Z, {{D3, 7}}, true, {{D3, 7}}, 0x2000 | Z, 0x1004},
    {"DBEQ with Z clear counts", {0x57CB, 0x0010}, 0x2000, {{D3, 7}}, true, {{D3, 6}}, 0x2000, 0x1012},
    {"DBT never counts", {0x50CB, 0x0010}, 0x2000, {{D3, 7}}, true, {{D3, 7}}, 0x2000, 0x1004},
    {"BNE.B taken", {0x6610}, 0x2000, {}, true, {}, 0x2000, 0x1012},
    {"BNE.B not taken", {0x6610}, 0x2000 | Z, {}, true, {}, 0x2000 | Z, 0x1002},
    {"BNE.W not taken", {0x6600, 0x0100}, 0x2000 | Z, {}, true, {}, 0x2000 | Z, 0x1004},
    {"BGT taken", {0x6E10}, 0x2000 | N | V, {}, true, {}, 0x2000 | N | V, 0x1012},
    {"BLE taken", {0x6F10}, 0x2000 | N, {}, true, {}, 0x2000 | N, 0x1012},
    {"BRA.W backwards", {0x6000, 0xFFFE}, 0x2000, {}, true, {}, 0x2000, 0x1000},
    {"BSR.B pushes the next address", {0x6110}, 0x2000, {{A7, 0xFF7000}}, true, {{A7, 0xFF6FFC}}, 0x2000, 0x1012},
    {"JMP d16(A0)", {0x4EE8, 0x0010}, 0x2000, {{A0, 0x3000}}, true, {}, 0x2000, 0x3010},
    {"JSR (A7) jumps to A7 before the push", {0x4E97}, 0x2000, {{A7, 0xFF7000}}, true, {{A7, 0xFF6FFC}}, 0x2000,
     0xFF7000},
    {"NOP", {0x4E71}, 0x2000 | X, {}, true, {}, 0x2000 | X, 0x1002},
    {"MOVE A1,USP", {0x4E61}, 0x2000, {{A1, 0x1234}}, true, {}, 0x2000, 0x1002},
};

TEST_F(Cpu68kTest, HandlerFamilies) {
    for (const op_case& c : OP_CASES) {
        SCOPED_TRACE(c.name);
        // One TEST_F runs every case, so the fixture is reset by hand before each; otherwise
        // registers and memory from the previous case would carry over.
        SetUp();
        uint32_t a = TEST_CODE;
        for (uint16_t w : c.code) {
            poke16(a, w);
            a += 2;
        }
        cpu68k_regs.sr = c.sr;
        for (auto [r, v] : c.in) reg(r) = v;
        // The snapshot is taken after the inputs, so a register the case does not name is expected
        // to come out with the value the fixture and the inputs gave it.
        uint32_t before[16];
        for (int r = 0; r < 16; r++) before[r] = reg(r);
        // If the step returns a negative value, the ASSERT aborts the whole test and later cases
        // do not run.
        ASSERT_GE(cpu68k_step(c.flags), 0);
        EXPECT_EQ(sr(), c.sr_out);
        EXPECT_EQ(cpu68k_regs.pc, c.pc_out);
        for (int r = 0; r < 16; r++) {
            uint32_t want = before[r];
            // If a register appears more than once in `out`, the last entry wins.
            for (auto [o, v] : c.out)
                if (o == r) want = v;
            EXPECT_EQ(reg(r), want) << (r < 8 ? "D" : "A") << r % 8;
        }
    }
}

TEST_F(Cpu68kTest, MoveLongIntoWorkRam) {
    cpu68k_regs.d[0] = 0x11223344;
    cpu68k_regs.a[1] = 0xFFFF00;
    code_at(TEST_CODE, {0x2280});  // MOVE.L D0,(A1)
    cpu68k_step();
    // Work RAM keeps 68000 byte order: A1 = 0xFFFF00 lands at offset 0xFF00, and the most
    // significant byte 0x11 comes first.
    EXPECT_EQ(cpu68k_ram[0xFF00], 0x11);
    EXPECT_EQ(cpu68k_ram[0xFF01], 0x22);
    EXPECT_EQ(cpu68k_ram[0xFF02], 0x33);
    EXPECT_EQ(cpu68k_ram[0xFF03], 0x44);
}

struct store_record {
    uint32_t address;
    uint32_t value;
    int size;
};
// Shared by the two recorders below. It outlives every test, so each test that installs them
// clears it first.
std::vector<store_record> stores;
void record_word(uint32_t a, uint16_t v) { stores.push_back({a, v, 2}); }
void record_long(uint32_t a, uint32_t v) { stores.push_back({a, v, 4}); }

// A long to -(An) goes as two words, low word first; other long writes as one.
TEST_F(Cpu68kTest, LongWritesToPredecrementAreTwoWords) {
    // Page 0xC00 covers 0xC00000-0xC00FFF (address >> 12), which is where A1 points.
    mem68k_store_word_table[0xC00] = record_word;
    mem68k_store_long_table[0xC00] = record_long;
    stores.clear();
    cpu68k_regs.d[0] = 0x11223344;
    cpu68k_regs.a[1] = 0xC00008;
    // With A1 = 0xC00008, the first MOVE drops A1 to 0xC00004 and stores the low word 0x3344 at
    // 0xC00006, then 0x1122 at 0xC00004. The second MOVE stores the whole long at 0xC00004 through
    // the long handler.
    code_at(TEST_CODE, {0x2300, 0x2280});  // MOVE.L D0,-(A1); MOVE.L D0,(A1)
    cpu68k_step();
    EXPECT_EQ(cpu68k_regs.a[1], 0xC00004u);
    cpu68k_step();
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores[0].address, 0xC00006u);
    EXPECT_EQ(stores[0].value, 0x3344u);
    EXPECT_EQ(stores[0].size, 2);
    EXPECT_EQ(stores[1].address, 0xC00004u);
    EXPECT_EQ(stores[1].value, 0x1122u);
    EXPECT_EQ(stores[2].address, 0xC00004u);
    EXPECT_EQ(stores[2].value, 0x11223344u);
    EXPECT_EQ(stores[2].size, 4);
}

TEST_F(Cpu68kTest, BsrPushesIntoWorkRamOrThroughThePage) {
    code_at(TEST_CODE, {0x6100, 0x0010});  // BSR.W
    cpu68k_regs.a[7] = 0x00FF0000;
    cpu68k_step();
    // BSR.W is two words, so the pushed return address is 0x1004 and the target is 0x1002 + 0x10 =
    // 0x1012. The push at 0xFEFFFC is read back through 0xFFFFFC, so both addresses must reach the
    // same work RAM.
    EXPECT_EQ(cpu68k_regs.a[7], 0x00FEFFFCu);
    EXPECT_EQ(peek32(0xFFFFFC), 0x1004u);
    EXPECT_EQ(cpu68k_regs.pc, 0x1012u);

    // Second run of the same BSR.W, with the stack on page 0x400: the push at 0x400000 must reach
    // that page's long handler as exactly one store.
    mem68k_store_long_table[0x400] = record_long;
    stores.clear();
    cpu68k_regs.pc = TEST_CODE;
    cpu68k_regs.a[7] = 0x00400004;
    cpu68k_step();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].address, 0x400000u);
    EXPECT_EQ(stores[0].value, 0x1004u);
}

TEST_F(Cpu68kTest, CmpmOnA7StepsByTwo) {
    cpu68k_regs.a[7] = 0xFF7000;
    poke8(0xFF7000, 0x05);  // source
    poke8(0xFF7002, 0x05);  // destination
    // Both operands use A7, which moves by 2 even for byte size. The source is read at 0xFF7000
    // and the destination at 0xFF7002, and A7 ends at 0xFF7004; 5 - 5 sets Z.
    code_at(TEST_CODE, {0xBF0F});  // CMPM.B (A7)+,(A7)+
    cpu68k_step();
    EXPECT_EQ(cpu68k_regs.a[7], 0xFF7004u);
    EXPECT_EQ(sr() & CPU68K_SR_Z, CPU68K_SR_Z);
    // Destination 4 minus source 5 gives 0xFF, a negative result with a borrow, so N and C are
    // set.
    poke8(0xFF7002, 0x04);
    cpu68k_regs.pc = TEST_CODE;
    cpu68k_regs.a[7] = 0xFF7000;
    cpu68k_step();
    EXPECT_EQ(sr() & (N | C), N | C);  // 4 - 5
}

}  // namespace
