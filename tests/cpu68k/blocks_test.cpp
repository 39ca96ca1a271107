#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/emu.h"
#include "machine/machine.h"
#include "machine/mem68k_map.h"
#include "cpu68k_fixture.h"

namespace {

using BlockTest = Cpu68kTest;

constexpr uint8_t X = CPU68K_CC_X, NZVC = CPU68K_CC_N | CPU68K_CC_Z | CPU68K_CC_V | CPU68K_CC_C;
constexpr uint8_t ALL = CPU68K_CC_ALL, N = CPU68K_CC_N;

struct list_deleter {
    void operator()(ipc_list* l) const { std::free(l); }
};
using list_ptr = std::unique_ptr<ipc_list, list_deleter>;

int chain_length(uint32_t chain) {
    int n = 0;
    for (ipc_list* l = cpu68k_ipc_cache[chain]; l; l = l->next) n++;
    return n;
}

// ---- decoding ---------------------------------------------------------------------

struct decode_case {
    const char* name;
    std::vector<uint16_t> code;  // at TEST_CODE
    uint16_t length;
    uint32_t src, dst;
};

const decode_case DECODE_CASES[] = {
    {"BRA with displacement 0 reads a word", {0x6000, 0x0010}, 2, 0x1012, 0},
    {"BRA.B to itself", {0x60FE}, 1, 0x1000, 0},
    {"BRA.B displacement 0xFF is -1", {0x60FF}, 1, 0x1001, 0},
    {"BSR.B +0x10", {0x6110}, 1, 0x1012, 0},
    {"BNE.W backwards", {0x6600, 0xFF00}, 2, 0x0F02, 0},
    {"DBF D3,-4", {0x51CB, 0xFFFC}, 2, 0x0FFE, 0},
    {"MOVE.W d16(A1),d8(A2,D3.L)", {0x35A9, 0xFFF0, 0x38FE}, 3, 0xFFFFFFF0, 0x38FFFFFE},
    {"LEA d16(PC),A0", {0x41FA, 0x0100}, 2, 0x1102, 0},
    {"LEA d8(PC,A1.W),A0", {0x41FB, 0x90FA}, 2, 0x90000FFC, 0},
    {"MOVE.L #imm,D0", {0x203C, 0x1234, 0x5678}, 3, 0x12345678, 0},
    {"MOVE.W abs.W,abs.L", {0x33F8, 0x8000, 0x00FF, 0x0010}, 4, 0xFFFF8000, 0x00FF0010},
    {"ORI.B #0x80,D0 keeps the low byte", {0x0000, 0x1280}, 2, 0x80, 0},
    {"ADDQ.W #3,D0", {0x5640}, 1, 3, 0},
    {"ADDQ.L #8,(A0)", {0x5090}, 1, 0, 0},
    {"MOVEQ #-1,D2", {0x74FF}, 1, 0xFFFFFFFF, 0},
    {"TRAP #5", {0x4E45}, 1, 5, 0},
    {"MOVEM.L list,-(A7)", {0x48E7, 0xC080}, 2, 0xC080, 0},
    {"LINK A6,#-8", {0x4E56, 0xFFF8}, 2, 0, 0xFFF8},
    {"CMPI.L #imm,d16(A0)", {0x0CA8, 0x8000, 0x0001, 0x0004}, 4, 0x80000001, 4},
};

TEST_F(BlockTest, DecodesOperands) {
    for (const decode_case& c : DECODE_CASES) {
        SCOPED_TRACE(c.name);
        uint32_t a = TEST_CODE;
        for (uint16_t w : c.code) {
            poke16(a, w);
            a += 2;
        }
        const iib_record* iib = cpu68k_opcode_def(c.code[0]);
        ASSERT_NE(iib, nullptr);
        ipc_entry e{};
        cpu68k_decode_ipc(TEST_CODE, c.code[0], iib, &e);
        EXPECT_EQ(e.opcode, c.code[0]);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.length, c.code.size());
        EXPECT_EQ(e.src, c.src);
        EXPECT_EQ(e.dst, c.dst);
        EXPECT_EQ(e.used, cpu68k_iib_used(iib->flags));
    }
}

// ---- building and liveness --------------------------------------------------------

TEST_F(BlockTest, EndsAtTheFirstBlockEndingInstruction) {
    code_at(TEST_CODE, {0x7001, 0x4E71, 0x6002, 0x4E71, 0x4E71});  // MOVEQ; NOP; BRA.B; NOP
    list_ptr l(cpu68k_make_ipc_list(TEST_CODE));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->start, TEST_CODE);
    EXPECT_EQ(l->count, 3u);
    EXPECT_EQ(l->clocks, 8u + 4u + 10u);
    EXPECT_EQ(l->entries[3].handler, cpu68k_block_end);
    EXPECT_FALSE(l->idle);
}

