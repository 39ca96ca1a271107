#pragma once
// DBcc and DBF: when the condition fails, the low word of Dn counts down and the
// branch is taken unless it has wrapped to 0xFFFF.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_dbcc(const ipc_entry* e) {
    constexpr bool dbf = D.mnemonic == CPU68K_M_DBF;
    if (!dbf && cpu68k_cond(D.cond, cpu68k_sr)) {
        cpu68k_next<D>();
        return;
    }
    uint32_t& r = cpu68k_regs.d[cpu68k_dst_reg<D>(e)];
    uint32_t count = (r - 1) & 0xFFFF;
    r = (r & 0xFFFF0000u) | count;
    if (count == 0xFFFF) cpu68k_next<D>();
    else cpu68k_pc = e->src;
}
