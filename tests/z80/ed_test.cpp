// ED: block instructions and their repeat, NEG and IM encodings, RETN and RETI, port
// input, and the codes without a meaning.
#include <gtest/gtest.h>

#include "z80_steps.h"

namespace {

// Each case runs one instruction from address 0 and checks registers, the listed bytes and the
// T-states. F bits are S 0x80, Z 0x40, H 0x10, P/V 0x04, N 0x02 and C 0x01. IN A,(C) loads 0, so F
// gets Z and P/V (even parity) and keeps the old C: 0x01 becomes 0x45, and 0xFE, whose C is clear,
// becomes 0x44. INI and OUTD set N and set Z only when B reaches 0.
TEST(Z80Ed, Instructions) {
    // Worked values for the later cases. NEG of 1 gives 0xFF with S, H, N and C (0x93). SBC HL,DE
    // gives 0x8000 - 1 = 0x7FFF with H, P/V and N (0x16). RRD with A 0x84 and (HL) 0x20 leaves A
    // 0x80 and (HL) 0x42. LDI clears H and N from 0xFF and keeps P/V because BC is still 1, giving
    // 0xED. LDD reaching BC 0 clears P/V. CPI's match gives Z, P/V for BC 4, N and the old C
    // (0x47).
    run_step_cases({
        {"IN A,(C) loads 0", {0xED, 0x78}, {.af = 0x5501, .bc = 0x1234}, {}, {.af = 0x0045, .pc = 2}, {}, 12},
        {"IN A,(C) with C clear", {0xED, 0x78}, {.af = 0x55FE}, {}, {.af = 0x0044}, {}, 12},
        {"IN (C) stores nothing", {0xED, 0x70}, {.af = 0x5580, .hl = 0x4000}, {{0x4000, 0xAA}}, {.af = 0x5544},
         {{0x4000, 0xAA}}, 12},
        {"INI with B = 1", {0xED, 0xA2}, {.af = 0x00FF, .bc = 0x0110, .hl = 0x4000}, {{0x4000, 0xAA}},
         {.af = 0x0042, .bc = 0x0010, .hl = 0x4001}, {{0x4000, 0x00}}, 16},
        {"INI with B = 5", {0xED, 0xA2}, {.af = 0x00FF, .bc = 0x0510, .hl = 0x4000}, {}, {.af = 0x0002, .bc = 0x0410},
         {}, 16},
        {"OUTD", {0xED, 0xAB}, {.af = 0x00FF, .bc = 0x0210, .hl = 0x4000}, {}, {.af = 0x0002, .bc = 0x0110, .hl = 0x3FFF},
         {}, 16},
        {"NEG of 0x80", {0xED, 0x44}, {.af = 0x8000}, {}, {.af = 0x8087}, {}, 8},
        {"NEG of 0", {0xED, 0x44}, {.af = 0x0000}, {}, {.af = 0x0042}, {}, 8},
        {"NEG of 1", {0xED, 0x44}, {.af = 0x0100}, {}, {.af = 0xFF93}, {}, 8},
        {"SBC HL,DE overflows", {0xED, 0x52}, {.af = 0x0000, .de = 0x0001, .hl = 0x8000}, {}, {.af = 0x0016, .hl = 0x7FFF},
         {}, 15},
        {"ADC HL,HL carries", {0xED, 0x6A}, {.af = 0x0001, .hl = 0x8000}, {}, {.af = 0x0005, .hl = 0x0001}, {}, 15},
        {"LD (nn),SP", {0xED, 0x73, 0x00, 0x50}, {.sp = 0x1234}, {}, {.pc = 4}, {{0x5000, 0x34}, {0x5001, 0x12}}, 20},
        {"LD BC,(nn)", {0xED, 0x4B, 0x00, 0x50}, {}, {{0x5000, 0x34}, {0x5001, 0x12}}, {.bc = 0x1234}, {}, 20},
        {"RRD", {0xED, 0x67}, {.af = 0x8401, .hl = 0x4000}, {{0x4000, 0x20}}, {.af = 0x8081}, {{0x4000, 0x42}}, 18},
        {"RLD", {0xED, 0x6F}, {.af = 0x7A00, .hl = 0x4000}, {{0x4000, 0x31}}, {.af = 0x7300}, {{0x4000, 0x1A}}, 18},
        {"LDI", {0xED, 0xA0}, {.af = 0x00FF, .bc = 0x0002, .de = 0x5000, .hl = 0x4000}, {{0x4000, 0x99}},
         {.af = 0x00ED, .bc = 0x0001, .de = 0x5001, .hl = 0x4001}, {{0x5000, 0x99}}, 16},
        {"LDD to BC = 0", {0xED, 0xA8}, {.af = 0x0016, .bc = 0x0001, .de = 0x5000, .hl = 0x4000}, {{0x4000, 0x99}},
         {.af = 0x0000, .bc = 0x0000, .de = 0x4FFF, .hl = 0x3FFF}, {{0x5000, 0x99}}, 16},
        {"CPI finds a match", {0xED, 0xA1}, {.af = 0x4201, .bc = 0x0005, .hl = 0x4000}, {{0x4000, 0x42}},
         {.af = 0x4247, .bc = 0x0004, .hl = 0x4001}, {}, 16},
    });
}

TEST(Z80Ed, CodesWithoutMeaningTakeEightAndChangeNothing) {
    for (int op = 0; op < 256; op++) {
        // The documented set is 0x40 to 0x7F without 0x77 and 0x7F, plus the sixteen block codes.
        // The mask 0xE4 keeps bits 7, 6, 5 and 2, so only 0xA0-0xA3, 0xA8-0xAB, 0xB0-0xB3 and
        // 0xB8-0xBB compare equal to 0xA0.
        bool meaningful = (op >= 0x40 && op <= 0x7F && op != 0x77 && op != 0x7F) || (op & 0xE4) == 0xA0;
        if (meaningful) continue;
        SCOPED_TRACE(testing::Message() << "ED " << std::hex << op);
        start_flat({0xED, uint8_t(op)});
        z80_context_t before = z80_context;
        EXPECT_EQ(z80_execute(0), 8);
        const z80_context_t& c = z80_context;
        EXPECT_EQ(c.pc, 2);
        // R starts at 0 after start_flat and rises once for each fetched byte, ED and the code.
        EXPECT_EQ(c.r, 2);
        EXPECT_EQ(c.af, before.af);
        EXPECT_EQ(c.bc, before.bc);
        EXPECT_EQ(c.de, before.de);
        EXPECT_EQ(c.hl, before.hl);
        EXPECT_EQ(c.sp, before.sp);
        EXPECT_EQ(c.im, before.im);
        EXPECT_EQ(c.i, before.i);
    }
}

// The eight codes 0x44 + 8k all act as NEG. 0x80 is chosen because negating it overflows: A stays
// 0x80 and F gets S, P/V, N and C (0x87).
TEST(Z80Ed, EveryNegEncodingNegates) {
    for (uint8_t op : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) {
        SCOPED_TRACE(int(op));
        start_flat({0xED, op});
        z80_context.af = 0x8000;
        EXPECT_EQ(z80_execute(0), 8);
        EXPECT_EQ(z80_context.af, 0x8087);
    }
}

// Bits 4 and 3 of the code pick the mode and bit 5 is ignored: 00 and 01 give 0, 10 gives 1 and 11
// gives 2.
TEST(Z80Ed, ImEncodings) {
    const struct {
        uint8_t op;
        uint8_t im;
    } cases[] = {{0x46, 0}, {0x4E, 0}, {0x56, 1}, {0x5E, 2}, {0x66, 0}, {0x6E, 0}, {0x76, 1}, {0x7E, 2}};
    for (const auto& ic : cases) {
        SCOPED_TRACE(int(ic.op));
        start_flat({0xED, ic.op});
        // Start from the following mode, (im + 1) % 3, e.g. 0 when 2 is expected, so an encoding
        // that left IM alone fails.
        z80_context.im = uint8_t((ic.im + 1) % 3);
        EXPECT_EQ(z80_execute(0), 8);
        EXPECT_EQ(z80_context.im, ic.im);
    }
}

TEST(Z80Ed, RetnRestoresIff1AndRetiDoesNot) {
    struct ret_case {
        uint8_t op;
        uint8_t iff1, iff2;
        uint8_t iff1_after;
    };
    // Codes with bit 3 clear act as RETN, copying IFF2 into IFF1; the 1,0 case shows RETN can also
    // clear IFF1. Codes with bit 3 set act as RETI and leave IFF1 as it was. IFF2 is unchanged in
    // every case.
    const ret_case cases[] = {
        {0x45, 0, 1, 1}, {0x55, 0, 1, 1}, {0x65, 0, 1, 1}, {0x75, 0, 1, 1}, {0x45, 1, 0, 0}, {0x45, 1, 1, 1},
        {0x4D, 0, 1, 0}, {0x5D, 0, 1, 0}, {0x6D, 0, 1, 0}, {0x7D, 0, 1, 0}, {0x4D, 1, 0, 1},
    };
    for (const ret_case& rc : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(rc.op) << " iff " << int(rc.iff1) << int(rc.iff2));
        start_flat({0xED, rc.op});
        // Return address 0x1234 stored low byte first at SP.
        flat_ram[0x8000] = 0x34;
        flat_ram[0x8001] = 0x12;
        z80_context.sp = 0x8000;
        z80_context.iff1 = rc.iff1;
        z80_context.iff2 = rc.iff2;
        // Both kinds cost 14 T-states and pop two bytes.
        EXPECT_EQ(z80_execute(0), 14);
        EXPECT_EQ(z80_context.pc, 0x1234);
        EXPECT_EQ(z80_context.sp, 0x8002);
        EXPECT_EQ(z80_context.iff1, rc.iff1_after);
        EXPECT_EQ(z80_context.iff2, rc.iff2);
    }
}

