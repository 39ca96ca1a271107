// The stored form of the register record: layout, round trip and clamped restores.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "z80/cpuz80.h"
#include "z80/z80.h"
#include "z80_fakes.h"

namespace {

// Stored words are little-endian: bytes 66 55 00 00 read 0x5566.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of le32, used to overwrite one field of an already stored block.
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Each register gets a distinct value, so a field stored at the wrong offset shows as a mismatch;
// owed 17 lies below the 19 a restore clamps to.
void fill_context() {
    z80_reset();
    z80_set_irq_callback(cpuz80_irq_vector);
    z80_context_t& c = z80_context;
    c.prev_pc = 0x0102;
    c.pc = 0x1122;
    c.sp = 0x3344;
    c.af = 0x5566;
    c.bc = 0x7788;
    c.de = 0x99AA;
    c.hl = 0xBBCC;
    c.ix = 0xDDEE;
    c.iy = 0xF001;
    c.af2 = 0x1357;
    c.bc2 = 0x2468;
    c.de2 = 0x369C;
    c.hl2 = 0x48BF;
    c.r = 0xC3;
    c.r7 = 0x80;
    c.iff1 = 1;
    c.iff2 = 1;
    c.halt = 1;
    c.im = 2;
    c.i = 0x3C;
    c.owed = 17;
}

TEST(Z80Context, StoredLayout) {
    fill_context();
    uint8_t block[Z80_CONTEXT_BYTES];
    // The 0xEE fill marks bytes the store skipped; the checks below cover every byte through 0x8B.
    std::memset(block, 0xEE, sizeof block);
    z80_store_context(block);
    const struct {
        size_t at;
        uint32_t value;
    } words[] = {
        {0x00, 0x0102}, {0x04, 0x1122}, {0x08, 0x3344}, {0x0C, 0x5566}, {0x10, 0x7788}, {0x14, 0x99AA},
        {0x18, 0xBBCC}, {0x1C, 0xDDEE}, {0x20, 0xF001}, {0x24, 0x1357}, {0x28, 0x2468}, {0x2C, 0x369C},
        {0x30, 0x48BF}, {0x88, 17},
    };
    for (const auto& w : words) EXPECT_EQ(le32(block + w.at), w.value) << "offset " << w.at;
    // af 0x5566 stored little-endian puts F at 0x0C and A at 0x0D, and likewise C and B for bc.
    EXPECT_EQ(block[0x0C], 0x66);  // F
    EXPECT_EQ(block[0x0D], 0x55);  // A
    EXPECT_EQ(block[0x11], 0x77);  // B
    // Single bytes from 0x34: R, R7, IFF1, IFF2, HALT, IM and I, then 0x3B zero, 0x3C and 0x3D
    // 0xFF, and the NMI and IRQ lines at 0x3E and 0x3F, which are 0 here.
    const struct {
        size_t at;
        uint8_t value;
    } bytes[] = {
        {0x34, 0xC3}, {0x35, 0x80}, {0x36, 1}, {0x37, 1}, {0x38, 1}, {0x39, 2}, {0x3A, 0x3C},
        {0x3B, 0},    {0x3C, 0xFF}, {0x3D, 0xFF}, {0x3E, 0}, {0x3F, 0},
    };
    for (const auto& b : bytes) EXPECT_EQ(block[b.at], b.value) << "offset " << b.at;
    // Device states, chain entries and the callback carry nothing into a file.
    for (size_t i = 0x40; i < 0x88; i++) EXPECT_EQ(block[i], 0) << "offset " << i;
}

TEST(Z80Context, RoundTrip) {
    fill_context();
    z80_context_t saved = z80_context;
    uint8_t block[Z80_CONTEXT_BYTES];
    z80_store_context(block);
    // After the reset and callback reinstall, every compared field can only have come from the
    // block.
    z80_reset();
    z80_set_irq_callback(cpuz80_irq_vector);
    ASSERT_EQ(z80_restore_context(block, sizeof block), 0);
    const z80_context_t& c = z80_context;
    EXPECT_EQ(c.prev_pc, saved.prev_pc);
    EXPECT_EQ(c.pc, saved.pc);
    EXPECT_EQ(c.sp, saved.sp);
    EXPECT_EQ(c.af, saved.af);
    EXPECT_EQ(c.bc, saved.bc);
    EXPECT_EQ(c.de, saved.de);
    EXPECT_EQ(c.hl, saved.hl);
    EXPECT_EQ(c.ix, saved.ix);
    EXPECT_EQ(c.iy, saved.iy);
    EXPECT_EQ(c.af2, saved.af2);
    EXPECT_EQ(c.bc2, saved.bc2);
    EXPECT_EQ(c.de2, saved.de2);
    EXPECT_EQ(c.hl2, saved.hl2);
    EXPECT_EQ(c.r, saved.r);
    EXPECT_EQ(c.r7, saved.r7);
    EXPECT_EQ(c.iff1, saved.iff1);
    EXPECT_EQ(c.iff2, saved.iff2);
    EXPECT_EQ(c.halt, saved.halt);
    EXPECT_EQ(c.im, saved.im);
    EXPECT_EQ(c.i, saved.i);
    EXPECT_EQ(c.owed, saved.owed);
    EXPECT_EQ(c.irq_callback, cpuz80_irq_vector);
}

TEST(Z80Context, RestoreClampsWhatTheCodeCouldNotReach) {
    struct clamp_case {
        const char* name;
        size_t at;
        uint32_t stored;   // written as a word at `at`, or as a byte when `byte`
        bool byte;
        int field;         // 0 pc, 1 owed, 2 iff1, 3 iff2, 4 halt, 5 im, 6 r7, 7 prev_pc
        uint32_t expected;
    };
    // Each case puts one out-of-range value into an otherwise good block: PC keeps its low 16
    // bits, previous PC too unless it is 0xFFFFFFFF, owed becomes 0 when negative and at most 19,
    // nonzero IFF and HALT bytes become 1, IM above 2 becomes 2, and R7 keeps bit 7.
    const clamp_case cases[] = {
        {"PC high half dropped", 0x04, 0x12345678, false, 0, 0x5678},
        {"owed INT_MIN", 0x88, 0x80000000, false, 1, 0},
        {"owed -1", 0x88, 0xFFFFFFFF, false, 1, 0},
        {"owed INT_MAX", 0x88, 0x7FFFFFFF, false, 1, 19},
        {"owed 20", 0x88, 20, false, 1, 19},
        {"owed 19", 0x88, 19, false, 1, 19},
        {"IFF1 0x80", 0x36, 0x80, true, 2, 1},
        {"IFF2 2", 0x37, 2, true, 3, 1},
        {"HALT 0xFF", 0x38, 0xFF, true, 4, 1},
        {"IM 3", 0x39, 3, true, 5, 2},
        {"IM 0xFF", 0x39, 0xFF, true, 5, 2},
        {"IM 1 kept", 0x39, 1, true, 5, 1},
        {"R bit 7 only", 0x35, 0xFF, true, 6, 0x80},
        {"previous PC high half", 0x00, 0xABCD1234, false, 7, 0x1234},
        {"previous PC after an acceptance", 0x00, 0xFFFFFFFF, false, 7, 0xFFFFFFFF},
    };
    for (const clamp_case& cc : cases) {
        SCOPED_TRACE(cc.name);
        fill_context();
        uint8_t block[Z80_CONTEXT_BYTES];
        z80_store_context(block);
        if (cc.byte) block[cc.at] = uint8_t(cc.stored);
        else put_le32(block + cc.at, cc.stored);
        z80_reset();
        ASSERT_EQ(z80_restore_context(block, sizeof block), 0);
        const z80_context_t& c = z80_context;
        // Indexed by field as numbered in clamp_case; owed goes through uint32_t so the comparison
        // is unsigned.
        const uint32_t got[] = {c.pc, uint32_t(c.owed), c.iff1, c.iff2, c.halt, c.im, c.r7, c.prev_pc};
        EXPECT_EQ(got[cc.field], cc.expected);
    }
}

TEST(Z80Context, RestoreKeepsHostReferencesAndLines) {
    fill_context();
    uint8_t block[Z80_CONTEXT_BYTES];
    z80_store_context(block);
    block[0x3E] = 1;  // NMI line
    block[0x3F] = 1;  // IRQ line
    std::memset(block + 0x40, 0xA5, 0x48);
    z80_reset();
    z80_set_irq_callback(cpuz80_irq_vector);
    z80_after_ei = 1;
    ASSERT_EQ(z80_restore_context(block, sizeof block), 0);
    EXPECT_EQ(z80_context.irq_callback, cpuz80_irq_vector);
    EXPECT_EQ(z80_context.nmi_line, 0);
    EXPECT_EQ(z80_context.irq_line, 0);
    EXPECT_EQ(z80_after_ei, 0u);
}

TEST(Z80Context, ShortBlockChangesNothing) {
    fill_context();
    uint8_t block[Z80_CONTEXT_BYTES];
    std::memset(block, 0x11, sizeof block);
    // A block one byte short, or none, returns -1 before anything changes, so PC and owed keep
    // fill_context's values.
    EXPECT_EQ(z80_restore_context(block, sizeof block - 1), -1);
    EXPECT_EQ(z80_restore_context(nullptr, sizeof block), -1);
    EXPECT_EQ(z80_context.pc, 0x1122);
    EXPECT_EQ(z80_context.owed, 17);
}

TEST(Z80Context, RestoredOwedCyclesAreChargedOnce) {
    install_flat_ram();
    fill_context();
    z80_context.halt = 0;
    z80_context.pc = 0;
    uint8_t block[Z80_CONTEXT_BYTES];
    z80_store_context(block);
    // INT_MIN clamps to 0 owed, so 100 cycles run as 25 four-cycle NOPs with nothing taken off.
    put_le32(block + 0x88, uint32_t(INT_MIN));
    ASSERT_EQ(z80_restore_context(block, sizeof block), 0);
    EXPECT_EQ(z80_execute(100), 100);  // 25 NOPs, nothing owed
}

}  // namespace
