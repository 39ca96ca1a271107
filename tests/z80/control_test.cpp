// The control layer: reset, bus and reset lines with their catch-ups, the catch-up
// arithmetic, the vertical-blank interrupt and the Z80 reaching its own control lines
// through the bank window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/memz80_map.h"
#include "z80/cpuz80.h"
#include "z80/memz80.h"
#include "z80/z80.h"
#include "z80_fakes.h"

namespace {

class Z80Control : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        memz80_init();
        cpuz80_reset();
    }

    void load(const std::vector<uint8_t>& code, uint16_t at = 0) {
        for (size_t i = 0; i < code.size(); i++) cpuz80_ram[(at + i) & 0x1FFF] = code[i];
    }

    // Lets the Z80 run: the 68000 releases the bus and the reset line.
    void start() {
        cpuz80_bus_release();
        cpuz80_release_reset();
    }

    uint16_t stacked_word(uint16_t sp) {
        return uint16_t(cpuz80_ram[sp & 0x1FFF] | cpuz80_ram[(sp + 1) & 0x1FFF] << 8);
    }
};

TEST_F(Z80Control, ResetStopsTheZ80TwiceOver) {
    EXPECT_EQ(cpuz80_running, 0);
    EXPECT_EQ(cpuz80_reset_held, 1);
    EXPECT_EQ(cpuz80_bank, 0u);
    EXPECT_EQ(z80_context.irq_callback, cpuz80_irq_vector);
    cpu68k_clocks = 1000;
    cpuz80_sync();
    EXPECT_EQ(cpuz80_clocks_done, 1000);
    EXPECT_EQ(z80_context.pc, 0);
    EXPECT_EQ(z80_context.r, 0);
}

TEST_F(Z80Control, ResetClearsRamAndState) {
    cpuz80_ram[0x1234] = 7;
    cpuz80_bank = 0x18000;
    cpuz80_irq_pending = 1;
    cpuz80_clocks_done = 55;
    start();
    cpuz80_reset();
    EXPECT_EQ(cpuz80_ram[0x1234], 0);
    EXPECT_EQ(cpuz80_bank, 0u);
    EXPECT_EQ(cpuz80_irq_pending, 0u);
    EXPECT_EQ(cpuz80_clocks_done, 0);
    EXPECT_EQ(cpuz80_running, 0);
    EXPECT_EQ(cpuz80_reset_held, 1);
}

enum line_op { REQUEST, RELEASE, HOLD, UNHOLD };

// Whether an operation made a catch-up: the 68000 has moved on by 100 clocks, and a
// catch-up of a stopped Z80 moves the credit to the present.
bool made_sync(line_op op) {
    cpu68k_clocks += 100;
    int32_t before = cpuz80_clocks_done;
    switch (op) {
    case REQUEST: cpuz80_bus_request(); break;
    case RELEASE: EXPECT_EQ(cpuz80_bus_release(), 1); break;
    case HOLD: cpuz80_hold_reset(); break;
    case UNHOLD: cpuz80_release_reset(); break;
    }
    return cpuz80_clocks_done != before;
}

TEST_F(Z80Control, LineChangesCatchUpFirst) {
    struct line_case {
        const char* name;
        uint8_t running, reset_held;
        std::vector<line_op> ops;
        std::vector<bool> syncs;
    };
    const line_case cases[] = {
        {"releasing a bus never requested", 1, 1, {RELEASE}, {false}},
        {"requesting twice", 1, 1, {REQUEST, REQUEST}, {true, true}},
        {"releasing a requested bus", 0, 1, {RELEASE, RELEASE}, {true, false}},
        {"holding reset twice", 0, 0, {HOLD, HOLD}, {true, true}},
        {"releasing a reset never held", 0, 0, {UNHOLD}, {false}},
        {"releasing a held reset", 0, 1, {UNHOLD, UNHOLD}, {true, false}},
    };
    for (const line_case& lc : cases) {
        SCOPED_TRACE(lc.name);
        cpuz80_reset();
        cpuz80_running = lc.running;
        cpuz80_reset_held = lc.reset_held;
        cpu68k_clocks = 0;
        for (size_t i = 0; i < lc.ops.size(); i++) EXPECT_EQ(made_sync(lc.ops[i]), lc.syncs[i]) << "op " << i;
    }
}