TEST(Z80Ed, RetnTakesAnInterruptWaitingOnTheLine) {
    start_flat({0xED, 0x45});
    flat_ram[0x8000] = 0x34;
    flat_ram[0x8001] = 0x12;
    z80_context.sp = 0x8000;
    z80_context.im = 1;
    z80_context.iff2 = 1;
    z80_set_irq_line(0, 1);  // IFF1 clear: the line waits
    // RETN copies IFF2 into IFF1, so the waiting IM 1 line is accepted in the same run: 14 for
    // RETN plus 13 for the acceptance.
    EXPECT_EQ(z80_execute(0), 14 + 13);
    EXPECT_EQ(z80_context.pc, 0x0038);
    // The acceptance pushes 0x1234 back where RETN popped it, so SP returns to 0x8000 and the two
    // stack bytes read as before.
    EXPECT_EQ(z80_context.sp, 0x8000);
    EXPECT_EQ(flat_ram[0x8000], 0x34);
    EXPECT_EQ(flat_ram[0x8001], 0x12);
    // Acceptance clears IFF1 again.
    EXPECT_EQ(z80_context.iff1, 0);
}

TEST(Z80Ed, LdirWithEnoughBudgetCompletesInOneRun) {
    start_flat({0xED, 0xB0, 0x76});  // then HALT
    z80_context.bc = 3;
    z80_context.hl = 0x4000;
    z80_context.de = 0x5000;
    // F starts at 0xFF so that P/V being cleared at BC 0 is visible.
    z80_context.af = 0x00FF;
    flat_ram[0x4000] = 1;
    flat_ram[0x4001] = 2;
    flat_ram[0x4002] = 3;
    // 21 + 21 + 16 for the transfer, leaving 6: the HALT's 4 and one burned step.
    EXPECT_EQ(z80_execute(64), 58 + 4 + 4);
    // PC stays on the HALT at address 2.
    EXPECT_EQ(z80_context.pc, 2);
    EXPECT_EQ(z80_context.bc, 0);
    EXPECT_EQ(z80_context.af & Z80_FLAG_PV, 0);
    // Three LDIR passes fetch ED and B0 (6), the HALT one more and the burned step one more.
    EXPECT_EQ(z80_context.r, 6 + 1 + 1);
    EXPECT_EQ(flat_ram[0x5000], 1);
    EXPECT_EQ(flat_ram[0x5001], 2);
    EXPECT_EQ(flat_ram[0x5002], 3);
}

