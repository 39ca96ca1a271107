// The run loop: budgets and overshoot, owed cycles, HALT, interrupt acceptance in the
// three modes, EI, R counting and the busy-loop speed-ups.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "z80/cpuz80.h"
#include "z80_steps.h"

namespace {

// Vector test_callback hands back when the mode cases' interrupt is accepted.
int callback_vector;
int callback_calls;
int test_callback(int line) {
    EXPECT_EQ(line, 0);
    callback_calls++;
    return callback_vector;
}

// Little-endian word at sp, with the second byte's address wrapping at 0xFFFF.
uint16_t stacked_word(uint16_t sp) {
    return uint16_t(flat_ram[sp] | flat_ram[uint16_t(sp + 1)] << 8);
}

// Every field is set to a non-reset value first, so each check shows z80_reset itself wrote it.
TEST(Z80Run, ResetLeavesTheDocumentedState) {
    start_flat({});
    z80_context_t& c = z80_context;
    c.pc = 0x1234;
    c.sp = 0x4321;
    c.bc = 0x1111;
    c.iff1 = c.iff2 = c.halt = 1;
    c.im = 2;
    c.i = 0x55;
    c.r = 0x66;
    c.owed = 13;
    z80_set_irq_callback(test_callback);
    z80_reset();
    EXPECT_EQ(c.pc, 0);
    EXPECT_EQ(c.sp, 0);
    EXPECT_EQ(c.af, 0x0040);
    EXPECT_EQ(c.bc, 0);
    EXPECT_EQ(c.ix, 0xFFFF);
    EXPECT_EQ(c.iy, 0xFFFF);
    EXPECT_EQ(c.iff1 | c.iff2 | c.halt | c.im | c.i | c.r, 0);
    EXPECT_EQ(c.owed, 0);
    EXPECT_EQ(c.irq_callback, nullptr);
}

TEST(Z80Run, ZeroCyclesRunExactlyOneInstruction) {
    start_flat({0x00, 0x00});
    // A zero budget still runs one NOP: 4 T-states and one fetch counted in R.
    EXPECT_EQ(z80_execute(0), 4);
    EXPECT_EQ(z80_context.pc, 1);
    EXPECT_EQ(z80_context.r, 1);
}

TEST(Z80Run, OwedCyclesAreChargedAtTheStart) {
    start_flat({});
    z80_context.owed = 13;
    // Owed cycles come off the budget before anything runs and count in the reported total, 13
    // plus two NOPs; owed is then cleared.
    EXPECT_EQ(z80_execute(20), 21);  // two NOPs: 7 left, then 3, then -1
    EXPECT_EQ(z80_context.pc, 2);
    EXPECT_EQ(z80_context.owed, 0);
}

TEST(Z80Run, HaltBurnsTheBudget) {
    start_flat({0x76});
    // HALT leaves PC on itself and burns in 4-T-state steps that each count a fetch. The HALT's 4
    // leaves 97, 25 steps take it below zero: 104 in all, R 26.
    EXPECT_EQ(z80_execute(101), 104);
    EXPECT_EQ(z80_context.r, 1 + 25);
    EXPECT_EQ(z80_context.pc, 0);
    EXPECT_EQ(z80_context.halt, 1);
    // The next run executes the HALT again and burns again.
    EXPECT_EQ(z80_execute(10), 12);
    // A budget of 10: the HALT's 4 plus two steps is 12, R up by 3.
    EXPECT_EQ(z80_context.r, 26 + 1 + 2);
    EXPECT_EQ(z80_context.pc, 0);
}

TEST(Z80Run, HaltBurnsEvenTheLargestBudget) {
    start_flat({0x76});
    // INT32_MAX is not 4 plus a whole number of 4-T-state steps, so the burn here is not rounded
    // up as in the 101 case.
    EXPECT_EQ(z80_execute(INT32_MAX), INT32_MAX);
    EXPECT_EQ(z80_context.pc, 0);
    EXPECT_LE(z80_budget, 0);
}

struct loop_case {
    const char* name;
    std::vector<uint8_t> code;
    int32_t cycles;
    int32_t used;
    uint8_t r;
};

// JR to itself costs 12 a pass, nine passes reach 108 with R 9. NOP;JP costs 14, 72 passes reach
// 1008 with two fetches each, R 144. The LD SP case stops inside a pass: 45 passes of 22 plus LD
// SP's 10 use exactly 1000, R 91.
TEST(Z80Run, JumpSpeedupsBurnWholePasses) {
    const loop_case cases[] = {
        {"JR to itself", {0x18, 0xFE}, 100, 108, 9},
        {"JP to itself", {0xC3, 0x00, 0x00}, 100, 100, 10},
        {"NOP; JP to the NOP", {0x00, 0xC3, 0x00, 0x00}, 1000, 1008, 144},
        {"EI; JR to the EI", {0xFB, 0x18, 0xFD}, 1000, 1008, 126},
        {"LD SP,nn; JR to it", {0x31, 0x00, 0x80, 0x18, 0xFB}, 1000, 1000, 91},
    };
    for (const loop_case& lc : cases) {
        SCOPED_TRACE(lc.name);
        start_flat(lc.code);
        z80_context.iff1 = 1;  // the EI loop then only sets IFF2
        EXPECT_EQ(z80_execute(lc.cycles), lc.used);
        EXPECT_EQ(z80_context.r, lc.r);
    }
}

// The same loop run with one instruction per run, where no speed-up can act.
int32_t run_single_steps_until(uint16_t end, int limit) {
    // Steps one instruction per run until PC reaches end or limit runs have passed, summing the
    // T-states.
    int32_t used = 0;
    for (int i = 0; i < limit && z80_context.pc != end; i++) used += z80_execute(0);
    return used;
}

struct count_loop {
    const char* name;
    int pair;             // 0 BC, 1 DE, 2 HL
    uint8_t test[2];      // LD A,x; OR y
    bool jp;              // JP NZ back to the DEC, else JR NZ
};

// Each pair in both LD/OR orders, closed by JR NZ or by JP NZ: twelve loops.
const count_loop COUNT_LOOPS[] = {
    {"BC, LD A,B; OR C; JR NZ", 0, {0x78, 0xB1}, false}, {"BC, LD A,C; OR B; JR NZ", 0, {0x79, 0xB0}, false},
    {"DE, LD A,D; OR E; JR NZ", 1, {0x7A, 0xB3}, false}, {"DE, LD A,E; OR D; JR NZ", 1, {0x7B, 0xB2}, false},
    {"HL, LD A,H; OR L; JR NZ", 2, {0x7C, 0xB5}, false}, {"HL, LD A,L; OR H; JR NZ", 2, {0x7D, 0xB4}, false},
    {"BC, JP NZ", 0, {0x78, 0xB1}, true},                {"BC, other order, JP NZ", 0, {0x79, 0xB0}, true},
    {"DE, JP NZ", 1, {0x7A, 0xB3}, true},                {"DE, other order, JP NZ", 1, {0x7B, 0xB2}, true},
    {"HL, JP NZ", 2, {0x7C, 0xB5}, true},                {"HL, other order, JP NZ", 2, {0x7D, 0xB4}, true},
};

// DEC rp at 0x0100, the test, the jump back; returns the address after the loop.
uint16_t place_count_loop(const count_loop& cl, uint16_t count) {
    start_flat({});
    uint16_t at = 0x0100;
    // DEC BC, DEC DE, DEC HL, indexed by pair.
    static const uint8_t dec[3] = {0x0B, 0x1B, 0x2B};
    std::vector<uint8_t> code = {dec[cl.pair], cl.test[0], cl.test[1]};
    // JP NZ names 0x0100 directly; JR NZ's 0xFB is -5 from 0x0105, also 0x0100.
    if (cl.jp) code.insert(code.end(), {0xC2, 0x00, 0x01});
    else code.insert(code.end(), {0x20, 0xFB});
    for (size_t i = 0; i < code.size(); i++) flat_ram[at + i] = code[i];
    z80_context.pc = at;
    uint16_t* pairs[3] = {&z80_context.bc, &z80_context.de, &z80_context.hl};
    *pairs[cl.pair] = count;
    // 0x0105 after the JR form, 0x0106 after the JP form.
    return uint16_t(at + code.size());
}

TEST(Z80Run, CountingLoopSpeedupMatchesTheLoopRunStepByStep) {
    for (const count_loop& cl : COUNT_LOOPS) {
        SCOPED_TRACE(cl.name);
        uint16_t end = place_count_loop(cl, 50);
        int32_t reference = run_single_steps_until(end, 1000);
        ASSERT_EQ(z80_context.pc, end);
        z80_context_t expected = z80_context;

        // One run with exactly the loop's T-states burns most passes and still ends
        // where the step-by-step run ended.
        place_count_loop(cl, 50);
        // Given exactly the reference's T-states, the single run must report the same total and
        // end in the same state, R included.
        EXPECT_EQ(z80_execute(reference), reference);
        EXPECT_EQ(z80_context.pc, expected.pc);
        EXPECT_EQ(z80_context.af, expected.af);
        EXPECT_EQ(z80_context.bc, expected.bc);
        EXPECT_EQ(z80_context.de, expected.de);
        EXPECT_EQ(z80_context.hl, expected.hl);
        EXPECT_EQ(z80_context.r, expected.r);
    }
}

TEST(Z80Run, CountingLoopSpeedupStopsOnTheBudget) {
    // DEC BC; LD A,B; OR C; JR NZ with BC = 100 and 1000 cycles.
    place_count_loop(COUNT_LOOPS[0], 100);
    // A pass is 6 + 4 + 4 + 12 = 26. 38 passes use 988 and leave BC 62; DEC BC, LD A,B and OR C
    // then reach 1002 with BC 61 (0x3D) and PC on the JR.
    EXPECT_EQ(z80_execute(1000), 1002);
    EXPECT_EQ(z80_context.bc, 0x3D);
    EXPECT_EQ(z80_context.pc, 0x0103);  // stopped before the JR
    // With 10000 cycles the pair runs down to 0 and the loop is left.
    uint16_t end = place_count_loop(COUNT_LOOPS[0], 100);
    z80_execute(10000);
    EXPECT_EQ(z80_context.bc, 0);
    // The loop is left and the run carries on beyond it.
    EXPECT_GT(z80_context.pc, end);
}

TEST(Z80Run, LoopsThatAreNotRecognisedRunNormally) {
    struct plain_case {
        const char* name;
        std::vector<uint8_t> code;  // at 0x0100
    };
    const plain_case cases[] = {
        {"AND in place of OR", {0x0B, 0x78, 0xA1, 0x20, 0xFB}},
        {"DEC SP has no speed-up", {0x3B, 0x78, 0xB1, 0x20, 0xFB}},
        {"JR NZ elsewhere", {0x0B, 0x78, 0xB1, 0x20, 0xFA}},
        {"JP NZ elsewhere", {0x0B, 0x78, 0xB1, 0xC2, 0x01, 0x01}},
        {"JR to its own address minus 2", {0x00, 0x00, 0x18, 0xFC}},
        {"conditional JR to itself", {0x28, 0xFE}},
    };
    // Each code differs from a recognised loop in one detail. The single 300-T-state run must
    // match the step-by-step run in T-states, PC, BC and R.
    for (const plain_case& pc : cases) {
        SCOPED_TRACE(pc.name);
        // A run of 300 T-states against the same instructions run one at a time.
        auto place = [&] {
            start_flat({});
            for (size_t i = 0; i < pc.code.size(); i++) flat_ram[0x100 + i] = pc.code[i];
            z80_context.pc = 0x100;
            z80_context.bc = 100;
            z80_context.sp = 0x8000;
        };
        place();
        int32_t used = 0;
        while (used < 300) used += z80_execute(0);
        z80_context_t expected = z80_context;
        place();
        EXPECT_EQ(z80_execute(300), used);
        EXPECT_EQ(z80_context.pc, expected.pc);
        EXPECT_EQ(z80_context.bc, expected.bc);
        EXPECT_EQ(z80_context.r, expected.r);
    }
}

TEST(Z80Run, Im2TakesItsAddressFromTheTable) {
    start_flat({});
    z80_set_irq_callback(cpuz80_irq_vector);
    z80_context_t& c = z80_context;
    c.im = 2;
    c.i = 0x12;
    c.iff1 = c.iff2 = 1;
    c.pc = 0x0100;
    c.sp = 0x8000;
    flat_ram[0x12FF] = 0x34;
    flat_ram[0x1300] = 0x12;
    z80_set_irq_line(0, 1);
    z80_set_irq_line(0, 0);
    EXPECT_EQ(c.pc, 0x1234);
    EXPECT_EQ(c.sp, 0x7FFE);
    EXPECT_EQ(stacked_word(0x7FFE), 0x0100);
    // IM 2 acceptance costs 19, held in owed until the next run.
    EXPECT_EQ(c.owed, 19);
    EXPECT_EQ(c.iff1 | c.iff2, 0);
    EXPECT_EQ(c.prev_pc, 0xFFFFFFFFu);
    EXPECT_EQ(z80_execute(0), 4 + 19);  // the acceptance is charged to the next run
}

TEST(Z80Run, AcceptanceByModeAndVector) {
    struct mode_case {
        const char* name;
        uint8_t im;
        int vector;
        uint16_t pc;
        bool pushes;
        int32_t owed;
    };
    // IM 1 and a 0xFF vector in IM 0 both go to 0x0038 for 13. A restart code's bits 5 to 3 give
    // its target: 0xD7 & 0x38 is 0x10. A vector with a CALL or JP opcode above a 16-bit address
    // runs that instruction: CALL pushes and costs 17, JP pushes nothing and costs 12.
    const mode_case cases[] = {
        {"IM 1", 1, 0xFF, 0x0038, true, 13},
        {"IM 0 with 0xFF is RST 38", 0, 0xFF, 0x0038, true, 13},
        {"IM 0 restart from the vector's bits", 0, 0xD7, 0x0010, true, 13},
        {"IM 0 CALL", 0, 0xCD1234, 0x1234, true, 17},
        {"IM 0 JP", 0, 0xC35678, 0x5678, false, 12},
    };
    for (const mode_case& mc : cases) {
        SCOPED_TRACE(mc.name);
        start_flat({});
        z80_set_irq_callback(test_callback);
        callback_vector = mc.vector;
        callback_calls = 0;
        z80_context_t& c = z80_context;
        c.im = mc.im;
        c.iff1 = c.iff2 = 1;
        c.pc = 0x0200;
        c.sp = 0x8000;
        z80_set_irq_line(0, 1);
        EXPECT_EQ(callback_calls, 1);
        EXPECT_EQ(c.pc, mc.pc);
        EXPECT_EQ(c.owed, mc.owed);
        if (mc.pushes) {
            EXPECT_EQ(c.sp, 0x7FFE);
            EXPECT_EQ(stacked_word(0x7FFE), 0x0200);
        } else {
            EXPECT_EQ(c.sp, 0x8000);
        }
    }
}

TEST(Z80Run, NothingIsAcceptedWithInterruptsDisabled) {
    start_flat({});
    z80_context.im = 1;
    z80_context.pc = 0x0200;
    // IFF1 is clear after start_flat, so the line is only recorded: no jump, nothing owed.
    z80_set_irq_line(0, 1);
    EXPECT_EQ(z80_context.pc, 0x0200);
    EXPECT_EQ(z80_context.owed, 0);
    EXPECT_EQ(z80_context.irq_line, 1);
}

TEST(Z80Run, AcceptanceWhileHaltedPushesTheAddressAfterTheHalt) {
    start_flat({0x00, 0x76});
    z80_context.im = 1;
    z80_context.iff1 = z80_context.iff2 = 1;
    z80_context.sp = 0x8000;
    z80_execute(50);
    ASSERT_EQ(z80_context.halt, 1);
    ASSERT_EQ(z80_context.pc, 1);
    // PC stayed on the HALT at 1, yet acceptance clears halt and pushes 0x0002, the address after
    // it.
    z80_set_irq_line(0, 1);
    EXPECT_EQ(z80_context.halt, 0);
    EXPECT_EQ(z80_context.pc, 0x38);
    EXPECT_EQ(stacked_word(0x7FFE), 0x0002);
}

TEST(Z80Run, EiRunsTheNextInstructionBeforeAWaitingInterrupt) {
    struct ei_case {
        const char* name;
        std::vector<uint8_t> code;
        bool accepted;
        uint16_t pc;
        int32_t used;
    };
    // With the line already asserted, EI holds acceptance back for one more instruction. EI;NOP
    // costs 4 + 4 + 13, a DI there cancels it, and a JR to itself is not burned while the
    // interrupt waits.
    const ei_case cases[] = {
        {"EI; NOP takes it after the NOP", {0xFB, 0x00}, true, 0x0038, 4 + 4 + 13},
        {"EI; DI prevents it", {0xFB, 0xF3}, false, 0x0002, 8},
        {"EI; JR to itself burns nothing", {0xFB, 0x18, 0xFE}, true, 0x0038, 4 + 12 + 13},
    };
    for (const ei_case& ec : cases) {
        SCOPED_TRACE(ec.name);
        start_flat(ec.code);
        z80_context.im = 1;
        z80_context.sp = 0x8000;
        z80_set_irq_line(0, 1);  // IFF1 is clear: the line just stays asserted
        EXPECT_EQ(z80_execute(0), ec.used);
        EXPECT_EQ(z80_context.pc, ec.pc);
        EXPECT_EQ(z80_context.sp, ec.accepted ? 0x7FFE : 0x8000);
        // The after-EI marker is cleared by the end of each run.
        EXPECT_EQ(z80_after_ei, 0u);
    }
}

// With nothing waiting, the instruction after an EI that enables interrupts still runs
// as part of the EI: a run whose budget the EI used up goes on to it.
TEST(Z80Run, EiRunsTheNextInstructionWhateverTheBudget) {
    struct ei_case {
        const char* name;
        std::vector<uint8_t> code;
        int32_t cycles;
        int32_t used;
        uint16_t pc;
        uint8_t r;
        uint32_t prev_pc;
        uint8_t halt;
    };
    const ei_case cases[] = {
        {"EI; NOP", {0xFB, 0x00, 0x00}, 0, 8, 2, 2, 1, 0},
        {"EI; EI only sets IFF2 again", {0xFB, 0xFB, 0x00}, 0, 8, 2, 2, 1, 0},
        {"EI; HALT", {0xFB, 0x76}, 0, 8, 1, 2, 1, 1},
        {"EI; JP to itself burns the rest", {0xFB, 0xC3, 0x01, 0x00}, 100, 104, 1, 11, 1, 0},
    };
    for (const ei_case& ec : cases) {
        SCOPED_TRACE(ec.name);
        start_flat(ec.code);
        // prev_pc ends at 1, the instruction after the EI, in every case. EI;HALT stops halted on
        // PC 1 after 8. EI;JP to itself burns 10-T-state passes: 4 + 100 = 104, R 11.
        EXPECT_EQ(z80_execute(ec.cycles), ec.used);
        EXPECT_EQ(z80_context.pc, ec.pc);
        EXPECT_EQ(z80_context.r, ec.r);
        EXPECT_EQ(z80_context.prev_pc, ec.prev_pc);
        EXPECT_EQ(z80_context.halt, ec.halt);
        EXPECT_EQ(z80_context.iff1, 1);
        EXPECT_EQ(z80_context.iff2, 1);
    }
}

TEST(Z80Run, EiWithInterruptsEnabledOnlySetsIff2) {
    start_flat({0xFB, 0x00});
    z80_context.iff1 = 1;
    // With IFF1 already set, EI costs only its own 4 and leaves the NOP for the next run.
    EXPECT_EQ(z80_execute(0), 4);
    EXPECT_EQ(z80_context.pc, 1);
    EXPECT_EQ(z80_context.iff2, 1);
}

TEST(Z80Run, RCountsEveryOpcodeFetch) {
    struct r_case {
        const char* name;
        std::vector<uint8_t> code;
        int steps;
        uint8_t r;
    };
    const r_case cases[] = {
        {"NOP", {0x00}, 1, 1},
        {"CB prefix", {0xCB, 0x00}, 1, 2},
        {"ED prefix", {0xED, 0x00}, 1, 2},
        {"DD CB d op counts only the prefixes", {0xDD, 0xCB, 0x01, 0x06}, 1, 2},
        {"ignored DD refetches the next byte", {0xDD, 0x00}, 2, 3},
        {"whole byte counts on", {0x00, 0x00, 0x00}, 3, 0x82},
    };
    for (const r_case& rc : cases) {
        SCOPED_TRACE(rc.name);
        start_flat(rc.code);
        // Start just below bit 7 so three NOPs show R carrying into it: 0x7F + 3 = 0x82.
        if (rc.r == 0x82) z80_context.r = 0x7F;
        for (int i = 0; i < rc.steps; i++) z80_execute(0);
        EXPECT_EQ(z80_context.r, rc.r);
    }
}

TEST(Z80Run, LdRAKeepsBit7AndCountsOn) {
    struct ldr_case {
        const char* name;
        std::vector<uint8_t> code;
        int steps;
        uint8_t a;
    };
    const ldr_case cases[] = {
        {"three NOPs between", {0xED, 0x4F, 0x00, 0x00, 0x00, 0xED, 0x5F}, 5, 0x85},
        {"right after", {0xED, 0x4F, 0xED, 0x5F}, 2, 0x82},
    };
    for (const ldr_case& lc : cases) {
        SCOPED_TRACE(lc.name);
        start_flat(lc.code);
        z80_context.af = 0x8000;
        // LD R,A with A 0x80 sets R to 0x80. Later fetches count in the low seven bits: three NOPs
        // plus ED 5F make 5 (A 0x85), ED 5F alone makes 2 (A 0x82).
        for (int i = 0; i < lc.steps; i++) z80_execute(0);
        EXPECT_EQ(z80_context.af >> 8, lc.a);
    }
}

}  // namespace
