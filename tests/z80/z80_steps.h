#pragma once
// Single-step cases for the interpreter on flat RAM: code at 0x0000, a few registers
// and bytes set before, the registers, bytes and T-states expected after one step.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "z80/z80.h"
#include "z80_fakes.h"

// -1 leaves a register as z80_reset leaves it (before) or unchecked (after).
struct reg_set {
    int32_t af = -1, bc = -1, de = -1, hl = -1, ix = -1, iy = -1, sp = -1, pc = -1;
};

using byte_list = std::vector<std::pair<uint16_t, uint8_t>>;

struct step_case {
    const char* name;
    std::vector<uint8_t> code;
    reg_set before;
    byte_list memory;          // bytes placed after the code
    reg_set after;
    byte_list expect_memory;
    int32_t cycles;            // T-states of the step; -1 unchecked
};

// Resets the interpreter on a cleared flat RAM with `code` at 0x0000.
inline void start_flat(const std::vector<uint8_t>& code, flat_access access = flat_access::in_place) {
    install_flat_ram(access);
    z80_reset();
    for (size_t i = 0; i < code.size(); i++) flat_ram[i] = code[i];
}

inline void apply(const reg_set& r) {
    z80_context_t& c = z80_context;
    if (r.af >= 0) c.af = uint16_t(r.af);
    if (r.bc >= 0) c.bc = uint16_t(r.bc);
    if (r.de >= 0) c.de = uint16_t(r.de);
    if (r.hl >= 0) c.hl = uint16_t(r.hl);
    if (r.ix >= 0) c.ix = uint16_t(r.ix);
    if (r.iy >= 0) c.iy = uint16_t(r.iy);
    if (r.sp >= 0) c.sp = uint16_t(r.sp);
    if (r.pc >= 0) c.pc = uint16_t(r.pc);
}

inline void expect_regs(const reg_set& r) {
    const z80_context_t& c = z80_context;
    if (r.af >= 0) { EXPECT_EQ(c.af, r.af) << "AF"; }
    if (r.bc >= 0) { EXPECT_EQ(c.bc, r.bc) << "BC"; }
    if (r.de >= 0) { EXPECT_EQ(c.de, r.de) << "DE"; }
    if (r.hl >= 0) { EXPECT_EQ(c.hl, r.hl) << "HL"; }
    if (r.ix >= 0) { EXPECT_EQ(c.ix, r.ix) << "IX"; }
    if (r.iy >= 0) { EXPECT_EQ(c.iy, r.iy) << "IY"; }
    if (r.sp >= 0) { EXPECT_EQ(c.sp, r.sp) << "SP"; }
    if (r.pc >= 0) { EXPECT_EQ(c.pc, r.pc) << "PC"; }
}

// Both ways the interpreter reaches memory: bytes in place, and the page handlers.
struct access_mode {
    const char* name;
    flat_access access;
};
inline const access_mode ACCESS_MODES[] = {
    {"bytes in place", flat_access::in_place},
    {"page handlers", flat_access::handlers},
};

// One run of 0 T-states executes exactly one instruction; each case runs with memory
// reached both ways.
inline void run_step_cases(const std::vector<step_case>& cases) {
    for (const access_mode& mode : ACCESS_MODES)
    for (const step_case& sc : cases) {
        SCOPED_TRACE(mode.name);
        SCOPED_TRACE(sc.name);
        start_flat(sc.code, mode.access);
        for (const auto& [a, v] : sc.memory) flat_ram[a] = v;
        apply(sc.before);
        int32_t used = z80_execute(0);
        if (sc.cycles >= 0) { EXPECT_EQ(used, sc.cycles) << "T-states"; }
        expect_regs(sc.after);
        for (const auto& [a, v] : sc.expect_memory) EXPECT_EQ(flat_ram[a], v) << "byte at " << a;
    }
}