struct liveness_case {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<uint8_t> set;  // flags each entry computes
};

const liveness_case LIVENESS_CASES[] = {
    {"a later MOVEQ hides the first one's flags", {0x7001, 0x7202, 0x4E75}, {0, NZVC, 0}},
    {"ADDQ keeps only X for after the MOVEQ", {0x5280, 0x7200, 0x4E75}, {X, NZVC, 0}},
    {"flags before a branch", {0x7000, 0x6602}, {NZVC, 0}},
    {"TST hidden by CMP", {0x4A50, 0xB050, 0x6702}, {0, NZVC, 0}},
    {"a divide may stack the SR", {0x7001, 0x80C1, 0x7402, 0x4E75}, {NZVC, 0, NZVC, 0}},
    {"CHK may stack the SR", {0x7001, 0x4181, 0x4E75}, {NZVC, N, 0}},
    {"MOVE to SR is privileged", {0x7001, 0x46C0, 0x4E75}, {NZVC, ALL, 0}},
    {"MOVE USP is privileged", {0x7001, 0x4E60, 0x4E75}, {NZVC, 0, 0}},
    {"a shift by a register count keeps X", {0x5242, 0xE368, 0x4E75}, {X, ALL, 0}},
    {"a shift by an immediate count sets X", {0x5242, 0xE348, 0x4E75}, {0, ALL, 0}},
    {"ROXL reads X", {0x5242, 0xE350, 0x4E75}, {X, ALL, 0}},
    {"ADDX reads X and keeps Z", {0x5242, 0xD181, 0x4E75}, {X | CPU68K_CC_Z, ALL, 0}},
};

TEST_F(BlockTest, ComputesFlagsOnlyWhereTheyAreSeen) {
    for (const liveness_case& c : LIVENESS_CASES) {
        SCOPED_TRACE(c.name);
        uint32_t a = TEST_CODE;
        for (uint16_t w : c.code) {
            poke16(a, w);
            a += 2;
        }
        list_ptr l(cpu68k_make_ipc_list(TEST_CODE));
        ASSERT_TRUE(l);
        ASSERT_EQ(l->count, c.set.size());
        for (uint32_t i = 0; i < l->count; i++) {
            SCOPED_TRACE(i);
            const ipc_entry& e = l->entries[i];
            EXPECT_EQ(e.set, c.set[i]);
            const cpu68k_handler_pair& pair = cpu68k_opcode_handlers(e.opcode);
            EXPECT_EQ(e.handler, c.set[i] ? pair.flags : pair.plain);
        }
    }
}

TEST_F(BlockTest, StopsGrowingAtItsCap) {
    for (uint32_t a = 0x2000; a < 0x2000 + 2 * 12000; a += 2) poke16(a, 0x4E71);
    testing::internal::CaptureStderr();
    list_ptr l(cpu68k_make_ipc_list(0x2000));
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->count, CPU68K_BLOCK_CAP);
    EXPECT_EQ(l->clocks, 4u * CPU68K_BLOCK_CAP);
    EXPECT_EQ(l->entries[l->count].handler, cpu68k_block_end);
    EXPECT_NE(err.find("Something has gone seriously wrong @ 00002000"), std::string::npos) << err;
    EXPECT_EQ(cpu68k_halted, 0);
}

// Code running off the end of a small ROM decodes zeros (ORI.B #0,D0) and never reads
// past the image; the block ends at its cap.
TEST_F(BlockTest, DecodingStaysInsideTheRom) {
    uint8_t* saved_data = rom_data;
    uint32_t saved_size = rom_size;
    std::vector<uint8_t> rom = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    rom_data = rom.data();
    rom_size = uint32_t(rom.size());
    mem68k_init();
    testing::internal::CaptureStderr();
    list_ptr l(cpu68k_make_ipc_list(0));
    testing::internal::GetCapturedStderr();
    rom_data = saved_data;
    rom_size = saved_size;
    ASSERT_TRUE(l);
    EXPECT_EQ(l->count, CPU68K_BLOCK_CAP);
}

// ---- idle loops -------------------------------------------------------------------

