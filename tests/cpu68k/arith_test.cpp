// Random operands for ADD, SUB, ADDX, SUBX, CMP, MULU, MULS, DIVU and DIVS against
// references in 64-bit arithmetic: the carry is the bit above the size, the overflow
// a signed result outside the size's range.
#include <gtest/gtest.h>

#include <random>

#include "tests/cpu68k/cpu68k_fixture.h"

namespace {

// Order matches OP_NAME, and the second test relies on MULU to DIVS coming last (o >= MULU).
enum op { ADD, SUB, ADDX, SUBX, CMP, MULU, MULS, DIVU, DIVS };
const char* const OP_NAME[] = {"ADD", "SUB", "ADDX", "SUBX", "CMP", "MULU", "MULS", "DIVU", "DIVS"};

// The vector 5 entry points here, so a divide by zero must end with the PC at this address.
constexpr uint32_t DIVIDE_HANDLER = 0x6000;

struct expected {
    uint32_t d0;
    uint32_t ccr;
    bool trap;  // divide by zero: vector 5
};

// Precondition: v holds no bits above width. Example for width 8: 0xFF gives (0x7F - 0x80) = -1,
// 0x7F gives 0x7F.
int64_t sext(uint64_t v, int width) {
    uint64_t msb = uint64_t(1) << (width - 1);
    return int64_t((v ^ msb) - msb);
}

expected reference(op o, int width, uint32_t d0, uint32_t d1, uint32_t ccr) {
    const uint64_t mask = (uint64_t(1) << width) - 1;
    const uint32_t x = (ccr & SR_X) ? 1 : 0;
    // Both operands are cut to the operation's width before any arithmetic.
    uint64_t d = d0 & mask, s = d1 & mask;
    uint32_t keep = ccr & SR_X;  // X survives the operations that do not set it
    auto nz = [&](uint64_t r, int w) {
        uint32_t f = 0;
        if ((r >> (w - 1)) & 1) f |= SR_N;
        if ((r & ((uint64_t(1) << w) - 1)) == 0) f |= SR_Z;
        return f;
    };
    switch (o) {
    case ADD:
    case ADDX:
    case SUB:
    case SUBX:
    case CMP: {
        bool sub = o == SUB || o == SUBX || o == CMP;
        bool extended = o == ADDX || o == SUBX;
        uint64_t in = extended ? x : 0;
        // Unsigned sum or difference of the cut operands; for a subtraction a negative result is a
        // borrow. Example width 8: 0x10 - 0x20 = -16, so C is set and the result byte is 0xF0.
        int64_t wide = sub ? int64_t(d) - int64_t(s) - int64_t(in) : int64_t(d + s + in);
        // The same sum on sign-extended operands; example width 8: 0x7F + 1 = 128, above 127, so V
        // is set.
        int64_t signed_wide = sub ? sext(d, width) - sext(s, width) - int64_t(in) : sext(d, width) + sext(s, width) + int64_t(in);
        uint64_t r = uint64_t(wide) & mask;
        bool carry = sub ? wide < 0 : (uint64_t(wide) >> width) != 0;
        int64_t lo = -(int64_t(1) << (width - 1)), hi = (int64_t(1) << (width - 1)) - 1;
        bool overflow = signed_wide < lo || signed_wide > hi;
        uint32_t f = nz(r, width);
        // ADDX and SUBX keep Z only when it was set before and the result is zero; they never set
        // it.
        if (extended && !(ccr & SR_Z)) f &= ~SR_Z;
        if (overflow) f |= SR_V;
        if (carry) f |= SR_C;
        // CMP leaves D0 alone, keeps X and sets only N, Z, V and C.
        if (o == CMP) return {d0, keep | f, false};
        // The others set X equal to C; keep is not added, so X is cleared when there is no carry.
        if (carry) f |= SR_X;
        return {uint32_t((d0 & ~mask) | r), f, false};
    }
    case MULU:
    case MULS: {
        // 16 by 16 into 32 bits, MULS sign-extending both low words; V and C clear, X kept.
        uint64_t p = o == MULU ? uint64_t(d0 & 0xFFFF) * uint64_t(d1 & 0xFFFF)
                               : uint64_t(sext(d0 & 0xFFFF, 16) * sext(d1 & 0xFFFF, 16));
        return {uint32_t(p), keep | nz(p, 32), false};
    }
    case DIVU:
    case DIVS: {
        uint32_t divisor = d1 & 0xFFFF;
        // Divide by zero: D0 and the CCR unchanged, the trap expected instead.
        if (divisor == 0) return {d0, ccr, true};
        int64_t q, r;
        if (o == DIVU) {
            q = int64_t(uint64_t(d0) / divisor);
            r = int64_t(uint64_t(d0) % divisor);
        } else {
            // 32-bit signed dividend over the signed low word; C++ division truncates toward zero
            // and the remainder takes the dividend's sign, e.g. -7 / 2 gives -3 rem -1.
            int64_t n = sext(d0, 32), m = sext(divisor, 16);
            q = n / m;
            r = n % m;
        }
        bool overflow = o == DIVU ? q > 0xFFFF : (q < -32768 || q > 32767);
        // A quotient that does not fit 16 bits leaves D0 alone, sets N and V, keeps X and Z and
        // clears C.
        if (overflow) return {d0, (ccr & (SR_X | SR_Z)) | SR_N | SR_V, false};
        uint64_t qw = uint64_t(q) & 0xFFFF;
        // Remainder in the high word, quotient in the low; N and Z come from the 16-bit quotient.
        return {uint32_t((uint64_t(r) & 0xFFFF) << 16 | qw), keep | nz(qw, 16), false};
    }
    }
    return {};
}

uint16_t opcode(op o, int size) {
    // Sizes 1, 2, 3 become 0, 1, 2 in bits 6 and 7; size 3 gives 0x80.
    uint16_t sz = uint16_t((size - 1) << 6);
    switch (o) {
    case ADD: return 0xD001 | sz;   // ADD.s D1,D0
    case SUB: return 0x9001 | sz;
    case ADDX: return 0xD101 | sz;  // ADDX.s D1,D0
    case SUBX: return 0x9101 | sz;
    case CMP: return 0xB001 | sz;
    // The multiply and divide opcodes ignore size: they are word forms only.
    case MULU: return 0xC0C1;
    case MULS: return 0xC1C1;
    case DIVU: return 0x80C1;
    case DIVS: return 0x81C1;
    }
    return 0;
}

// Mostly random longs, with a share of the values where carries and overflows turn.
uint32_t operand(std::mt19937& rng) {
    static const uint32_t EDGES[] = {0,      1,          2,          0x7F,       0x80,       0xFF,
                                     0x7FFF, 0x8000,     0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                                     0xFFFFFFFF, 0xFFFF8000, 0xFFFFFF80, 0x00008001, 0xFFFE0000, 0x12345678};
    uint32_t r = uint32_t(rng());
    // One draw in four (low two bits zero) picks an edge value, indexed by the remaining bits.
    if ((r & 3) == 0) return EDGES[(r >> 2) % std::size(EDGES)];
    return uint32_t(rng());
}

using ArithTest = Cpu68kTest;

TEST_F(ArithTest, RandomOperandsAgainstWideReference) {
    struct combo {
        op o;
        int size;
    };
    std::vector<combo> combos;
    // Five operations at three sizes plus four word-only ones: 19 combinations.
    for (op o : {ADD, SUB, ADDX, SUBX, CMP})
        for (int size = 1; size <= 3; size++) combos.push_back({o, size});
    for (op o : {MULU, MULS, DIVU, DIVS}) combos.push_back({o, 2});

    // Fixed seed, so the same operands come each run and a failure repeats.
    std::mt19937 rng(0x68000);
    // Vector 5 sits at address 20.
    poke32(5 * 4, DIVIDE_HANDLER);
    for (const combo& c : combos) {
        int width = c.size == 1 ? 8 : c.size == 2 ? 16 : 32;
        SCOPED_TRACE(std::string(OP_NAME[c.o]) + " width " + std::to_string(width));
        poke16(TEST_CODE, opcode(c.o, c.size));
        int failures = 0, traps = 0, overflows = 0;
        for (int i = 0; i < 4000; i++) {
            uint32_t d0 = operand(rng), d1 = operand(rng);
            // Divisions overflow for most random longs: give half of them a dividend
            // that fits.
            if ((c.o == DIVU || c.o == DIVS) && (i & 1)) d0 = uint32_t(int32_t(int16_t(d0)) * 3);
            // Five random bits: X, N, Z, V and C.
            uint32_t ccr = uint32_t(rng()) & 0x1F;
            cpu68k_regs.d[0] = d0;
            cpu68k_regs.d[1] = d1;
            cpu68k_regs.a[7] = TEST_STACK;
            cpu68k_regs.pc = TEST_CODE;
            // Supervisor mode with interrupt mask 7, the chosen CCR in the low byte.
            cpu68k_regs.sr = 0x2700 | ccr;
            // true runs the handler that computes flags.
            cpu68k_step(true);
            expected want = reference(c.o, width, d0, d1, ccr);
            uint32_t want_pc = want.trap ? DIVIDE_HANDLER : TEST_CODE + 2;
            if (want.trap) traps++;
            if (!want.trap && (c.o == DIVU || c.o == DIVS) && (want.ccr & SR_V)) overflows++;
            bool ok = cpu68k_regs.d[0] == want.d0 && cpu68k_regs.d[1] == d1 &&
                      (cpu68k_regs.sr & 0xFFFF) == (0x2700 | want.ccr) && cpu68k_regs.pc == want_pc;
            // A trap pushes six bytes, SR then the long PC of the next instruction, TEST_CODE + 2.
            if (want.trap) ok = ok && cpu68k_regs.a[7] == TEST_STACK - 6 && peek32(TEST_STACK - 4) == TEST_CODE + 2;
            // At most ten failures are reported per combination to keep the log short.
            if (!ok && ++failures <= 10)
                ADD_FAILURE() << std::hex << "D0 " << d0 << " D1 " << d1 << " CCR " << ccr << ": gave D0 "
                              << cpu68k_regs.d[0] << " SR " << cpu68k_regs.sr << " pc " << cpu68k_regs.pc
                              << ", want D0 " << want.d0 << " CCR " << want.ccr << " pc " << want_pc;
        }
        EXPECT_EQ(failures, 0);
        // The random mix reaches the divide's three outcomes.
        if (c.o == DIVU || c.o == DIVS) {
            EXPECT_GT(traps, 0);
            EXPECT_GT(overflows, 0);
        }
    }
}

// The plain variants compute the same register results and leave SR alone; the
// extended forms still take X in.
TEST_F(ArithTest, PlainVariantsKeepTheStatusRegister) {
    std::mt19937 rng(7);
    for (op o : {ADD, SUB, ADDX, SUBX, CMP, MULU, MULS, DIVU, DIVS})
        for (int size = 1; size <= 3; size++) {
            // MULU to DIVS run only at word size.
            if (o >= MULU && size != 2) continue;
            int width = size == 1 ? 8 : size == 2 ? 16 : 32;
            SCOPED_TRACE(std::string(OP_NAME[o]) + " width " + std::to_string(width));
            poke16(TEST_CODE, opcode(o, size));
            for (int i = 0; i < 500; i++) {
                // Setting bit 0 keeps the divisor word odd and so never zero.
                uint32_t d0 = operand(rng), d1 = operand(rng) | 1;  // no divide by zero here
                uint32_t ccr = uint32_t(rng()) & 0x1F;
                cpu68k_regs.d[0] = d0;
                cpu68k_regs.d[1] = d1;
                cpu68k_regs.pc = TEST_CODE;
                cpu68k_regs.sr = 0x2700 | ccr;
                // false runs the plain handler: D0 must match the reference while SR keeps its
                // value.
                cpu68k_step(false);
                expected want = reference(o, width, d0, d1, ccr);
                ASSERT_EQ(cpu68k_regs.d[0], want.d0) << std::hex << d0 << " " << d1;
                ASSERT_EQ(cpu68k_regs.sr & 0xFFFF, 0x2700 | ccr);
            }
        }
}

}  // namespace