TEST(Z80Ed, LdirShortOfBudgetStopsOnThePrefix) {
    start_flat({0xED, 0xB0});
    z80_context.bc = 3;
    z80_context.hl = 0x4000;
    z80_context.de = 0x5000;
    flat_ram[0x4002] = 0x33;
    // The run reports 63 T-states against a budget of 59 yet stops with BC at 1 and PC back on the
    // ED prefix, so the third byte is still uncopied.
    EXPECT_EQ(z80_execute(59), 63);
    EXPECT_EQ(z80_context.pc, 0);
    EXPECT_EQ(z80_context.bc, 1);
    EXPECT_EQ(z80_context.r, 6);
    EXPECT_EQ(flat_ram[0x5002], 0);
    // The next run starts the instruction again and copies the last byte for 16.
    EXPECT_EQ(z80_execute(0), 16);
    EXPECT_EQ(z80_context.pc, 2);
    EXPECT_EQ(z80_context.bc, 0);
    EXPECT_EQ(flat_ram[0x5002], 0x33);
}

TEST(Z80Ed, LdirFromBcZeroMoves64Kilobytes) {
    start_flat({0xED, 0xB0, 0x76});  // then HALT, which ends the test
    z80_context.bc = 0;
    z80_context.hl = 0x4000;
    // Source and destination are the same, so 65536 copies change nothing and HL and DE wrap once
    // round to 0x4000.
    z80_context.de = 0x4000;
    int64_t used = 0;
    int runs = 0;
    // Runs of 10000 T-states each until the HALT after the LDIR, bounded at 1000 runs if it never
    // arrives.
    while (!z80_context.halt && runs < 1000) {
        used += z80_execute(10000);
        runs++;
    }
    EXPECT_EQ(z80_context.pc, 2);
    EXPECT_EQ(z80_context.bc, 0);
    EXPECT_EQ(z80_context.hl, 0x4000);
    EXPECT_EQ(z80_context.de, 0x4000);
    // 65535 repeated passes at 21 plus the last at 16 is 1376251 T-states.
    EXPECT_GE(used, 65535 * 21 + 16);
    // With 10000 per run, needing more than a hundred runs shows the transfer resumed across many
    // runs.
    EXPECT_GT(runs, 100);
}