// The block decoded from `code` written at TEST_CODE.
list_ptr block_at_test_code(const std::vector<uint16_t>& code) {
    uint32_t a = TEST_CODE;
    for (uint16_t w : code) {
        poke16(a, w);
        a += 2;
    }
    return list_ptr(cpu68k_make_ipc_list(TEST_CODE));
}

struct idle_case {
    const char* name;
    std::vector<uint16_t> code;
    bool idle;
};

const idle_case IDLE_CASES[] = {
    {"TST.W d16(A0) / BEQ back", {0x4A68, 0x0010, 0x67FA}, true},
    {"TST.W d16(A0) / BRA back", {0x4A68, 0x0010, 0x60FA}, true},
    {"CMP.W d16(A0),D0 / BNE back", {0xB068, 0x0010, 0x66FA}, true},
    {"CMPI.B #1,(A0) / BNE back", {0x0C10, 0x0001, 0x66FA}, true},
    {"TST.W (A0)+ / BEQ back", {0x4A58, 0x67FC}, false},
    {"TST.W -(A0) / BEQ back", {0x4A60, 0x67FC}, false},
    {"CMPM.W (A1)+,(A0)+ / BEQ back", {0xB149, 0x67FC}, false},
    {"CMPI.W #0,(A0)+ / BEQ back", {0x0C58, 0x0000, 0x67FA}, false},
    {"three instructions", {0x4E71, 0x4A68, 0x0010, 0x67F8}, false},
    {"branch past the start", {0x4A68, 0x0010, 0x67F8}, false},
    {"MOVE instead of TST", {0x3028, 0x0010, 0x67FA}, false},
    {"DBF back", {0x4A50, 0x51C8, 0xFFFC}, false},
};

TEST_F(BlockTest, RecognisesIdleLoops) {
    for (const idle_case& c : IDLE_CASES) {
        SCOPED_TRACE(c.name);
        list_ptr l = block_at_test_code(c.code);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->idle != 0, c.idle);
    }
}

// A device page whose word reads are counted.
int device_reads;
uint16_t device_value;
uint16_t fetch_device_word(uint32_t) {
    device_reads++;
    return device_value;
}

struct idle_run_case {
    const char* name;
    uint16_t device;   // value the loop polls
    uint32_t end_pc;
};

const idle_run_case IDLE_RUN_CASES[] = {
    {"branch taken", 0, TEST_CODE},
    // The rest of the slice is charged after the pass, taken branch or not.
    {"branch not taken", 1, TEST_CODE + 6},
};

TEST_F(BlockTest, IdleLoopSpendsTheSliceAfterOnePass) {
    for (const idle_run_case& c : IDLE_RUN_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        mem68k_fetch_word_table[0x300] = fetch_device_word;
        code_at(TEST_CODE, {0x4A68, 0x0010, 0x67FA});  // TST.W 16(A0); BEQ back: 12 + 10 clocks
        code_at(TEST_CODE + 6, {0x7001, 0x60FE});
        cpu68k_regs.a[0] = 0x300000;
        device_reads = 0;
        device_value = c.device;
        // 1000 clocks take 46 passes of 22: one run and 45 charged at once.
        EXPECT_EQ(cpu68k_execute(1000), 46 * 22 - 1000);
        EXPECT_EQ(cpu68k_clocks, 46 * 22);
        EXPECT_EQ(device_reads, 1);
        EXPECT_EQ(cpu68k_regs.pc, c.end_pc);
        EXPECT_EQ(cpu68k_regs.d[0], 0u);
    }
}

TEST_F(BlockTest, PollingLoopThatStepsRunsEveryPass) {
    mem68k_fetch_word_table[0x300] = fetch_device_word;
    code_at(TEST_CODE, {0x4A58, 0x67FC});  // TST.W (A0)+; BEQ back: 10 + 10 clocks
    cpu68k_regs.a[0] = 0x300000;
    device_reads = 0;
    device_value = 0;
    EXPECT_EQ(cpu68k_execute(1000), 0);
    EXPECT_EQ(device_reads, 50);
    EXPECT_EQ(cpu68k_regs.a[0], 0x300000u + 100);
}

// ---- loops that wait for a flag ------------------------------------------------------

struct poll_case {
    const char* name;
    std::vector<uint16_t> code;
    bool poll;
};

