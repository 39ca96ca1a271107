/*
 * Checks the decoder tables that cpu68k_init builds: the definition records, the lookup from each
 * of the 65536 opcodes to its definition, and the plain/flags handler pairs. One test rebuilds the
 * opcode map on its own from each record's mask, fixed bits and operand fields and compares it
 * with cpu68k_opcode_def. Others pin the definition numbers of sample opcodes, the line order of
 * the records, the flag masks, the block-ending and privileged flags, and the lowest-set-bit
 * table. The last test checks that a second init resets run-time state. Init runs once per suite,
 * and every test reads the same tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "cpu68k/cpu68k.h"

namespace {

class Cpu68kTables : public ::testing::Test {
protected:
    // Init runs once for the whole suite; the last test calls it again.
    static void SetUpTestSuite() { ASSERT_EQ(cpu68k_init(), 0); }
};

TEST_F(Cpu68kTables, RegistersEveryValidOpcodeOnce) {
    // 1615 definitions, matching the contiguous ranges below (0-1614), which together claim 54600
    // of the 65536 opcodes.
    EXPECT_EQ(cpu68k_iib_count, 1615u);
    EXPECT_EQ(CPU68K_IIB_COUNT, cpu68k_iib_count);
    EXPECT_EQ(cpu68k_opcode_count, 54600);
    int valid = 0;
    // Counts the opcodes the lookup resolves, which must equal the recorded opcode count.
    for (uint32_t op = 0; op < 65536; op++) valid += cpu68k_opcode_def(uint16_t(op)) != nullptr;
    EXPECT_EQ(valid, 54600);
    // The table ends with an all-zero record, and the pairs with two nulls.
    const iib_record& end = cpu68k_iib_table[cpu68k_iib_count];
    // The OR of the fields is zero only if each field is zero.
    EXPECT_EQ(end.mask | end.bits | end.mnemonic | end.clocks | end.words, 0u);
    EXPECT_EQ(cpu68k_handler_pairs[cpu68k_iib_count].plain, nullptr);
    EXPECT_EQ(cpu68k_handler_pairs[cpu68k_iib_count].flags, nullptr);
}

// Width of the opcode field an operand type takes.
int field_bits(uint32_t type) {
    if (type <= CPU68K_OT_AIDX || type == CPU68K_OT_F3) return 3;
    if (type == CPU68K_OT_F4) return 4;
    if (type == CPU68K_OT_F8U || type == CPU68K_OT_F8S) return 8;
    if (type == CPU68K_OT_F12) return 12;
    return 0;
}

// The opcode table, expanded here from the definitions alone: each definition's fixed
// bits with every value of its fields, a field value 0 left out where the definition
// says so. Each opcode must be claimed once, by the definition the table names.
TEST_F(Cpu68kTables, OpcodeTableIsTheExpansionOfTheDefinitions) {
    std::vector<int> owner(65536, -1);
    int claims = 0, twice = 0;
    for (uint32_t i = 0; i < cpu68k_iib_count; i++) {
        const iib_record& r = cpu68k_iib_table[i];
        // A 12-bit source field always starts at bit 0. Otherwise the low nibble of fieldpos
        // places the source field and the high nibble places the destination field.
        uint32_t spos = r.stype == CPU68K_OT_F12 ? 0 : (r.fieldpos & 15), dpos = r.fieldpos >> 4 & 15;
        int sbits = field_bits(r.stype), dbits = field_bits(r.dtype);
        // For example, a 3-bit source at bit 9 and a 3-bit destination at bit 0 give 0x0E00 |
        // 0x0007 = 0x0E07.
        uint32_t fields = ((1u << sbits) - 1) << spos | ((1u << dbits) - 1) << dpos;
        EXPECT_EQ(fields & r.mask, 0u) << "definition " << i;
        // Every opcode bit must be either fixed by the mask or part of a field, with no overlap,
        // so expanding the fields yields exactly the opcodes that match.
        EXPECT_EQ((fields | r.mask) & 0xFFFF, 0xFFFFu) << "definition " << i;
        // NO_ZERO drops field value 0 only for the field types listed; with it set, a 3-bit field
        // yields values 1-7.
        bool skip_zero = (r.flags & CPU68K_IIB_NO_ZERO) &&
                         (r.stype == CPU68K_OT_F3 || r.stype == CPU68K_OT_F4 || r.stype == CPU68K_OT_F8U);
        for (uint32_t s = skip_zero ? 1 : 0; s < (1u << sbits); s++)
            for (uint32_t d = 0; d < (1u << dbits); d++) {
                uint32_t op = r.bits | s << spos | d << dpos;
                // Counts opcodes claimed by a second definition; owner keeps the last claimer.
                twice += owner[op] >= 0;
                owner[op] = int(i);
                claims++;
            }
    }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(claims, cpu68k_opcode_count);
    int wrong = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        const iib_record* r = cpu68k_opcode_def(uint16_t(op));
        // The definition index is the pointer's offset into the table, or -1 for an invalid
        // opcode.
        int have = r ? int(r - cpu68k_iib_table) : -1;
        if (have != owner[op] && wrong++ < 5) ADD_FAILURE() << "opcode " << op << ": " << have << " for " << owner[op];
        if (r) {
            EXPECT_EQ(cpu68k_opcode_handlers(uint16_t(op)).plain, cpu68k_handler_pairs[have].plain);
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct resolve_case {
    const char* name;
    uint16_t opcode;
    int definition;  // -1: invalid
};

// Definition numbers from the ordering of the instruction tables.
const resolve_case RESOLVE_CASES[] = {
    {"ILLEGAL", 0x4AFC, 723},
    {"line A, low bits 0", 0xA000, 1613},
    {"line A, any low bits", 0xA123, 1613},
    {"line F", 0xF000, 1614},
    {"line F, all ones", 0xFFFF, 1614},
    {"ADDQ.B #8,D0 is the implied-8 form", 0x5000, 836},
    {"ADDQ.B #8,D7 is the implied-8 form", 0x5007, 836},
    {"ADDQ.B #1,D0 is the field form", 0x5200, 784},
    {"BRA with displacement 0 is BRA.W", 0x6000, 1032},
    {"BRA.B", 0x6002, 1048},
    {"BRA.B displacement -1", 0x60FF, 1048},
    {"BSR.W", 0x6100, 1047},
    {"MOVE.B A0,D0", 0x1008, 231},
    {"MOVE.B A7,D3", 0x160F, 231},
    {"ORI.B #,D0", 0x0000, 0},
    {"ORI to CCR", 0x003C, 24},
    {"MOVEQ", 0x7E80, 1064},
    {"NOP", 0x4E71, 746},
    {"RTS", 0x4E75, 749},
    {"TRAP #15", 0x4E4F, 740},
    {"DBF D3", 0x51CB, 1031},
    {"EOR.L D1,D2", 0xB382, 1294},
    {"LSR.B #8,D0", 0xE008, 1500},
    {"ROL.W (A0)", 0xE7D0, 1606},
    {"EXG D0,A1", 0xC189, 1397},
    {"RTD (68010) is invalid", 0x4E74, -1},
    {"MOVEC is invalid", 0x4E7A, -1},
    {"MOVEQ with bit 8 set is invalid", 0x7100, -1},
    {"TAS d8(PC,Xn) is invalid", 0x4AFB, -1},
    {"MOVES is invalid", 0x0E10, -1},
    {"AND.L D0,D0 destination form is invalid", 0xC180, -1},
};

TEST_F(Cpu68kTables, ResolvesOpcodes) {
    for (const resolve_case& c : RESOLVE_CASES) {
        SCOPED_TRACE(c.name);
        const iib_record* r = cpu68k_opcode_def(c.opcode);
        // An invalid opcode must give no definition and null in both handler slots.
        if (c.definition < 0) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(cpu68k_opcode_handlers(c.opcode).plain, nullptr);
            EXPECT_EQ(cpu68k_opcode_handlers(c.opcode).flags, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        // The record's own index must equal its position, and the opcode must match its fixed bits
        // under its mask.
        EXPECT_EQ(int(r->index), c.definition);
        EXPECT_EQ(r, &cpu68k_iib_table[c.definition]);
        EXPECT_EQ(c.opcode & r->mask, r->bits);
        EXPECT_EQ(cpu68k_opcode_handlers(c.opcode).plain, cpu68k_handler_pairs[c.definition].plain);
        EXPECT_EQ(cpu68k_opcode_handlers(c.opcode).flags, cpu68k_handler_pairs[c.definition].flags);
    }
}

struct line_range {
    int line, first, last;
};

const line_range LINE_RANGES[] = {
    {0x0, 0, 222},     {0x1, 223, 318},   {0x2, 319, 426},   {0x3, 427, 534},
    {0x4, 535, 783},   {0x5, 784, 1031},  {0x6, 1032, 1063}, {0x7, 1064, 1064},
    {0x8, 1065, 1142}, {0x9, 1143, 1229}, {0xB, 1230, 1316}, {0xC, 1317, 1397},
    {0xD, 1398, 1484}, {0xE, 1485, 1612}, {0xA, 1613, 1613}, {0xF, 1614, 1614},
};

TEST_F(Cpu68kTables, DefinitionsStandInLineOrder) {
    for (const line_range& g : LINE_RANGES) {
        SCOPED_TRACE(g.line);
        for (int i = g.first; i <= g.last; i++) {
            // bits >> 12 is the top nibble of the fixed bits, the line number.
            EXPECT_EQ(cpu68k_iib_table[i].bits >> 12, g.line) << "definition " << i;
            EXPECT_EQ(int(cpu68k_iib_table[i].index), i);
        }
    }
}

TEST_F(Cpu68kTables, HandlerPairs) {
    std::set<cpu68k_handler> distinct;
    int singles = 0;
    for (uint32_t i = 0; i < cpu68k_iib_count; i++) {
        const cpu68k_handler_pair& p = cpu68k_handler_pairs[i];
        ASSERT_NE(p.plain, nullptr);
        ASSERT_NE(p.flags, nullptr);
        distinct.insert(p.plain);
        distinct.insert(p.flags);
        bool single = p.plain == p.flags;
        singles += single;
        // One handler serves both slots exactly when the definition sets no flag.
        EXPECT_EQ(single, cpu68k_iib_set(cpu68k_iib_table[i].flags) == 0) << "definition " << i;
    }
    // 345 definitions use one handler for both slots, and across all pairs there are 2885 distinct
    // handlers.
    EXPECT_EQ(singles, 345);
    EXPECT_EQ(distinct.size(), 2885u);
}

// Mnemonic ids of the definitions that end a block and of the privileged ones.
const std::set<uint32_t> ENDS_BLOCK = {0, 46, 47, 48, 50, 53, 54, 55, 56, 57, 60, 61, 62, 63, 74, 75};

TEST_F(Cpu68kTables, BlockEndsAndPrivilege) {
    std::set<uint16_t> privileged;
    for (uint32_t i = 0; i < cpu68k_iib_count; i++) {
        const iib_record& r = cpu68k_iib_table[i];
        SCOPED_TRACE(i);
        // The ENDS_BLOCK flag must be set exactly on the definitions whose mnemonic id is in
        // ENDS_BLOCK.
        EXPECT_EQ((r.flags & CPU68K_IIB_ENDS_BLOCK) != 0, ENDS_BLOCK.count(r.mnemonic) != 0);
        // Masking off the low six bits folds each privileged instruction to one value. RESET
        // 0x4E70, STOP 0x4E72 and RTE 0x4E73 all give 0x4E40, and ORI to SR 0x007C gives 0x0040.
        if (r.flags & CPU68K_IIB_PRIVILEGED) privileged.insert(r.bits & 0xFFC0);
    }
    // ORI, ANDI, EORI to SR; MOVE to SR; RESET, STOP, RTE.
    EXPECT_EQ(privileged, (std::set<uint16_t>{0x0040, 0x0240, 0x0A40, 0x46C0, 0x4E40}));
}

// Expected results of cpu68k_iib_used and cpu68k_iib_set for one opcode's definition, as
// CPU68K_CC_* masks.
struct mask_case {
    const char* name;
    uint16_t opcode;
    uint8_t used, set;
};

// NEGX, NBCD and ADDX list Z as used because they can only clear it, keeping a Z that was set
// before. ROL leaves X alone, so X is absent from its set mask.
const mask_case MASK_CASES[] = {
    {"NEGX.B D0", 0x4000, CPU68K_CC_X | CPU68K_CC_Z, CPU68K_CC_ALL},
    {"NBCD D0", 0x4800, CPU68K_CC_X | CPU68K_CC_Z, CPU68K_CC_ALL},
    {"CLR.W D0", 0x4240, 0, CPU68K_CC_N | CPU68K_CC_Z | CPU68K_CC_V | CPU68K_CC_C},
    {"ORI to CCR", 0x003C, CPU68K_CC_ALL, 0},
    {"ADDX.B D0,D0", 0xD100, CPU68K_CC_X | CPU68K_CC_Z, CPU68K_CC_ALL},
    {"ROXL.B #1,D0", 0xE310, CPU68K_CC_X, CPU68K_CC_ALL},
    {"ROL.B #1,D0", 0xE318, 0, CPU68K_CC_N | CPU68K_CC_Z | CPU68K_CC_V | CPU68K_CC_C},
    {"BNE.B", 0x6602, CPU68K_CC_ALL, 0},
    {"TRAPV", 0x4E76, CPU68K_CC_V, 0},
    {"CHK.W D0,D0", 0x4180, 0, CPU68K_CC_N},
};

TEST_F(Cpu68kTables, FlagMasks) {
    for (const mask_case& c : MASK_CASES) {
        SCOPED_TRACE(c.name);
        const iib_record* r = cpu68k_opcode_def(c.opcode);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(cpu68k_iib_used(r->flags), c.used);
        EXPECT_EQ(cpu68k_iib_set(r->flags), c.set);
    }
}

TEST_F(Cpu68kTables, LowestSetBitTable) {
    // Index 0 has no set bit and maps to 8, one past bit 7. 0x6C is 0110 1100, so its lowest set
    // bit is 2.
    EXPECT_EQ(cpu68k_lsb_table[0], 8);
    EXPECT_EQ(cpu68k_lsb_table[1], 0);
    EXPECT_EQ(cpu68k_lsb_table[0x80], 7);
    EXPECT_EQ(cpu68k_lsb_table[0x6C], 2);
    // The loop starts at 1 because __builtin_ctz is undefined for 0.
    for (int i = 1; i < 256; i++) EXPECT_EQ(cpu68k_lsb_table[i], __builtin_ctz(unsigned(i))) << i;
}

TEST_F(Cpu68kTables, SecondInitResetsTheRunTimeState) {
    // Leave traces that the second init must clear.
    cpu68k_regs.d[3] = 0x12345678;
    cpu68k_regs.pending = 6;
    cpu68k_hold_irq = 1;
    // The table is overwritten so the checks below show that init rebuilds it.
    std::memset(cpu68k_lsb_table, 0xEE, sizeof cpu68k_lsb_table);

    ASSERT_EQ(cpu68k_init(), 0);
    EXPECT_EQ(cpu68k_lsb_table[0], 8);
    EXPECT_EQ(cpu68k_lsb_table[0x6C], 2);
    EXPECT_EQ(cpu68k_regs.d[3], 0u);
    EXPECT_EQ(cpu68k_regs.pending, 0);
    EXPECT_EQ(cpu68k_hold_irq, 0);
    // After the second init, the decoder still resolves RTS to definition 749.
    EXPECT_EQ(cpu68k_opcode_def(0x4E75), &cpu68k_iib_table[749]);
}

}  // namespace
