#pragma once
// A 68000 on the flat test memory (pages 0x000-0xDFF plain RAM, 0xE00-0xFFF the work
// RAM), reset before each test with the stack at 0xFF8000 and pc at 0x1000.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "cpu68k/cpu68k.h"
#include "cpu68k/cpu68k_test.h"
#include "cpu68k/mem68k.h"

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t STACK = 0xFF8000;

constexpr uint32_t SR_C = CPU68K_SR_C, SR_V = CPU68K_SR_V, SR_Z = CPU68K_SR_Z, SR_N = CPU68K_SR_N,
                   SR_X = CPU68K_SR_X;

// Big-endian access by 68000 address: the flat memory below 0xE00000, the work RAM above.
inline uint8_t* byte_ptr(uint32_t a) {
    a &= 0xFFFFFF;
    if (a >= 0xE00000) return cpu68k_ram + (a & 0xFFFF);
    return cpu68k_test_memory() + a;
}
inline void put8(uint32_t a, uint32_t v) { *byte_ptr(a) = uint8_t(v); }
inline void put16(uint32_t a, uint32_t v) {
    put8(a, v >> 8);
    put8(a + 1, v);
}
inline void put32(uint32_t a, uint32_t v) {
    put16(a, v >> 16);
    put16(a + 2, v);
}
inline uint32_t get8(uint32_t a) { return *byte_ptr(a); }
inline uint32_t get16(uint32_t a) { return get8(a) << 8 | get8(a + 1); }
inline uint32_t get32(uint32_t a) { return get16(a) << 16 | get16(a + 2); }

inline void put_code(uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        put16(a, w);
        a += 2;
    }
}

// Register index used by the tables: 0-7 D0-D7, 8-15 A0-A7.
inline uint32_t& reg(int i) { return i < 8 ? cpu68k_regs.d[i & 7] : cpu68k_regs.a[i & 7]; }

class Line5fTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(cpu68k_init(), 0); }

    void SetUp() override {
        mem68k_init();
        uint8_t* mem = cpu68k_test_install_memory();
        ASSERT_NE(mem, nullptr);
        std::memset(mem, 0, 0x20000);
        put32(0, STACK);
        put32(4, CODE);
        std::memset(cpu68k_regs.d, 0, sizeof cpu68k_regs.d);
        std::memset(cpu68k_regs.a, 0, sizeof cpu68k_regs.a);
        cpu68k_regs.sp = 0;
        cpu68k_regs.pending = 0;
        cpu68k_hold_irq = 0;
        cpu68k_halted = 0;
        cpu68k_reset();
    }

    void TearDown() override { mem68k_init(); }

    static uint32_t sr() { return cpu68k_regs.sr & 0xFFFF; }
};
