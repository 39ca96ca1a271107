/*
 * Tests how the 68000 core takes exceptions: autovectored interrupts, pending interrupt levels,
 * STOP, instruction traps, privilege violations and RTE. The fixture points each vector at a
 * handler holding a branch to itself, so after an exception pc shows which vector was used and the
 * frame can be read at A7. Requests go through cpu68k_interrupt. It either builds the frame at
 * once or records the level in cpu68k_regs.pending, and cpu68k_execute takes a pending level only
 * when a run starts. Table-driven tests call SetUp again for each case, because TEST_F runs the
 * body only once.
 */
#include <gtest/gtest.h>

#include "cpu68k_fixture.h"

namespace {

constexpr uint32_t LEVEL4_HANDLER = 0x4000;
constexpr uint32_t LEVEL6_HANDLER = 0x5000;
constexpr uint32_t LEVEL7_HANDLER = 0x7000;
constexpr uint32_t PRIV_HANDLER = 0x3000;
constexpr uint32_t TRAP3_HANDLER = 0x8C00;
constexpr uint32_t LINEA_HANDLER = 0x2800;

class ExceptTest : public Cpu68kTest {
protected:
    void SetUp() override {
        Cpu68kTest::SetUp();
        // Vector slots follow the 68000 numbering. 0x70, 0x78 and 0x7C are the level 4, 6 and 7
        // autovectors, 8 is privilege violation, 35 is TRAP #3 and 10 is line A.
        poke32(0x70, LEVEL4_HANDLER);
        poke32(0x78, LEVEL6_HANDLER);
        poke32(0x7C, LEVEL7_HANDLER);
        poke32(8 * 4, PRIV_HANDLER);
        poke32(35 * 4, TRAP3_HANDLER);
        poke32(10 * 4, LINEA_HANDLER);
        for (uint32_t h : {LEVEL4_HANDLER, LEVEL6_HANDLER, LEVEL7_HANDLER, PRIV_HANDLER, TRAP3_HANDLER, LINEA_HANDLER})
            code_at(h, {0x60FE});  // BRA.B *: handlers stay where they start
        // A refused interrupt leaves pc here, and a run that starts here just spins in place.
        code_at(TEST_CODE, {0x60FE});
    }

    // The 68000 short frame holds the SR word at A7 and the PC long at A7+2, six bytes in all,
    // hence TEST_STACK - 6 below.
    uint32_t stacked_sr() const { return peek16(cpu68k_regs.a[7]); }
    uint32_t stacked_pc() const { return peek32(cpu68k_regs.a[7] + 2); }
};

struct interrupt_case {
    const char* name;
    uint32_t sr;
    int level;
    bool taken;
    uint32_t sr_after;
    uint32_t pc_after;
};

// A level is taken when it is above the mask or is 7, and the mask is then raised to that level.
// Example: SR 0xA01F at level 6 clears T (0x8000), keeps S and the flags 0x1F and sets mask 6,
// giving 0x261F.
const interrupt_case INTERRUPT_CASES[] = {
    {"V with mask 0", 0x2000, 6, true, 0x2600, LEVEL6_HANDLER},
    {"V with mask 7", 0x2700, 6, false, 0x2700, TEST_CODE},
    {"H with mask 3", 0x2300, 4, true, 0x2400, LEVEL4_HANDLER},
    {"H with mask 4", 0x2400, 4, false, 0x2400, TEST_CODE},
    {"level 7 passes mask 7", 0x2700, 7, true, 0x2700, LEVEL7_HANDLER},
    {"trace bit cleared, flags kept", 0xA01F, 6, true, 0x261F, LEVEL6_HANDLER},
};

TEST_F(ExceptTest, AutovectoredInterrupts) {
    for (const interrupt_case& c : INTERRUPT_CASES) {
        SCOPED_TRACE(c.name);
        // Resets memory and registers so that each case starts fresh.
        SetUp();
        cpu68k_regs.sr = c.sr;
        cpu68k_interrupt(c.level);
        EXPECT_EQ(sr(), c.sr_after);
        EXPECT_EQ(cpu68k_regs.pc, c.pc_after);
        if (c.taken) {
            EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK - 6);
            EXPECT_EQ(stacked_sr(), c.sr);
            EXPECT_EQ(stacked_pc(), TEST_CODE);
            EXPECT_EQ(cpu68k_regs.pending, 0);
        } else {
            EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK);
            // A refused level is kept in pending and no frame is pushed.
            EXPECT_EQ(cpu68k_regs.pending, c.level);
        }
    }
}