const poll_case POLL_CASES[] = {
    {"MOVE.W abs.L,D0 / BTST #3,D0 / BEQ back", {0x3039, 0x00C0, 0x0004, 0x0800, 0x0003, 0x67F4}, true},
    {"MOVE.W (A0),D0 / ANDI.W #8,D0 / BNE back", {0x3010, 0x0240, 0x0008, 0x66F8}, true},
    {"MOVE.W d16(A0),D1 / TST.W D1 / BEQ back", {0x3228, 0x0010, 0x4A41, 0x67F8}, true},
    {"MOVE.W abs.L,D0 / CMP.W D2,D0 / BNE back", {0x3039, 0x00FF, 0x0000, 0xB042, 0x66F6}, true},
    {"BTST #3,abs.L / BEQ back", {0x0839, 0x0003, 0x00C0, 0x0005, 0x67F6}, true},
    {"MOVE.W (A0)+,D0 / BTST #3,D0 / BEQ back", {0x3018, 0x0800, 0x0003, 0x67F8}, false},
    {"ANDI into another register", {0x3039, 0x00C0, 0x0004, 0x0241, 0x0008, 0x66F4}, false},
    {"ADDQ.W #1,D0 counts", {0x3039, 0x00C0, 0x0004, 0x5240, 0x66F6}, false},
    {"CMP.W (A1),D0 reads memory again", {0x3039, 0x00C0, 0x0004, 0xB051, 0x66F6}, false},
    {"branch past the start", {0x3039, 0x00C0, 0x0004, 0x0800, 0x0003, 0x67F2}, false},
    {"a TST loop is idle instead", {0x4A68, 0x0010, 0x67FA}, false},
};

TEST_F(BlockTest, RecognisesLoopsThatWaitForAFlag) {
    for (const poll_case& c : POLL_CASES) {
        SCOPED_TRACE(c.name);
        list_ptr l = block_at_test_code(c.code);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->poll != 0, c.poll);
    }
}

// A device whose word reads are counted and whose value may move with the clock.
int32_t device_turns_at;   // clock from which bit 3 reads set; negative: never
uint16_t fetch_clocked_word(uint32_t) {
    device_reads++;
    return device_turns_at >= 0 && cpu68k_clocks >= device_turns_at ? 8 : 0;
}

struct poll_run_case {
    const char* name;
    uint32_t address;      // what the loop reads
    int32_t turns_at;
    int reads;             // how often the loop reads it
    uint32_t end_pc;
};

// MOVE.W addr,D0; BTST #3,D0; BEQ back, then MOVEQ #1,D1; BRA.B * (at TEST_CODE + 14).
const poll_run_case POLL_RUN_CASES[] = {
    // Work RAM and the VDP status change only between slices: once the loop has
    // branched back, the rest of the slice is charged at once.
    {"the VDP status", 0xC00004, -1, 1, TEST_CODE},
    {"a flag in work RAM", 0xFF0100, -1, 1, TEST_CODE},
    // The HV counter moves with the clock, so every pass reads it and the loop
    // leaves as soon as the value turns.
    {"the HV counter", 0xC00008, 500, 0, TEST_CODE + 14},
    {"the HV counter never turning", 0xC00008, -1, 0, TEST_CODE},
};

TEST_F(BlockTest, LoopWaitingForAFlagRunsLikeEveryPassWasRun) {
    for (const poll_run_case& c : POLL_RUN_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        mem68k_fetch_word_table[c.address >> 12] = fetch_clocked_word;
        code_at(TEST_CODE, {0x3039, uint16_t(c.address >> 16), uint16_t(c.address), 0x0800,
                            0x0003, 0x67F4});
        code_at(TEST_CODE + 12, {0x7201, 0x60FE});
        list_ptr probe(cpu68k_make_ipc_list(TEST_CODE));
        ASSERT_TRUE(probe);
        int32_t pass = int32_t(probe->clocks);
        device_reads = 0;
        device_turns_at = c.turns_at;

        int32_t overshoot = cpu68k_execute(1000);

        EXPECT_EQ(cpu68k_regs.pc, c.end_pc);
        EXPECT_EQ(cpu68k_clocks, 1000 + overshoot);
        if (c.end_pc == TEST_CODE) {
            // Still waiting: the slice ends after as many whole passes as it holds.
            int32_t passes = (1000 + pass - 1) / pass;
            EXPECT_EQ(overshoot, passes * pass - 1000);
            if (c.reads) EXPECT_EQ(device_reads, c.reads);
            else EXPECT_EQ(device_reads, passes);
            EXPECT_EQ(cpu68k_regs.d[1], 0u);
        } else {
            // Left in the first pass that starts at or after the clock it turns at.
            int32_t passes = (c.turns_at + pass - 1) / pass + 1;
            EXPECT_EQ(device_reads, passes);
            EXPECT_EQ(cpu68k_regs.d[0], 8u);
            EXPECT_EQ(cpu68k_regs.d[1], 1u);
        }
    }
}