TEST_F(Z80Control, EachHoldResetsTheInterpreter) {
    cpuz80_hold_reset();
    z80_context.pc = 0x1234;
    z80_context.iff1 = 1;
    cpuz80_bank = 0x8000;
    cpuz80_running = 1;
    cpuz80_hold_reset();
    EXPECT_EQ(z80_context.pc, 0);
    EXPECT_EQ(z80_context.iff1, 0);
    EXPECT_EQ(z80_context.irq_callback, cpuz80_irq_vector);
    EXPECT_EQ(cpuz80_bank, 0x8000u);  // the rest of the control state stays
    EXPECT_EQ(cpuz80_running, 1);
}

TEST_F(Z80Control, CatchUpRunsSevenFifteenthsOfTheOwedClocks) {
    struct sync_case {
        const char* name;
        int32_t clocks;
        uint8_t nops;      // NOPs run for floor(clocks * 7 / 15) cycles, at least one
        int32_t credit;    // 4 * nops * 15 / 7
    };
    const sync_case cases[] = {
        {"one line: 227 cycles", 487, 57, 488},
        {"nothing owed still runs one instruction", 0, 1, 8},
        {"2 clocks give 0 cycles", 2, 1, 8},
        {"15 clocks give 7 cycles", 15, 2, 17},
        {"a frame", 487 * 262, 255, 0},
    };
    for (const sync_case& sc : cases) {
        SCOPED_TRACE(sc.name);
        cpuz80_reset();
        cpu68k_clocks = 0;
        start();
        cpu68k_clocks = sc.clocks;
        cpuz80_sync();
        if (sc.credit == 0) {
            // 59,479 cycles of NOPs: R wraps, the credit just passes the 68000.
            EXPECT_GE(cpuz80_clocks_done, sc.clocks);
            EXPECT_LT(cpuz80_clocks_done, sc.clocks + 9);
            continue;
        }
        EXPECT_EQ(z80_context.r, sc.nops);
        EXPECT_EQ(cpuz80_clocks_done, sc.credit);
    }
}

TEST_F(Z80Control, OvershootCarriesIntoTheNextCatchUp) {
    // 56 NOPs (224) and INC BC (6): the 227 cycles of one line end at 230.
    std::vector<uint8_t> code(56, 0x00);
    code.push_back(0x03);
    load(code);
    start();
    cpu68k_clocks = 487;
    cpuz80_sync();
    EXPECT_EQ(z80_context.pc, 57);
    EXPECT_EQ(cpuz80_clocks_done, 492);
    // The next line owes 5 clocks less: 482 clocks, 224 cycles, 56 NOPs.
    cpu68k_clocks = 974;
    cpuz80_sync();
    EXPECT_EQ(z80_context.pc, 57 + 56);
    EXPECT_EQ(cpuz80_clocks_done, 492 + 480);
}

TEST_F(Z80Control, StoppedTimeIsNotMadeUp) {
    start();
    cpu68k_clocks = 487;
    cpuz80_sync();
    uint16_t pc = z80_context.pc;
    cpu68k_clocks = 10000;
    cpuz80_bus_request();  // catches up to 10000, then stops
    uint16_t pc_at_request = z80_context.pc;
    EXPECT_GT(pc_at_request, pc);
    cpu68k_clocks = 50000;
    cpuz80_sync();
    EXPECT_EQ(z80_context.pc, pc_at_request);
    cpuz80_bus_release();  // credit moves to 50000 without running
    EXPECT_EQ(z80_context.pc, pc_at_request);
    EXPECT_EQ(cpuz80_clocks_done, 50000);
}

TEST_F(Z80Control, EndOfFrameDropsTheCredit) {
    start();
    cpu68k_clocks = 487;
    cpuz80_sync();
    cpuz80_end_frame();
    EXPECT_EQ(cpuz80_clocks_done, 0);
}

TEST_F(Z80Control, PulseWithInterruptsEnabledIsTakenAtOnce) {
    load({0xED, 0x56, 0xFB, 0x31, 0x00, 0x10});  // IM 1; EI; LD SP,0x1000; NOPs
    start();
    cpu68k_clocks = 40;  // 18 cycles: IM 1, EI with LD SP inside it
    cpuz80_sync();
    ASSERT_EQ(z80_context.iff1, 1);
    uint16_t pc = z80_context.pc;
    cpuz80_pulse_irq();
    EXPECT_EQ(z80_context.pc, 0x38);
    EXPECT_EQ(stacked_word(0x0FFE), pc);
    EXPECT_EQ(z80_context.owed, 13);
    EXPECT_EQ(cpuz80_irq_pending, 0u);
    EXPECT_EQ(z80_context.irq_line, 0);
}

