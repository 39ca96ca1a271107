#pragma once
// ADDQ and SUBQ: the quick value 1-8 added to or subtracted from a data register, an
// address register (all 32 bits, no flags, whatever the size) or memory.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F, bool SUB>
inline void cpu68k_quick(const ipc_entry* e) {
    uint32_t q = cpu68k_ea_read(cpu68k_src<D>(e));
    if constexpr (D.dtype == CPU68K_OT_AN) {
        uint32_t& a = cpu68k_regs.a[cpu68k_dst_reg<D>(e)];
        a = SUB ? a - q : a + q;
    } else {
        constexpr int SZ = D.size;
        auto dst = cpu68k_dst<D>(e);
        uint32_t d = cpu68k_ea_read(dst);
        uint32_t r = (SUB ? d - q : d + q) & cpu68k_size_mask<SZ>;
        cpu68k_ea_write(dst, r);
        if constexpr (F) {
            if constexpr (SUB) cpu68k_flags_sub<SZ>(q, d, r);
            else cpu68k_flags_add<SZ>(q, d, r);
        }
    }
    cpu68k_next<D>();
}