// The stacked SR is the one from before S was set, so RTE returns to user mode.
TEST_F(ExceptTest, InterruptFromUserModeSwitchesStacks) {
    // User mode with Z set. Taking the interrupt sets S, so A7 and sp trade places: the supervisor
    // stack becomes active and the user stack is parked in sp. The expected SR 0x2604 is S plus
    // mask 6 plus Z.
    cpu68k_regs.sr = 0x0004;
    cpu68k_regs.sp = TEST_STACK;           // supervisor stack, inactive
    cpu68k_regs.a[7] = 0x00FE0000;         // user stack
    cpu68k_interrupt(6);
    EXPECT_EQ(sr(), 0x2604u);
    EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK - 6);
    EXPECT_EQ(cpu68k_regs.sp, 0x00FE0000u);
    EXPECT_EQ(stacked_sr(), 0x0004u);
    EXPECT_EQ(stacked_pc(), TEST_CODE);

    // Replaces the handler's branch so that one step returns through the frame and swaps the
    // stacks back.
    code_at(LEVEL6_HANDLER, {0x4E73});  // RTE
    cpu68k_execute(1);
    EXPECT_EQ(sr(), 0x0004u);
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
    EXPECT_EQ(cpu68k_regs.a[7], 0x00FE0000u);
    EXPECT_EQ(cpu68k_regs.sp, TEST_STACK);
}

struct pending_case {
    const char* name;
    uint32_t sr;
    std::vector<int> levels;
    uint16_t pending;
    uint32_t pc;
};

// Pending holds one level and the higher one wins. Under mask 5, H is refused and stays pending,
// while V is taken.
const pending_case PENDING_CASES[] = {
    {"H pending, then V refused", 0x2700, {4, 6}, 6, TEST_CODE},
    {"V pending, then H refused keeps V", 0x2700, {6, 4}, 6, TEST_CODE},
    {"taking V leaves a waiting H pending", 0x2500, {4, 6}, 4, LEVEL6_HANDLER},
    {"taking the pending level clears it", 0x2500, {6}, 0, LEVEL6_HANDLER},
};

TEST_F(ExceptTest, PendingLevels) {
    for (const pending_case& c : PENDING_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        cpu68k_regs.sr = c.sr;
        for (int level : c.levels) cpu68k_interrupt(level);
        EXPECT_EQ(cpu68k_regs.pending, c.pending);
        EXPECT_EQ(cpu68k_regs.pc, c.pc);
    }
}

// The program lowers the mask in mid-run (RTE to SR 0x2300); the waiting V interrupt
// is taken when the next run starts.
TEST_F(ExceptTest, PendingLevelWaitsForTheNextRun) {
    cpu68k_regs.sr = 0x2700;
    cpu68k_interrupt(6);
    ASSERT_EQ(cpu68k_regs.pending, 6);
    // Hand-builds an RTE frame with SR 0x2300 and pc 0x1100 on the supervisor stack.
    cpu68k_regs.a[7] = TEST_STACK - 6;
    poke16(TEST_STACK - 6, 0x2300);
    poke32(TEST_STACK - 4, 0x1100);
    code_at(TEST_CODE, {0x4E73});           // RTE
    code_at(0x1100, {0x4E71, 0x60FE});      // NOP; BRA.B *
    // Even with the mask lowered to 3 partway through, the whole 200-clock run ends spinning on
    // the BRA at 0x1102 with V still pending.
    cpu68k_execute(200);
    EXPECT_EQ(cpu68k_regs.pc, 0x1102u);
    EXPECT_EQ(sr(), 0x2300u);
    EXPECT_EQ(cpu68k_regs.pending, 6);
    EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK);

    // The next run takes V before anything else, so 0x1102 is the stacked pc.
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.pc, LEVEL6_HANDLER);
    EXPECT_EQ(sr(), 0x2600u);
    EXPECT_EQ(stacked_sr(), 0x2300u);
    EXPECT_EQ(stacked_pc(), 0x1102u);
    EXPECT_EQ(cpu68k_regs.pending, 0);
}

TEST_F(ExceptTest, PendingLevelSevenUnderMaskSevenStaysPending) {
    cpu68k_regs.sr = 0x2700;
    // Sets pending directly instead of calling cpu68k_interrupt. The test expects a stored level 7
    // under mask 7 not to be taken when the run starts.
    cpu68k_regs.pending = 7;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.pending, 7);
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
}

TEST_F(ExceptTest, HeldRequestBecomesPending) {
    // While held, a request is only recorded. A lower level arriving later does not replace it.
    cpu68k_hold_irq = 1;
    cpu68k_interrupt(6);
    EXPECT_EQ(cpu68k_regs.pending, 6);
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
    EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK);
    cpu68k_interrupt(4);
    EXPECT_EQ(cpu68k_regs.pending, 6);

    // Once the hold is released, the next run takes the recorded level 6 from TEST_CODE.
    cpu68k_hold_irq = 0;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.pc, LEVEL6_HANDLER);
    EXPECT_EQ(stacked_pc(), TEST_CODE);
}