// The same loop reading through an address register: whether the rest of the slice can
// be charged depends on where the register points after the pass.
struct poll_reg_case {
    const char* name;
    uint32_t a0;      // where MOVE.W d16(A0),D0 reads: A0 + 4
    bool charged;     // the rest of the slice charged after the first pass
};

const poll_reg_case POLL_REG_CASES[] = {
    {"the VDP status", 0xC00000, true},
    {"work RAM", 0xFF00FC, true},
    {"the HV counter", 0xC00004, false},
    {"an I/O port", 0xA1000C, false},
};

TEST_F(BlockTest, LoopWaitingThroughARegisterRunsLikeEveryPassWasRun) {
    for (const poll_reg_case& c : POLL_REG_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        uint32_t at = c.a0 + 4;
        mem68k_fetch_word_table[at >> 12] = fetch_clocked_word;
        // MOVE.W 4(A0),D0; BTST #3,D0; BEQ back: the value never turns.
        code_at(TEST_CODE, {0x3028, 0x0004, 0x0800, 0x0003, 0x67F6});
        cpu68k_regs.a[0] = c.a0;
        list_ptr probe(cpu68k_make_ipc_list(TEST_CODE));
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe->poll);
        int32_t pass = int32_t(probe->clocks);
        device_reads = 0;
        device_turns_at = -1;

        int32_t overshoot = cpu68k_execute(1000);

        int32_t passes = (1000 + pass - 1) / pass;
        EXPECT_EQ(overshoot, passes * pass - 1000);
        EXPECT_EQ(cpu68k_clocks, 1000 + overshoot);
        EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
        EXPECT_EQ(device_reads, c.charged ? 1 : passes);
    }
}

// ---- the cache --------------------------------------------------------------------

TEST_F(BlockTest, BlocksSharingAChainAreFoundByStart) {
    code_at(0x000200, {0x7001, 0x60FE});  // MOVEQ #1,D0; BRA.B *
    code_at(0x008200, {0x7202, 0x60FE});  // MOVEQ #2,D1; BRA.B *
    ASSERT_EQ(cpu68k_cache_chain(0x000200), 0x100u);
    ASSERT_EQ(cpu68k_cache_chain(0x008200), 0x100u);
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(pass);
        cpu68k_regs.d[0] = cpu68k_regs.d[1] = 0;
        cpu68k_regs.pc = 0x000200;
        cpu68k_execute(1);
        EXPECT_EQ(cpu68k_regs.d[0], 1u);
        EXPECT_EQ(cpu68k_regs.pc, 0x000202u);
        cpu68k_regs.d[0] = 0;
        cpu68k_regs.pc = 0x008200;
        cpu68k_execute(1);
        EXPECT_EQ(cpu68k_regs.d[1], 2u);
        EXPECT_EQ(cpu68k_regs.d[0], 0u);
        EXPECT_EQ(chain_length(0x100), 2);
    }
    std::vector<uint32_t> starts;
    for (ipc_list* l = cpu68k_ipc_cache[0x100]; l; l = l->next) starts.push_back(l->start);
    // The newest list stands at the head of its chain.
    EXPECT_EQ(starts, (std::vector<uint32_t>{0x008200, 0x000200}));
}

// A block looks for the next one among the two that followed it last, then in the
// cache: a subroutine returning to three call sites in turn must reach each one, and
// a reset must forget every block, the one that ran last included.
TEST_F(BlockTest, BlocksGoOnWhereverTheyLead) {
    code_at(0x1000, {0x6100, 0x00FE});          // BSR.W 0x1100
    code_at(0x1004, {0x5241, 0x6100, 0x00F8});  // ADDQ.W #1,D1; BSR.W 0x1100
    code_at(0x100A, {0x5242, 0x6100, 0x00F2});  // ADDQ.W #1,D2; BSR.W 0x1100
    code_at(0x1010, {0x5243, 0x60EC});          // ADDQ.W #1,D3; BRA.B 0x1000
    code_at(0x1100, {0x5240, 0x4E75});          // ADDQ.W #1,D0; RTS
    cpu68k_regs.pc = 0x1000;
    // A budget of one clock runs one block a call: seven blocks a round.
    for (int i = 0; i < 7 * 10; i++) cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 30u);
    EXPECT_EQ(cpu68k_regs.d[1], 10u);
    EXPECT_EQ(cpu68k_regs.d[2], 10u);
    EXPECT_EQ(cpu68k_regs.d[3], 10u);
    EXPECT_EQ(cpu68k_regs.pc, 0x1000u);
    EXPECT_EQ(cpu68k_regs.a[7], TEST_STACK);
    // The same ten rounds in one run: as many clocks as they took.
    int32_t rounds = cpu68k_take_clocks();
    std::memset(cpu68k_regs.d, 0, sizeof cpu68k_regs.d);
    EXPECT_EQ(cpu68k_execute(rounds), 0);
    EXPECT_EQ(cpu68k_regs.d[0], 30u);
    EXPECT_EQ(cpu68k_regs.d[3], 10u);
    EXPECT_EQ(cpu68k_regs.pc, 0x1000u);

    code_at(0x1100, {0x5244, 0x4E75});  // ADDQ.W #1,D4; RTS
    cpu68k_reset();
    cpu68k_regs.pc = 0x1000;
    std::memset(cpu68k_regs.d, 0, sizeof cpu68k_regs.d);
    for (int i = 0; i < 7 * 2; i++) cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 0u);
    EXPECT_EQ(cpu68k_regs.d[4], 6u);
    EXPECT_EQ(cpu68k_regs.d[3], 2u);
}

