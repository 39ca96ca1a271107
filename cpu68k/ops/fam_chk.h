#pragma once
// CHK <ea>,Dn: vector 6 unless 0 <= Dn.W <= bound, both as signed words. N tells a
// negative bound (1) from a register above it (0); the stacked SR carries it.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_chk(const ipc_entry* e) {
    uint32_t bound = cpu68k_ea_read(cpu68k_src<D>(e)) & 0xFFFF;
    uint32_t value = cpu68k_regs.d[cpu68k_dst_reg<D>(e)] & 0xFFFF;
    if (bound & 0x8000) {
        if constexpr (F) cpu68k_sr |= CPU68K_SR_N;
        cpu68k_exception(6, cpu68k_next_pc<D>());
        return;
    }
    if (value > bound) {
        if constexpr (F) cpu68k_sr &= ~CPU68K_SR_N;
        cpu68k_exception(6, cpu68k_next_pc<D>());
        return;
    }
    cpu68k_next<D>();
}
