// Every shift and rotate kind, size and count against a reference that moves one bit at
// a time: register counts 0-63 (and the count register's bits above 6 ignored),
// immediate counts 1-8 and the memory forms, with X clear and set, through both the
// flags variant (result and all five flags) and the plain variant (result, SR kept).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "tests/cpu68k/cpu68k_fixture.h"

namespace {

// The order matches the two-bit kind field of the opcode: bits 4-3 in the register forms (k << 3)
// and bits 10-9 in the memory forms (k << 9). KIND_NAME is indexed [left][k] by the direction bit.
enum kind { AS, LS, ROX, RO };
const char* const KIND_NAME[2][4] = {{"ASR", "LSR", "ROXR", "ROR"}, {"ASL", "LSL", "ROXL", "ROL"}};

// The expected low `width` bits of the operand and the five condition bits as SR_* masks.
struct reference_result {
    uint32_t value;
    uint32_t ccr;  // X N Z V C
};

// Shifts `v` one bit per pass, `n` times. Left: the top bit leaves, and 0, X (ROXL) or the leaving
// bit (ROL) enters at bit 0, while V records any change of the top bit along the way. Right: ASR
// copies the top bit, ROXR brings in X and ROR brings in the leaving bit. C is the last bit out,
// and X follows it except for ROL/ROR. For example, ASL.B #1 of 0x40 gives 0x80 with N and V set
// and C and X clear.
reference_result reference(int k, bool left, int width, uint32_t v, uint32_t n, uint32_t ccr) {
    // The 32-bit case is written out because 1u << 32 is undefined.
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const uint32_t msb = 1u << (width - 1);
    v &= mask;
    bool x = ccr & SR_X;
    bool c = false, overflow = false;
    for (uint32_t i = 0; i < n; i++) {
        bool out;
        if (left) {
            out = v & msb;
            uint32_t in = k == ROX ? x : k == RO ? out : 0;
            uint32_t sign = v & msb;
            v = ((v << 1) | in) & mask;
            if ((v & msb) != sign) overflow = true;
        } else {
            out = v & 1;
            uint32_t in = k == AS ? (v & msb) : k == ROX ? (x ? msb : 0) : k == RO ? (out ? msb : 0) : 0;
            v = (v >> 1) | in;
        }
        c = out;
        if (k != RO) x = out;
    }
    // With a count of 0 no bit moves: C is cleared, except that ROXL/ROXR copy X into it, and X
    // keeps its value.
    if (n == 0) c = k == ROX && x;
    // Only ASL can change the sign on the way.
    if (!(k == AS && left)) overflow = false;
    uint32_t f = 0;
    if (x) f |= SR_X;
    if (v & msb) f |= SR_N;
    if (v == 0) f |= SR_Z;
    if (overflow) f |= SR_V;
    if (c) f |= SR_C;
    return {v, f};
}

// Sixteen fixed boundary patterns plus twelve from a fixed-seed generator, so every run and every
// failure repeats.
std::vector<uint32_t> operand_values() {
    std::vector<uint32_t> v = {0,          1,          0x80,       0x7F,       0xFF,       0x8000,
                               0x7FFF,     0xFFFF,     0x80000000, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000001,
                               0x55555555, 0xAAAAAAAA, 0x00018001, 0xC0000003};
    std::mt19937 rng(0x5EED68);
    for (int i = 0; i < 12; i++) v.push_back(uint32_t(rng()));
    return v;
}

class ShiftTest : public Cpu68kTest {
protected:
    // Runs the instruction at TEST_CODE with D0 = `d0`, D1 = `d1` and the given CCR through
    // the chosen variant, and compares with the reference.
    void check(const char* what, int k, bool left, int size, uint32_t d0, uint32_t d1, uint32_t count,
               uint32_t ccr, bool flags, int* failures) {
        int width = size == 1 ? 8 : size == 2 ? 16 : 32;
        uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        cpu68k_regs.d[0] = d0;
        cpu68k_regs.d[1] = d1;
        cpu68k_regs.pc = TEST_CODE;
        // 0x2700 sets supervisor mode with interrupt mask 7. The comparison expects those bits
        // back unchanged.
        cpu68k_regs.sr = 0x2700 | ccr;
        cpu68k_step(flags);
        reference_result want = reference(k, left, width, d0, count, ccr);
        // Only the low `width` bits of D0 may change; for example, a byte shift of 0x12345678
        // keeps 0x123456 in the upper bits.
        uint32_t want_d0 = (d0 & ~mask) | want.value;
        // The plain variant must leave the CCR exactly as it was, whatever the result.
        uint32_t want_sr = 0x2700 | (flags ? want.ccr : ccr);
        // Besides D0 and SR, D1 (the count register) must be untouched and PC must have moved by
        // one word.
        if (cpu68k_regs.d[0] != want_d0 || (cpu68k_regs.sr & 0xFFFF) != want_sr || cpu68k_regs.d[1] != d1 ||
            cpu68k_regs.pc != TEST_CODE + 2) {
            // Every mismatch is counted, but only the first ten are reported, which keeps the
            // output readable across thousands of runs.
            if (++*failures <= 10)
                ADD_FAILURE() << what << " " << KIND_NAME[left][k] << " size " << size << " count " << count
                              << (flags ? " flags" : " plain") << std::hex << ": D0 " << d0 << " CCR " << ccr
                              << " gave " << cpu68k_regs.d[0] << " SR " << cpu68k_regs.sr << ", want " << want_d0
                              << " SR " << want_sr;
        }
    }
};

TEST_F(ShiftTest, RegisterCountsAgainstOneBitReference) {
    const std::vector<uint32_t> values = operand_values();
    std::mt19937 rng(42);
    int failures = 0, runs = 0;
    for (int left = 0; left < 2; left++)
        for (int k = 0; k < 4; k++)
            for (int size = 1; size <= 3; size++) {
                // Dc = D1, Dy = D0.
                poke16(TEST_CODE, 0xE220 | left << 8 | (size - 1) << 6 | k << 3);
                // Counts 0-63 cover zero, counts past the operand width and the limit of 63.
                for (uint32_t count = 0; count < 64; count++)
                    for (uint32_t v : values)
                        for (uint32_t x : {0u, SR_X}) {
                            // The other flags start at random; the count register
                            // carries random bits above its low 6.
                            uint32_t ccr = x | (rng() & (SR_N | SR_Z | SR_V | SR_C));
                            // D1 keeps the count in its low 6 bits and random bits above them,
                            // which the instruction must ignore: count 5 becomes 5 | r << 6.
                            uint32_t d1 = count | (rng() << 6);
                            for (bool flags : {true, false}) {
                                check("Dc", k, left, size, v, d1, count, ccr, flags, &failures);
                                runs++;
                            }
                        }
            }
    EXPECT_EQ(failures, 0);
    // Every combination is run: 2 directions × 4 kinds × 3 sizes × 64 counts × 28 values × 2 X
    // states × 2 variants = 172032.
    EXPECT_EQ(runs, 2 * 4 * 3 * 64 * int(values.size()) * 2 * 2);
}

TEST_F(ShiftTest, ImmediateCountsAgainstOneBitReference) {
    const std::vector<uint32_t> values = operand_values();
    int failures = 0;
    for (int left = 0; left < 2; left++)
        for (int k = 0; k < 4; k++)
            for (int size = 1; size <= 3; size++)
                for (uint32_t count = 1; count <= 8; count++) {
                    // The field 000 means 8.
                    poke16(TEST_CODE, 0xE000 | (count & 7) << 9 | left << 8 | (size - 1) << 6 | k << 3);
                    // D1 stays at 0x12345678 here. The count comes only from the opcode, and check
                    // still requires D1 to be unchanged.
                    for (uint32_t v : values)
                        for (uint32_t ccr : {0u, SR_X | SR_Z | SR_C, SR_N | SR_V})
                            for (bool flags : {true, false})
                                check("#n", k, left, size, v, 0x12345678, count, ccr, flags, &failures);
                }
    EXPECT_EQ(failures, 0);
}

// The memory forms shift a word by one place, for every addressing form.
TEST_F(ShiftTest, MemoryFormsShiftOneWordByOne) {
    // One addressing form of the memory shift. `mode` fills the effective-address bits, `ext`
    // holds its extension words, `address` is where the word operand sits, and `a0_after` is the
    // A0 the form must leave.
    struct form {
        const char* name;
        uint16_t mode;  // bits 5-0 of the opcode
        std::vector<uint16_t> ext;
        uint32_t a0_before, address, a0_after;
    };
    // d16(A0): 0xFF7002 + (-2) = 0xFF7000. d8(A0,D1.W) with extension 0x1004: 0xFF6FF0 + D1.W
    // (0x000C, set below) + displacement 4 = 0xFF7000. abs.W 0x7000 sign-extends to 0x007000.
    // -(A0) starts at 0xFF7002 and stays at the operand.
    const form forms[] = {
        {"(A0)", 0x10, {}, 0xFF7000, 0xFF7000, 0xFF7000},
        {"(A0)+", 0x18, {}, 0xFF7000, 0xFF7000, 0xFF7002},
        {"-(A0)", 0x20, {}, 0xFF7002, 0xFF7000, 0xFF7000},
        {"d16(A0)", 0x28, {0xFFFE}, 0xFF7002, 0xFF7000, 0xFF7002},
        {"d8(A0,D1.W)", 0x30, {0x1004}, 0xFF6FF0, 0xFF7000, 0xFF6FF0},
        {"abs.W", 0x38, {0x7000}, 0, 0x007000, 0},
        {"abs.L", 0x39, {0x00FF, 0x7000}, 0, 0xFF7000, 0},
    };
    const std::vector<uint32_t> values = operand_values();
    int failures = 0;
    for (int left = 0; left < 2; left++)
        for (int k = 0; k < 4; k++)
            for (const form& f : forms)
                for (uint32_t v : values)
                    for (uint32_t ccr : {0u, SR_X, SR_Z | SR_V})
                        for (bool flags : {true, false}) {
                            // Reset for every run, because each run writes its own operand and
                            // extension words into memory.
                            SetUp();
                            poke16(TEST_CODE, 0xE0C0 | k << 9 | left << 8 | f.mode);
                            // `a` ends after the last extension word, which is the PC the step
                            // must leave.
                            uint32_t a = TEST_CODE + 2;
                            for (uint16_t w : f.ext) {
                                poke16(a, w);
                                a += 2;
                            }
                            poke16(f.address, v);
                            cpu68k_regs.a[0] = f.a0_before;
                            cpu68k_regs.d[1] = 0x000C;
                            cpu68k_regs.sr = 0x2700 | ccr;
                            cpu68k_step(flags);
                            // The memory forms always shift a word by exactly one place, so the
                            // reference is asked for width 16 and count 1.
                            reference_result want = reference(k, left, 16, v, 1, ccr);
                            uint32_t want_sr = 0x2700 | (flags ? want.ccr : ccr);
                            if (peek16(f.address) != want.value || (cpu68k_regs.sr & 0xFFFF) != want_sr ||
                                cpu68k_regs.a[0] != f.a0_after || cpu68k_regs.pc != a) {
                                if (++failures <= 10)
                                    ADD_FAILURE() << KIND_NAME[left][k] << " " << f.name << std::hex << " of " << v
                                                  << " CCR " << ccr << (flags ? " flags" : " plain") << ": gave "
                                                  << peek16(f.address) << " SR " << cpu68k_regs.sr << " A0 "
                                                  << cpu68k_regs.a[0] << ", want " << want.value << " SR "
                                                  << want_sr;
                            }
                        }
    EXPECT_EQ(failures, 0);
}

}  // namespace