TEST_F(BlockTest, CachedBlocksKeepTheirFirstDecoding) {
    code_at(TEST_CODE, {0x7005, 0x60FE});  // MOVEQ #5,D0; BRA.B *
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 5u);
    poke16(TEST_CODE, 0x7007);
    cpu68k_regs.pc = TEST_CODE;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 5u);
}

// 0xE01000 and 0xFF1000 are the same work-RAM bytes: the first is cached like ROM,
// the second is decoded afresh on every pass.
TEST_F(BlockTest, TopOfWorkRamIsNotCached) {
    code_at(0xFF1000, {0x7005, 0x60FE});  // MOVEQ #5,D0; BRA.B *
    cpu68k_regs.pc = 0xE01000;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 5u);
    cpu68k_regs.pc = 0xFF1000;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 5u);

    poke16(0xFF1000, 0x7007);
    cpu68k_regs.pc = 0xE01000;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 5u);
    cpu68k_regs.pc = 0xFF1000;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 7u);
    poke16(0xFF1000, 0x7009);
    cpu68k_regs.pc = 0xFF1000;
    cpu68k_execute(1);
    EXPECT_EQ(cpu68k_regs.d[0], 9u);

    for (ipc_list* l = cpu68k_ipc_cache[cpu68k_cache_chain(0xFF1000)]; l; l = l->next)
        EXPECT_NE(l->start, 0xFF1000u);
}

TEST_F(BlockTest, UncachedPathRunsUntilABlockEnd) {
    code_at(0xFF1000, {0x7001, 0x7402, 0x4E71, 0x60FE});  // MOVEQ; MOVEQ; NOP; BRA.B *
    cpu68k_regs.pc = 0xFF1000;
    EXPECT_EQ(cpu68k_execute(1), 8 + 8 + 4 + 10 - 1);
    EXPECT_EQ(cpu68k_regs.d[0], 1u);
    EXPECT_EQ(cpu68k_regs.d[2], 2u);
    EXPECT_EQ(cpu68k_regs.pc, 0xFF1006u);
}

// ---- leaving a block midway ----------------------------------------------------------