TEST(Z80Ed, CpirStopsOnAMatch) {
    start_flat({0xED, 0xB1, 0x76});
    z80_context.af = 0x4200;
    z80_context.bc = 5;
    z80_context.hl = 0x4000;
    // 0x10 misses and 0x42 matches A, so CPIR stops after two compares with HL past the match and
    // BC at 3.
    flat_ram[0x4000] = 0x10;
    flat_ram[0x4001] = 0x42;
    z80_execute(50);
    EXPECT_EQ(z80_context.pc, 2);
    EXPECT_EQ(z80_context.hl, 0x4002);
    EXPECT_EQ(z80_context.bc, 3);
    // Z for the match, P/V because BC is not 0 and N for a compare; C stays clear because F
    // started at 0.
    EXPECT_EQ(z80_context.af & 0xFF, Z80_FLAG_Z | Z80_FLAG_PV | Z80_FLAG_N);
}

TEST(Z80Ed, BlockOutputRepeatsUntilBIsZero) {
    start_flat({0xED, 0xBB, 0x76});  // OTDR
    // B counts four bytes read from 0x4003 down to 0x4000; C, 0x10, is left as it is.
    z80_context.bc = 0x0410;
    z80_context.hl = 0x4003;
    // Three repeated steps and the last, then the HALT and five burned steps.
    EXPECT_EQ(z80_execute(100), 21 * 3 + 16 + 4 + 4 * 5);
    EXPECT_EQ(z80_context.bc, 0x0010);
    EXPECT_EQ(z80_context.hl, 0x3FFF);
    // Z because B reached 0, and N.
    EXPECT_EQ(z80_context.af & 0xFF, 0x42);
}

TEST(Z80Ed, LdAIAndLdARCopyIff2IntoPv) {
    start_flat({0xED, 0x57});
    z80_context.i = 0x80;
    z80_context.iff2 = 1;
    z80_context.af = 0x0001;
    EXPECT_EQ(z80_execute(0), 9);
    // A gets I, 0x80. F takes S from it, P/V from IFF2 and the old C, giving 0x85.
    EXPECT_EQ(z80_context.af, 0x8085);
    // R counts on through both fetches; bit 7 comes from the last LD R,A, not from R.
    const struct {
        uint8_t r, r7;
        uint16_t af;
    } cases[] = {{0x7D, 0x80, 0xFF80}, {0xFD, 0x00, 0x7F00}};
    // R 0x7D plus the two fetches is 0x7F, and its low seven bits join r7's 0x80 to give A 0xFF
    // with S. From 0xFD the same fetches end at 0xFF, but r7 0 makes A 0x7F with F 0.
    for (const auto& rc : cases) {
        start_flat({0xED, 0x5F});
        z80_context.r = rc.r;
        z80_context.r7 = rc.r7;
        EXPECT_EQ(z80_execute(0), 9);
        EXPECT_EQ(z80_context.af, rc.af);
    }
}

}  // namespace