TEST_F(Z80Control, PulseWithInterruptsDisabledWaitsForTheNextCatchUp) {
    load({0xED, 0x56, 0x31, 0x00, 0x10, 0xFB});  // IM 1; LD SP,0x1000; EI; NOPs
    start();
    cpu68k_clocks = 20;  // 9 cycles: IM 1 and LD SP
    cpuz80_sync();
    ASSERT_EQ(z80_context.pc, 5);
    cpuz80_pulse_irq();
    EXPECT_EQ(cpuz80_irq_pending, 1u);
    EXPECT_EQ(z80_context.pc, 5);
    // EI in the same line takes nothing.
    cpu68k_clocks = 40;
    cpuz80_sync();
    ASSERT_EQ(z80_context.iff1, 1);
    uint16_t pc = z80_context.pc;
    EXPECT_NE(pc, 0x38);
    EXPECT_GT(pc, 5);
    EXPECT_LT(pc, 0x38);
    // The next catch-up takes it before running on.
    cpu68k_clocks = 42;
    cpuz80_sync();
    EXPECT_EQ(cpuz80_irq_pending, 0u);
    EXPECT_EQ(stacked_word(0x0FFE), pc);
    EXPECT_EQ(z80_context.pc, 0x38 + 1);  // then one NOP ran at 0x38
}

TEST_F(Z80Control, PulseDuringResetIsLost) {
    z80_context.iff1 = 1;
    cpuz80_pulse_irq();
    EXPECT_EQ(cpuz80_irq_pending, 0u);
    EXPECT_EQ(z80_context.pc, 0);
    z80_context.iff1 = 0;
    cpuz80_pulse_irq();
    EXPECT_EQ(cpuz80_irq_pending, 0u);
}

TEST_F(Z80Control, PulseWhileThe68000HoldsTheBusWaits) {
    load({0xED, 0x56, 0xFB, 0x31, 0x00, 0x10});
    start();
    cpu68k_clocks = 40;
    cpuz80_sync();
    ASSERT_EQ(z80_context.iff1, 1);
    cpuz80_bus_request();
    uint16_t pc = z80_context.pc;
    uint8_t ram_before[CPUZ80_RAM_BYTES];
    std::memcpy(ram_before, cpuz80_ram, sizeof ram_before);
    cpuz80_pulse_irq();
    EXPECT_EQ(cpuz80_irq_pending, 1u);
    EXPECT_EQ(std::memcmp(ram_before, cpuz80_ram, sizeof ram_before), 0);
    EXPECT_EQ(z80_context.pc, pc);
    cpuz80_sync();  // still stopped: nothing delivered
    EXPECT_EQ(cpuz80_irq_pending, 1u);
    cpuz80_bus_release();
    cpu68k_clocks += 10;
    cpuz80_sync();
    EXPECT_EQ(cpuz80_irq_pending, 0u);
    EXPECT_EQ(stacked_word(0x0FFE), pc);
}

TEST_F(Z80Control, ResetHoldClearsAWaitingInterrupt) {
    start();
    cpuz80_pulse_irq();  // IFF1 clear after reset
    ASSERT_EQ(cpuz80_irq_pending, 1u);
    cpuz80_hold_reset();
    EXPECT_EQ(cpuz80_irq_pending, 0u);
}

TEST_F(Z80Control, PortsLeadNowhere) {
    EXPECT_EQ(cpuz80_port_read(0x00), 0);
    EXPECT_EQ(cpuz80_port_read(0xBF), 0);
    cpuz80_port_write(0x7F, 0x9F);
    EXPECT_TRUE(fake_calls.empty());
    EXPECT_EQ(cpuz80_irq_vector(0), 0xFF);
}

// A stand-in for the 68000's control area at 0xA11100 and 0xA11200, watching whether
// the Z80 is re-entered while it runs.
struct reentry_watch {
    int stores;
    int nested_runs;     // the interpreter ran again inside the store
    int nested_credit;   // the credit moved inside the store
    uint8_t in_run;
};
reentry_watch watch;

void control_store(uint32_t address, uint8_t value) {
    watch.stores++;
    watch.in_run = cpuz80_in_run;
    uint8_t r = z80_context.r;
    int32_t credit = cpuz80_clocks_done;
    if (address == 0xA11100) {
        if (value & 1) cpuz80_bus_request();
        else cpuz80_bus_release();
    } else if (address == 0xA11200) {
        if (value & 1) cpuz80_release_reset();
        else cpuz80_hold_reset();
    }
    watch.nested_runs += z80_context.r != r;
    watch.nested_credit += cpuz80_clocks_done != credit;
}