// A block runs as one chain of handlers, and only the instructions that end a block or
// that cpu68k_may_trap names look whether they raised an exception. So no other
// instruction may raise one: every definition, both handlers, from states that make
// the trapping ones trap (user mode, zero and random registers).
TEST_F(BlockTest, OnlyTheMarkedInstructionsLeaveTheirBlockMidway) {
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1103515245 + 12345;
        return seed >> 7;
    };
    std::set<uint32_t> leaving;  // mnemonics of instructions not ending a block that left it
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < cpu68k_iib_count; i++) {
        const iib_record& r = cpu68k_iib_table[i];
        bool ends = r.flags & CPU68K_IIB_ENDS_BLOCK;
        bool marked = ends || cpu68k_may_trap(r.mnemonic, r.flags & CPU68K_IIB_PRIVILEGED);
        for (int trial = 0; trial < 16; trial++) {
            uint16_t opcode = r.bits;
            for (int tries = 0; tries < 8; tries++) {
                opcode = uint16_t(r.bits | (rnd() & ~r.mask));
                if (cpu68k_opcode_def(opcode) == &r) break;
            }
            ASSERT_EQ(cpu68k_opcode_def(opcode), &r) << "definition " << i;
            for (bool flags : {true, false}) {
                SCOPED_TRACE(testing::Message() << "definition " << i << " opcode 0x" << std::hex << opcode
                                                << (flags ? " flags" : " plain"));
                poke16(TEST_CODE, opcode);
                for (uint32_t a = TEST_CODE + 2; a < TEST_CODE + 10; a += 2) poke16(a, rnd());
                for (int n = 0; n < 8; n++) {
                    cpu68k_regs.d[n] = trial & 1 ? rnd() : 0;
                    cpu68k_regs.a[n] = trial & 1 ? rnd() : 0;
                }
                bool user = trial & 2;
                cpu68k_regs.sr = user ? 0x0000 : 0x2000;
                cpu68k_regs.a[7] = user ? 0x00FF7000 : TEST_STACK;
                cpu68k_regs.sp = user ? TEST_STACK : 0x00FF7000;
                cpu68k_regs.stopped = 0;
                cpu68k_regs.pc = TEST_CODE;
                ASSERT_GE(cpu68k_step(flags), 0);
                if (!cpu68k_block_left) continue;
                EXPECT_TRUE(marked) << "left its block without being marked";
                if (!ends) leaving.insert(r.mnemonic);
            }
        }
    }
    testing::internal::GetCapturedStderr();
    // Each marked instruction was seen leaving, so the states above make them trap.
    EXPECT_EQ(leaving, (std::set<uint32_t>{CPU68K_M_ORSR, CPU68K_M_ANDSR, CPU68K_M_EORSR, CPU68K_M_MOVETSR,
                                           CPU68K_M_CHK, CPU68K_M_DIVU, CPU68K_M_DIVS, CPU68K_M_MOVETUSP,
                                           CPU68K_M_MOVEFUSP}));
}

// Inside a block, an instruction that raised an exception is its block's last: the
// entries after it do not run, and the run goes on at the exception's handler.
struct midway_case {
    const char* name;
    std::vector<uint16_t> code;  // at TEST_CODE; MOVEQ #1,D7 follows
    uint32_t sr;
    uint32_t vector;
};

const midway_case MIDWAY_CASES[] = {
    {"DIVU by zero", {0x80C1}, 0x2000, 5},
    {"DIVS by zero", {0x81C1}, 0x2000, 5},
    {"CHK out of bounds", {0x7005, 0x4182}, 0x2000, 6},  // MOVEQ #5,D0; CHK D2,D0 with D2 = 0
    {"ORI to SR in user mode", {0x007C, 0x0000}, 0x0000, 8},
    {"ANDI to SR in user mode", {0x027C, 0xFFFF}, 0x0000, 8},
    {"EORI to SR in user mode", {0x0A7C, 0x0000}, 0x0000, 8},
    {"MOVE to SR in user mode", {0x46C0}, 0x0000, 8},
    {"MOVE USP in user mode", {0x4E60}, 0x0000, 8},
};

TEST_F(BlockTest, AnExceptionEndsItsBlock) {
    for (const midway_case& c : MIDWAY_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        uint32_t a = TEST_CODE;
        for (uint16_t w : c.code) poke16(a, w), a += 2;
        code_at(a, {0x7E01, 0x60FE});  // MOVEQ #1,D7; BRA.B *
        uint32_t handler = 0x3000 + 0x10 * c.vector;
        poke32(c.vector * 4, handler);
        code_at(handler, {0x7C01, 0x60FE});  // MOVEQ #1,D6; BRA.B *
        cpu68k_regs.sr = c.sr;
        if (!(c.sr & SR_S)) {
            cpu68k_regs.sp = TEST_STACK;
            cpu68k_regs.a[7] = 0x00FF7000;
        }
        cpu68k_execute(1);
        EXPECT_EQ(cpu68k_regs.d[7], 0u) << "the instruction after the exception ran";
        EXPECT_EQ(cpu68k_regs.pc, handler);
        cpu68k_execute(1);
        EXPECT_EQ(cpu68k_regs.d[6], 1u);
        EXPECT_EQ(cpu68k_regs.pc, handler + 2);
    }
}

// A block cut short at its cap runs whole, as one chain of handlers.
TEST_F(BlockTest, ABlockCutShortRunsWhole) {
    for (uint32_t a = 0x2000; a < 0x2000 + 2 * CPU68K_BLOCK_CAP; a += 2) poke16(a, 0x5280);  // ADDQ.L #1,D0
    code_at(0x2000 + 2 * CPU68K_BLOCK_CAP, {0x60FE});
    cpu68k_regs.pc = 0x2000;
    testing::internal::CaptureStderr();
    int32_t over = cpu68k_execute(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cpu68k_regs.d[0], CPU68K_BLOCK_CAP);
    EXPECT_EQ(cpu68k_regs.pc, 0x2000 + 2 * CPU68K_BLOCK_CAP);
    EXPECT_EQ(over, int32_t(8 * CPU68K_BLOCK_CAP) - 1);
}

