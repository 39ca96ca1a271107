#pragma once
// A 68000 on the flat test memory: pages 0x000-0xDFF are plain RAM, 0xE00-0xFFF the
// work RAM. Each test starts from a reset with the stack at 0xFF8000 and pc at 0x1000.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/mem68k_map.h"
#include "tests/support/cpu68k_test.h"

constexpr uint32_t TEST_CODE = 0x1000;
constexpr uint32_t TEST_STACK = 0xFF8000;

constexpr uint32_t SR_C = CPU68K_SR_C, SR_V = CPU68K_SR_V, SR_Z = CPU68K_SR_Z, SR_N = CPU68K_SR_N,
                   SR_X = CPU68K_SR_X, SR_S = CPU68K_SR_S;

// Big-endian access to the test memory and the work RAM by 68000 address.
inline uint8_t* test_byte_ptr(uint32_t a) {
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return cpu68k_ram + (a & 0xFFFF);
    return cpu68k_test_memory() + a;
}
inline void poke8(uint32_t a, uint32_t v) { *test_byte_ptr(a) = uint8_t(v); }
inline void poke16(uint32_t a, uint32_t v) {
    poke8(a, v >> 8);
    poke8(a + 1, v);
}
inline void poke32(uint32_t a, uint32_t v) {
    poke16(a, v >> 16);
    poke16(a + 2, v);
}
inline uint32_t peek8(uint32_t a) { return *test_byte_ptr(a); }
inline uint32_t peek16(uint32_t a) { return peek8(a) << 8 | peek8(a + 1); }
inline uint32_t peek32(uint32_t a) { return peek16(a) << 16 | peek16(a + 2); }

// A data or address register by index: 0-7 D0-D7, 8-15 A0-A7.
inline uint32_t& reg(int i) { return i < 8 ? cpu68k_regs.d[i & 7] : cpu68k_regs.a[i & 7]; }

// Writes instruction words from `a` on.
inline void code_at(uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        poke16(a, w);
        a += 2;
    }
}

class Cpu68kTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(cpu68k_init(), 0); }

    void SetUp() override {
        mem68k_init();
        uint8_t* mem = cpu68k_test_install_memory();
        ASSERT_NE(mem, nullptr);
        std::memset(mem, 0, 0x20000);
        poke32(0, TEST_STACK);
        poke32(4, TEST_CODE);
        std::memset(cpu68k_regs.d, 0, sizeof cpu68k_regs.d);
        std::memset(cpu68k_regs.a, 0, sizeof cpu68k_regs.a);
        cpu68k_regs.sp = 0;
        cpu68k_regs.pending = 0;
        cpu68k_hold_irq = 0;
        cpu68k_halted = 0;
        cpu68k_reset();
    }

    void TearDown() override { mem68k_init(); }

    uint32_t sr() const { return cpu68k_regs.sr & 0xFFFF; }
    void set_ccr(uint32_t ccr) { cpu68k_regs.sr = (cpu68k_regs.sr & ~0xFFu) | ccr; }
};
