#pragma once
// One instruction from a known state, against the flat test memory: a case names the
// registers and memory it sets, and the registers, memory, SR and pc it expects.
// Registers it does not name must come out unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/cpu68k/cpu68k_fixture.h"

// Register ids of the cases: D0-D7, A0-A7 (A7 the active stack pointer) and the
// inactive stack pointer.
enum : int { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7, SP, REG_IDS };

// Handlers of the exceptions the cases raise.
constexpr uint32_t CHK_HANDLER = 0x6000;
constexpr uint32_t TRAPV_HANDLER = 0x7000;
constexpr uint32_t PRIV_HANDLER = 0x8000;
constexpr uint32_t TRAP3_HANDLER = 0x3500;

// A value in memory: 1, 2 or 4 bytes at an address.
struct mem_val {
    uint32_t addr;
    uint32_t value;
    int size;
};

struct insn_case {
    const char* name;
    std::vector<uint16_t> code;  // at TEST_CODE
    uint32_t sr;
    std::vector<std::pair<int, uint32_t>> regs;
    std::vector<mem_val> mem;
    std::vector<std::pair<int, uint32_t>> regs_out;
    std::vector<mem_val> mem_out;
    uint32_t sr_out;
    uint32_t pc_out;
    bool flags = true;  // run the flags variant
};

inline uint32_t& reg_ref(int id) {
    if (id == SP) return cpu68k_regs.sp;
    return id < 8 ? cpu68k_regs.d[id] : cpu68k_regs.a[id - 8];
}

inline void poke(const mem_val& m) {
    if (m.size == 1) poke8(m.addr, m.value);
    else if (m.size == 2) poke16(m.addr, m.value);
    else poke32(m.addr, m.value);
}
inline uint32_t peek(uint32_t addr, int size) {
    return size == 1 ? peek8(addr) : size == 2 ? peek16(addr) : peek32(addr);
}

class Line04Test : public Cpu68kTest {
protected:
    void SetUp() override {
        Cpu68kTest::SetUp();
        poke32(6 * 4, CHK_HANDLER);
        poke32(7 * 4, TRAPV_HANDLER);
        poke32(8 * 4, PRIV_HANDLER);
        poke32(35 * 4, TRAP3_HANDLER);
    }

    // Runs one case from a fresh machine.
    void run(const insn_case& c) {
        SetUp();
        uint32_t at = TEST_CODE;
        for (uint16_t w : c.code) poke16(at, w), at += 2;
        cpu68k_regs.sr = c.sr;
        for (auto [r, v] : c.regs) reg_ref(r) = v;
        for (const mem_val& m : c.mem) poke(m);
        uint32_t before[REG_IDS];
        for (int r = 0; r < REG_IDS; r++) before[r] = reg_ref(r);
        ASSERT_GE(cpu68k_step(c.flags), 0) << "no definition";
        EXPECT_EQ(sr(), c.sr_out) << std::hex << "sr " << sr() << " want " << c.sr_out;
        EXPECT_EQ(cpu68k_regs.pc, c.pc_out) << std::hex << "pc " << cpu68k_regs.pc;
        for (int r = 0; r < REG_IDS; r++) {
            uint32_t want = before[r];
            for (auto [o, v] : c.regs_out)
                if (o == r) want = v;
            EXPECT_EQ(reg_ref(r), want) << std::hex << (r == SP ? "SP" : r < 8 ? "D" : "A") << r % 8 << " is "
                                        << reg_ref(r) << " want " << want;
        }
        for (const mem_val& m : c.mem_out)
            EXPECT_EQ(peek(m.addr, m.size), m.value) << std::hex << "memory at " << m.addr;
    }
};
