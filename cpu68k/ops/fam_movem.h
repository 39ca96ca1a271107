#pragma once
// MOVEM: a register list (the instruction's first extension word) to or from memory.
// The list is walked with cpu68k_lsb_table, low byte first, lowest bit first.
#include "cpu68k/ops/op_common.h"

// Register n of the list order D0-D7, A0-A7.
inline uint32_t& cpu68k_movem_reg(uint32_t n) { return n & 8 ? cpu68k_regs.a[n & 7] : cpu68k_regs.d[n & 7]; }

// Calls f(bit) for every set bit of the 16-bit list, in the order above.
template <typename FN>
inline void cpu68k_movem_walk(uint32_t list, FN f) {
    for (uint32_t bits = list & 0xFF; bits; bits &= bits - 1) f(uint32_t(cpu68k_lsb_table[bits]));
    for (uint32_t bits = list >> 8 & 0xFF; bits; bits &= bits - 1) f(8 + uint32_t(cpu68k_lsb_table[bits]));
}

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_movem(const ipc_entry* e) {
    constexpr uint16_t TO_MEMORY = 27;
    constexpr int SZ = D.size;
    constexpr uint32_t step = cpu68k_size_bytes<SZ>;
    uint32_t list = e->src;
    if constexpr (D.mnemonic == TO_MEMORY && D.dtype == CPU68K_OT_ADEC) {
        // Bit 0 is A7 and bit 15 D0; registers go below An, downwards, and An ends at
        // the last one written. A listed An is stored with its value from before.
        uint32_t n = cpu68k_dst_reg<D>(e);
        uint32_t a = cpu68k_regs.a[n];
        cpu68k_movem_walk(list, [&](uint32_t bit) {
            a -= step;
            cpu68k_write<SZ>(a, cpu68k_movem_reg(15 - bit));
        });
        cpu68k_regs.a[n] = a;
    } else if constexpr (D.mnemonic == TO_MEMORY) {
        uint32_t a = cpu68k_dst<D>(e).v;
        cpu68k_movem_walk(list, [&](uint32_t bit) {
            cpu68k_write<SZ>(a, cpu68k_movem_reg(bit));
            a += step;
        });
    } else {
        // Words are sign-extended into data registers too. (An)+ leaves An after the
        // last value read, whatever was loaded into it.
        uint32_t a;
        if constexpr (D.dtype == CPU68K_OT_AINC) a = cpu68k_regs.a[cpu68k_dst_reg<D>(e)];
        else a = cpu68k_dst<D>(e).v;
        cpu68k_movem_walk(list, [&](uint32_t bit) {
            cpu68k_movem_reg(bit) = cpu68k_sext<SZ>(cpu68k_read<SZ>(a));
            a += step;
        });
        if constexpr (D.dtype == CPU68K_OT_AINC) cpu68k_regs.a[cpu68k_dst_reg<D>(e)] = a;
    }
    cpu68k_next<D>();
}