TEST_F(Z80Control, BusRequestByTheZ80ItselfDoesNotNest) {
    watch = {};
    mem68k_store_byte_table[0xA11] = control_store;
    cpuz80_bank = 0xA10000;
    // LD A,1; LD (0x9100),A; LD (0x1000),A; JR to itself
    load({0x3E, 0x01, 0x32, 0x00, 0x91, 0x32, 0x00, 0x10, 0x18, 0xFE});
    start();
    cpu68k_clocks = 487;
    cpuz80_sync();
    EXPECT_EQ(watch.stores, 1);
    EXPECT_EQ(watch.in_run, 1);
    EXPECT_EQ(watch.nested_runs, 0);
    EXPECT_EQ(watch.nested_credit, 0);
    EXPECT_EQ(cpuz80_in_run, 0);
    EXPECT_EQ(cpuz80_ram[0x1000], 1);  // the run went on to its end
    EXPECT_EQ(cpuz80_running, 0);
    // Stopped now: the next catch-up only moves the credit.
    uint8_t r = z80_context.r;
    cpu68k_clocks = 974;
    cpuz80_sync();
    EXPECT_EQ(z80_context.r, r);
    EXPECT_EQ(cpuz80_clocks_done, 974);
}

TEST_F(Z80Control, ResetHoldByTheZ80ItselfTakesEffectWhenTheRunReturns) {
    watch = {};
    mem68k_store_byte_table[0xA11] = control_store;
    cpuz80_bank = 0xA10000;
    // LD SP,0x1800; XOR A; LD (0x9200),A; LD A,0x77; LD (0x1000),A; JR to itself
    load({0x31, 0x00, 0x18, 0xAF, 0x32, 0x00, 0x92, 0x3E, 0x77, 0x32, 0x00, 0x10, 0x18, 0xFE});
    start();
    cpu68k_clocks = 487;
    cpuz80_sync();
    EXPECT_EQ(watch.stores, 1);
    EXPECT_EQ(watch.nested_runs, 0);
    EXPECT_EQ(cpuz80_ram[0x1000], 0x77);
    EXPECT_EQ(cpuz80_reset_held, 1);
    EXPECT_EQ(z80_context.pc, 0);
    EXPECT_EQ(z80_context.sp, 0);
    EXPECT_EQ(z80_context.af, 0x0040);
    EXPECT_EQ(z80_context.irq_callback, cpuz80_irq_vector);
    // The Z80 releases nothing itself: it stays in reset.
    cpu68k_clocks = 974;
    cpuz80_sync();
    EXPECT_EQ(z80_context.pc, 0);
}

TEST_F(Z80Control, HostileContextRestoreNeitherCrashesNorHangs) {
    uint8_t block[Z80_CONTEXT_BYTES];
    z80_store_context(block);
    const uint8_t pc[4] = {0x78, 0x56, 0x34, 0x12};
    const uint8_t owed[4] = {0x00, 0x00, 0x00, 0x80};  // INT_MIN
    std::memcpy(block + 0x04, pc, 4);
    std::memcpy(block + 0x88, owed, 4);
    block[0x36] = block[0x37] = 0x55;  // IFF1, IFF2
    block[0x38] = 0x80;                // HALT
    block[0x39] = 0xFF;                // IM
    ASSERT_EQ(z80_restore_context(block, sizeof block), 0);
    EXPECT_EQ(z80_context.pc, 0x5678);
    EXPECT_EQ(z80_context.owed, 0);
    EXPECT_EQ(z80_context.iff1, 1);
    EXPECT_EQ(z80_context.halt, 1);
    EXPECT_EQ(z80_context.im, 2);
    start();
    // A frame's catch-up ends within an instruction of the 68000's clock, the
    // truncation of 15 / 7 included.
    cpu68k_clocks = 487 * 262;
    cpuz80_sync();
    EXPECT_NEAR(cpuz80_clocks_done, cpu68k_clocks, 60);
    cpuz80_pulse_irq();
    cpu68k_clocks += 487;
    cpuz80_sync();
    EXPECT_NEAR(cpuz80_clocks_done, cpu68k_clocks, 60);
}

}  // namespace