// A device that raises an interrupt while an instruction runs.
void store_raising_word(uint32_t, uint16_t) { cpu68k_interrupt(6); }

TEST_F(ExceptTest, RequestFromInsideARunWaitsForTheNextRun) {
    // Installs the raising device as the word-store handler for the page that holds 0x300000.
    mem68k_store_word_table[0x300] = store_raising_word;
    cpu68k_regs.a[0] = 0x300000;
    code_at(TEST_CODE, {0x3080, 0x7001, 0x60FE});  // MOVE.W D0,(A0); MOVEQ #1,D0; BRA.B *
    cpu68k_execute(1);
    // The store raised V mid-run, yet the MOVEQ after it still ran, and the run stopped on the BRA
    // at TEST_CODE + 4 with no frame pushed.
    EXPECT_EQ(cpu68k_regs.d[0], 1u);
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE + 4);
    EXPECT_EQ(cpu68k_regs.pending, 6);
    EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK);
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.pc, LEVEL6_HANDLER);
    EXPECT_EQ(stacked_pc(), TEST_CODE + 4);
}

TEST_F(ExceptTest, InterruptEndsStop) {
    code_at(TEST_CODE, {0x4E72, 0x2000});  // STOP #0x2000
    EXPECT_EQ(cpu68k_execute(100), 0);     // 25 passes of 4 clocks
    EXPECT_EQ(cpu68k_regs.stopped, 1);
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
    EXPECT_EQ(cpu68k_clocks, 100);
    // The interrupt ends the stopped state and builds the frame at once. The stacked pc is past
    // STOP's immediate word.
    cpu68k_interrupt(6);
    EXPECT_EQ(cpu68k_regs.stopped, 0);
    EXPECT_EQ(cpu68k_regs.pc, LEVEL6_HANDLER);
    EXPECT_EQ(stacked_pc(), TEST_CODE + 4);
}

struct stop_case {
    const char* name;
    uint32_t sr;
    uint16_t stopped;
    uint16_t imm;
    bool violation;
    uint32_t sr_after;
    uint16_t stopped_after;
};

// STOP loads its immediate into SR whole. An immediate without S, or a STOP in user mode, raises a
// privilege violation instead. An already stopped CPU leaves SR as it was, even though the
// immediate differs.
const stop_case STOP_CASES[] = {
    {"supervisor", 0x2700, 0, 0x2000, false, 0x2000, 1},
    {"keeps every bit given", 0x2000, 0, 0x271F, false, 0x271F, 1},
    {"would clear S", 0x2700, 0, 0x0700, true, 0x2700, 0},
    {"user mode", 0x0000, 0, 0x2000, true, 0x2000, 0},
    {"already stopped", 0x2300, 1, 0x2700, false, 0x2300, 1},
};

TEST_F(ExceptTest, Stop) {
    for (const stop_case& c : STOP_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        code_at(TEST_CODE, {0x4E72, c.imm});
        cpu68k_regs.sr = c.sr;
        // User-mode cases need the two stacks set up so that the violation frame lands at
        // TEST_STACK.
        if (!(c.sr & CPU68K_SR_S)) {
            cpu68k_regs.sp = TEST_STACK;
            cpu68k_regs.a[7] = 0x00FE0000;
        }
        cpu68k_regs.stopped = c.stopped;
        // Every case, including the violations and the already-stopped one, costs 4 clocks.
        EXPECT_EQ(cpu68k_step(), 4);
        EXPECT_EQ(cpu68k_regs.stopped, c.stopped_after);
        EXPECT_EQ(sr(), c.sr_after);
        if (c.violation) {
            EXPECT_EQ(cpu68k_regs.pc, PRIV_HANDLER);
            EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK - 6);
            EXPECT_EQ(stacked_pc(), TEST_CODE + 4);
            EXPECT_EQ(stacked_sr(), c.sr);
            EXPECT_EQ(cpu68k_block_left, 1);
        } else {
            EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
        }
    }
}

struct trap_case {
    const char* name;
    uint16_t opcode;
    uint32_t handler;
    uint32_t stacked;
};

// TRAP stacks the pc after the opcode (0x2002), while line A stacks the opcode's own address
// (0x2000). SR 0x2015 is already supervisor, so it comes out unchanged.
const trap_case TRAP_CASES[] = {
    {"TRAP #3", 0x4E43, TRAP3_HANDLER, 0x2002},
    {"line A", 0xA123, LINEA_HANDLER, 0x2000},
};

TEST_F(ExceptTest, InstructionTraps) {
    for (const trap_case& c : TRAP_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        code_at(0x2000, {c.opcode});
        cpu68k_regs.pc = 0x2000;
        cpu68k_regs.sr = 0x2015;
        EXPECT_GT(cpu68k_step(), 0);
        EXPECT_EQ(cpu68k_regs.pc, c.handler);
        EXPECT_EQ(stacked_pc(), c.stacked);
        EXPECT_EQ(stacked_sr(), 0x2015u);
        EXPECT_EQ(sr(), 0x2015u);
    }
}

