#pragma once
// EXG Dx,Dy, EXG Ax,Ay and EXG Dx,Ay: two whole registers trade places; no flags.
#include "cpu68k/ops/op_common.h"

template <uint32_t T>
inline uint32_t& cpu68k_exg_reg(uint32_t n) {
    if constexpr (T == CPU68K_OT_AN) return cpu68k_regs.a[n];
    else return cpu68k_regs.d[n];
}

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_exg(const ipc_entry* e) {
    uint32_t& x = cpu68k_exg_reg<D.stype>(cpu68k_src_reg<D>(e));
    uint32_t& y = cpu68k_exg_reg<D.dtype>(cpu68k_dst_reg<D>(e));
    uint32_t t = x;
    x = y;
    y = t;
    cpu68k_next<D>();
}