// ---- budget -----------------------------------------------------------------------

struct budget_case {
    const char* name;
    int32_t budget;
    int32_t result;
    int32_t clocks;
};

const budget_case BUDGET_CASES[] = {
    {"one block overshoots", 10, 30, 40},
    {"exactly one block", 40, 0, 40},
    {"a second block starts while budget is left", 41, 39, 80},
    {"two and a bit", 90, 30, 120},
};

TEST_F(BlockTest, RunsWholeBlocksAndReturnsTheOvershoot) {
    for (const budget_case& c : BUDGET_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Seven NOPs and JMP (abs.L) back: 7 x 4 + 12 = 40 clocks.
        code_at(TEST_CODE, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4EF9, 0x0000, 0x1000});
        EXPECT_EQ(cpu68k_execute(c.budget), c.result);
        EXPECT_EQ(cpu68k_clocks, c.clocks);
        EXPECT_EQ(cpu68k_regs.pc, TEST_CODE);
    }
}

// ---- halts ------------------------------------------------------------------------

struct invalid_case {
    const char* name;
    uint32_t at;
    const char* message;
    int32_t result;
    uint32_t pc;
};

const invalid_case INVALID_CASES[] = {
    {"cached block", TEST_CODE, "Invalid instruction @ 00001002", -100, TEST_CODE},
    {"top of work RAM", 0xFF1000, "Invalid instruction (iib assert) @ 00FF1002\n", -96, 0xFF1002},
};

TEST_F(BlockTest, InvalidOpcodeHalts) {
    for (const invalid_case& c : INVALID_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        code_at(c.at, {0x4E71, 0x4E7A});  // NOP; MOVEC
        cpu68k_regs.pc = c.at;
        testing::internal::CaptureStderr();
        int32_t r = cpu68k_execute(100);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(cpu68k_halted, 1);
        EXPECT_EQ(cpu68k_regs.pc, c.pc);
        EXPECT_STREQ(emu_error_text(), c.message);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// ---- reset ------------------------------------------------------------------------

TEST_F(BlockTest, ResetStartsFromTheVectors) {
    code_at(TEST_CODE, {0x7005, 0x60FE});
    cpu68k_execute(100);
    ASSERT_GT(chain_length(cpu68k_cache_chain(TEST_CODE)), 0);
    for (int i = 0; i < 8; i++) cpu68k_regs.d[i] = 0x1000u * i + 1;
    cpu68k_regs.a[3] = 0x3333;
    cpu68k_regs.sr = 0xABCD2715;
    cpu68k_regs.stopped = 1;
    cpu68k_regs.pending = 4;
    cpu68k_hold_irq = 1;
    cpu68k_halted = 1;
    cpu68k_ram[0x1234] = 0x55;
    poke32(0, 0x00FFFE00);
    poke32(4, 0x00000400);

    cpu68k_reset();

    EXPECT_EQ(cpu68k_regs.sr, 0xABCD2000u);
    EXPECT_EQ(cpu68k_regs.pc, 0x400u);
    EXPECT_EQ(cpu68k_regs.a[7], 0x00FFFE00u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(cpu68k_regs.d[i], 0x1000u * i + 1);
    EXPECT_EQ(cpu68k_regs.a[3], 0x3333u);
    EXPECT_EQ(cpu68k_regs.stopped, 0);
    EXPECT_EQ(cpu68k_regs.pending, 0);
    EXPECT_EQ(cpu68k_hold_irq, 0);
    EXPECT_EQ(cpu68k_halted, 0);
    EXPECT_EQ(cpu68k_clocks, 0);
    EXPECT_EQ(cpu68k_ram[0x1234], 0);
    for (ipc_list* head : cpu68k_ipc_cache) EXPECT_EQ(head, nullptr);
}

TEST_F(BlockTest, TakeClocksZeroesTheCount) {
    code_at(TEST_CODE, {0x60FE});
    cpu68k_execute(95);
    EXPECT_EQ(cpu68k_clocks, 100);
    EXPECT_EQ(cpu68k_take_clocks(), 100);
    EXPECT_EQ(cpu68k_clocks, 0);
}

}  // namespace