// Stack writes follow the store rule: work RAM directly, anything else through the
// page's store handler.
TEST_F(ExceptTest, FrameOutsideWorkRam) {
    // With A7 at 0x10000, the frame occupies 0xFFFA-0xFFFF. The raw byte 0x20 at 0xFFFA shows that
    // the SR's high byte is stored first.
    cpu68k_regs.a[7] = 0x00010000;
    cpu68k_interrupt(6);
    EXPECT_EQ(cpu68k_regs.a[7], 0x0000FFFAu);
    EXPECT_EQ(cpu68k_test_memory()[0xFFFA], 0x20);
    EXPECT_EQ(peek16(0xFFFA), 0x2000u);
    EXPECT_EQ(peek32(0xFFFC), TEST_CODE);
}

TEST_F(ExceptTest, RteToUserModeSwitchesStacks) {
    // Popping SR 0x0011 (X and C, no S) drops to user mode. The user stack in sp becomes A7, and
    // the popped supervisor stack, now back at TEST_STACK, goes to sp.
    cpu68k_regs.sp = 0x00FE0000;
    cpu68k_regs.a[7] = TEST_STACK - 6;
    poke16(TEST_STACK - 6, 0x0011);
    poke32(TEST_STACK - 4, 0x1234);
    code_at(TEST_CODE, {0x4E73});
    cpu68k_step();
    EXPECT_EQ(sr(), 0x0011u);
    EXPECT_EQ(cpu68k_regs.pc, 0x1234u);
    EXPECT_EQ(cpu68k_regs.a[7], 0x00FE0000u);
    EXPECT_EQ(cpu68k_regs.sp, TEST_STACK);
}

TEST_F(ExceptTest, RteInUserModeIsAPrivilegeViolation) {
    // Taking the violation moves the user stack into sp and makes TEST_STACK active. The expected
    // frame holds the pc after the RTE word and the user SR 0.
    cpu68k_regs.sr = 0x0000;
    cpu68k_regs.sp = TEST_STACK;
    cpu68k_regs.a[7] = 0x00FE0000;
    code_at(TEST_CODE, {0x4E73});
    cpu68k_step();
    EXPECT_EQ(cpu68k_regs.pc, PRIV_HANDLER);
    EXPECT_EQ(stacked_pc(), TEST_CODE + 2);
    EXPECT_EQ(stacked_sr(), 0x0000u);
    EXPECT_EQ(sr(), 0x2000u);
    EXPECT_EQ(cpu68k_regs.sp, 0x00FE0000u);
}

// A violation in the middle of a block: the instructions after it do not run, and the
// stacked SR holds the flags of the instruction before it.
TEST_F(ExceptTest, ExceptionInMidBlockRunsNothingAfterIt) {
    // MOVEQ #-1 sets N, then MOVE A0,USP violates in user mode. D0 keeping -1 and D1 staying 0
    // show that nothing later in the block ran.
    cpu68k_regs.sr = 0x0000;
    cpu68k_regs.sp = TEST_STACK;
    cpu68k_regs.a[7] = 0x00FE0000;
    cpu68k_regs.a[0] = 0x1111;
    // MOVEQ #-1,D0; MOVE A0,USP; MOVEQ #2,D0; MOVEQ #3,D1; BRA.B *
    code_at(TEST_CODE, {0x70FF, 0x4E60, 0x7002, 0x7203, 0x60FE});
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(cpu68k_regs.d[1], 0u);
    EXPECT_EQ(cpu68k_regs.pc, PRIV_HANDLER);
    EXPECT_EQ(stacked_pc(), TEST_CODE + 4);
    EXPECT_EQ(stacked_sr(), 0x0008u);  // N from the MOVEQ
    EXPECT_EQ(cpu68k_regs.sp, 0x00FE0000u);
    // The block is charged whole.
    EXPECT_EQ(cpu68k_clocks, 8 + 4 + 8 + 8 + 10);
}

TEST_F(ExceptTest, ResetDropsPendingAndHold) {
    // Leaves level 6 pending under mask 7 and sets the hold, so that the reset has both to clear.
    cpu68k_regs.sr = 0x2700;
    cpu68k_interrupt(6);
    cpu68k_hold_irq = 1;
    cpu68k_reset();
    EXPECT_EQ(cpu68k_regs.pending, 0);
    EXPECT_EQ(cpu68k_hold_irq, 0);
    cpu68k_execute(1);
    // With nothing pending after the reset, the run stays on the spin at TEST_CODE.
    EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
}

}  // namespace
