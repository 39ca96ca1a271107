// Every definition of opcode lines 0-4 that has two handlers, run from random states
// through both: the plain handler must do exactly what the flags handler does to the
// registers and memory, and leave the SR alone (but for the bit operations, which set
// Z in both, and the instructions that load the SR, where both load it). The flags
// handler may change no flag outside its definition's set mask.
#include <cstring>
#include <random>
#include <vector>

#include "line04_fixture.h"

namespace {

constexpr uint32_t LAST_LINE4_DEFINITION = 783;
constexpr int TRIALS = 12;

// Mnemonic ids of the rows whose two handlers share their SR work.
constexpr uint32_t M_BTST = 17, M_BSET = 20, M_MOVETSR = 26, M_STOP = 50, M_RTE = 53, M_RTR = 55;

// Writes to the flat pages are recorded, with the bytes they replaced, so that a run
// can be undone and two runs compared write by write.
struct write_rec {
    uint32_t address;
    int size;
    uint32_t value;
    uint8_t old[4];
    bool operator==(const write_rec& o) const {
        return address == o.address && size == o.size && value == o.value;
    }
};
std::vector<write_rec> writes;

void record(uint32_t a, int size, uint32_t v) {
    uint8_t* flat = cpu68k_test_memory();
    write_rec w{a, size, v, {}};
    for (int i = 0; i < size; i++) {
        w.old[i] = flat[a + uint32_t(i)];
        flat[a + uint32_t(i)] = uint8_t(v >> (8 * (size - 1 - i)));
    }
    writes.push_back(w);
}
void store_byte(uint32_t a, uint8_t v) { record(a, 1, v); }
void store_word(uint32_t a, uint16_t v) { record(a, 2, v); }
void store_long(uint32_t a, uint32_t v) { record(a, 4, v); }

void undo_writes() {
    uint8_t* flat = cpu68k_test_memory();
    for (size_t i = writes.size(); i-- > 0;)
        for (int b = 0; b < writes[i].size; b++) flat[writes[i].address + uint32_t(b)] = writes[i].old[b];
    writes.clear();
}

// The SR bits of a flag mask in the definitions' own order.
uint32_t sr_bits(uint32_t cc) {
    return (cc & CPU68K_CC_X ? SR_X : 0) | (cc & CPU68K_CC_N ? SR_N : 0) | (cc & CPU68K_CC_Z ? SR_Z : 0) |
           (cc & CPU68K_CC_V ? SR_V : 0) | (cc & CPU68K_CC_C ? SR_C : 0);
}

int field_width(uint32_t type) {
    if (type <= CPU68K_OT_AIDX || type == CPU68K_OT_F3) return 3;
    if (type == CPU68K_OT_F4) return 4;
    if (type == CPU68K_OT_F8U || type == CPU68K_OT_F8S) return 8;
    if (type == CPU68K_OT_F12) return 12;
    return 0;
}

struct machine {
    uint32_t d[8], a[8], sp, sr, pc;
    uint16_t stopped;
    int left;
};

machine capture() {
    machine m;
    std::memcpy(m.d, cpu68k_regs.d, sizeof m.d);
    std::memcpy(m.a, cpu68k_regs.a, sizeof m.a);
    m.sp = cpu68k_regs.sp;
    m.sr = cpu68k_regs.sr;
    m.pc = cpu68k_regs.pc;
    m.stopped = cpu68k_regs.stopped;
    m.left = cpu68k_block_left;
    return m;
}

void restore(const machine& m) {
    std::memcpy(cpu68k_regs.d, m.d, sizeof m.d);
    std::memcpy(cpu68k_regs.a, m.a, sizeof m.a);
    cpu68k_regs.sp = m.sp;
    cpu68k_regs.sr = m.sr;
    cpu68k_regs.pc = m.pc;
    cpu68k_regs.stopped = m.stopped;
}

class VariantTest : public Line04Test {
protected:
    std::mt19937 rng{0x68000};

    uint32_t rnd() { return uint32_t(rng()); }

    // An even address in the work RAM or in the filled part of the flat memory,
    // sometimes with junk above bit 23.
    uint32_t address() {
        uint32_t a = rnd() & 1 ? 0xFF0000 | (rnd() & 0xFFFE) : 0x10000 + (rnd() & 0x1FFFE);
        if (rnd() % 4 == 0) a |= rnd() & 0xFF000000;
        return a;
    }

    uint16_t index_word() { return uint16_t(rnd() & 0xF8FF); }

    // The extension words of one operand.
    void operand_words(uint32_t type, std::vector<uint16_t>* code) {
        switch (type) {
        case CPU68K_OT_ADIS: code->push_back(uint16_t((rnd() & 0x7FE) - 0x400)); break;
        case CPU68K_OT_AIDX:
        case CPU68K_OT_PCIDX: code->push_back(index_word()); break;
        case CPU68K_OT_ABSW:
        case CPU68K_OT_PCDIS:
        case CPU68K_OT_IMMB:
        case CPU68K_OT_IMMW: code->push_back(uint16_t(rnd())); break;
        case CPU68K_OT_ABSL: {
            uint32_t a = address();
            code->push_back(uint16_t(a >> 16));
            code->push_back(uint16_t(a));
            break;
        }
        case CPU68K_OT_IMML:
            code->push_back(uint16_t(rnd()));
            code->push_back(uint16_t(rnd()));
            break;
        default: break;
        }
    }

    // An opcode of the definition with random register fields, and its words.
    std::vector<uint16_t> instruction(const iib_record& r) {
        uint32_t op = r.bits;
        uint32_t spos = r.stype == CPU68K_OT_F12 ? 0 : (r.fieldpos & 15), dpos = r.fieldpos >> 4 & 15;
        if (int w = field_width(r.stype)) {
            uint32_t v = rnd() & ((1u << w) - 1);
            if (v == 0 && (r.flags & CPU68K_IIB_NO_ZERO)) v = 1;
            op |= v << spos;
        }
        if (int w = field_width(r.dtype)) op |= (rnd() & ((1u << w) - 1)) << dpos;
        std::vector<uint16_t> code = {uint16_t(op)};
        operand_words(r.stype, &code);
        operand_words(r.dtype, &code);
        return code;
    }

    machine random_state() {
        machine m{};
        bool small = rnd() & 1;
        for (uint32_t& d : m.d) d = small ? rnd() & 0x3F : rnd();
        for (int i = 0; i < 7; i++) m.a[i] = address();
        m.a[7] = 0xFF1000 + (rnd() & 0xDFFE);
        m.sp = 0xFF1000 + (rnd() & 0xDFFE);
        m.sr = (rnd() & 0x071F) | (rnd() % 4 ? SR_S : 0);
        m.pc = TEST_CODE;
        return m;
    }
};

TEST_F(VariantTest, PlainAndFlagsHandlersAgree) {
    // Random memory to read from; the work RAM is put back from its copy after each run.
    uint8_t* flat = cpu68k_test_memory();
    for (uint32_t a = 0; a < 0x40000; a++) flat[a] = uint8_t(rnd());
    for (uint32_t v = 0; v < 256; v++) poke32(v * 4, 0x20000 + (rnd() & 0xFFFE));
    for (uint32_t i = 0; i < CPU68K_RAM_BYTES; i++) cpu68k_ram[i] = uint8_t(rnd());
    std::vector<uint8_t> ram(cpu68k_ram, cpu68k_ram + CPU68K_RAM_BYTES), ram_flags(CPU68K_RAM_BYTES);
    for (int p = 0; p < 0xE00; p++) {
        mem68k_store_byte_table[p] = store_byte;
        mem68k_store_word_table[p] = store_word;
        mem68k_store_long_table[p] = store_long;
    }

    int rows = 0;
    for (uint32_t i = 0; i <= LAST_LINE4_DEFINITION; i++) {
        const iib_record& r = cpu68k_iib_table[i];
        uint32_t set = cpu68k_iib_set(r.flags);
        if (!set) continue;
        rows++;
        ASSERT_NE(cpu68k_handler_pairs[i].plain, cpu68k_handler_pairs[i].flags) << "definition " << i;
        bool bit_op = r.mnemonic >= M_BTST && r.mnemonic <= M_BSET;
        bool loads_sr = r.mnemonic == M_MOVETSR || r.mnemonic == M_STOP || r.mnemonic == M_RTE || r.mnemonic == M_RTR;
        for (int t = 0; t < TRIALS; t++) {
            std::vector<uint16_t> code = instruction(r);
            SCOPED_TRACE(testing::Message() << "definition " << i << " opcode 0x" << std::hex << code[0] << " trial "
                                            << std::dec << t);
            ASSERT_EQ(cpu68k_opcode_def(code[0]), &r);
            uint32_t at = TEST_CODE;
            for (uint16_t w : code) poke16(at, w), at += 2;
            machine start = random_state();

            restore(start);
            std::memcpy(cpu68k_ram, ram.data(), ram.size());
            ASSERT_GE(cpu68k_step(true), 0);
            machine f = capture();
            std::vector<write_rec> writes_f = writes;
            std::memcpy(ram_flags.data(), cpu68k_ram, ram.size());
            undo_writes();

            restore(start);
            std::memcpy(cpu68k_ram, ram.data(), ram.size());
            cpu68k_step(false);
            machine p = capture();
            std::vector<write_rec> writes_p = writes;
            undo_writes();

            EXPECT_EQ(std::memcmp(p.d, f.d, sizeof p.d), 0) << "data registers";
            EXPECT_EQ(std::memcmp(p.a, f.a, sizeof p.a), 0) << "address registers";
            EXPECT_EQ(p.sp, f.sp);
            EXPECT_EQ(p.pc, f.pc);
            EXPECT_EQ(p.stopped, f.stopped);
            EXPECT_EQ(p.left, f.left) << "exception";
            EXPECT_TRUE(writes_p == writes_f) << "writes through the page tables";

            // The exception frame's SR may differ in the flags the flags handler set
            // before raising (CHK's N).
            uint32_t stacked_flags = f.left ? ((f.a[7] + 1) & 0xFFFF) : 0xFFFFFFFF;
            bool same_ram = std::memcmp(cpu68k_ram, ram_flags.data(), ram.size()) == 0;
            for (uint32_t b = 0; !same_ram && b < CPU68K_RAM_BYTES; b++) {
                uint32_t mask = b == stacked_flags ? ~sr_bits(set) & 0xFF : 0xFF;
                if ((cpu68k_ram[b] ^ ram_flags[b]) & mask) {
                    ADD_FAILURE() << "work RAM differs at offset 0x" << std::hex << b;
                    break;
                }
            }

            uint32_t entry = start.sr | (f.left ? SR_S : 0);
            if (bit_op || loads_sr) {
                EXPECT_EQ(p.sr, f.sr) << "both variants do the same SR work";
                if (bit_op) {
                    EXPECT_EQ((p.sr ^ start.sr) & ~SR_Z, 0u) << std::hex << p.sr;
                }
            } else {
                EXPECT_EQ(p.sr, entry) << std::hex << "plain variant changed SR to " << p.sr;
                EXPECT_EQ((f.sr ^ entry) & ~sr_bits(set), 0u) << std::hex << "flags outside the set mask: " << f.sr;
            }
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(rows, 676) << "two-handler definitions of lines 0-4";
}

}  // namespace
