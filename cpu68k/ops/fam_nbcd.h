#pragma once
// NBCD <ea>: 0 - operand - X in packed decimal. The binary difference is corrected by
// 6 when the low digit borrowed and by 0x60 when the whole byte did; Z is only ever
// cleared, as for NEGX.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_nbcd(const ipc_entry* e) {
    auto ea = cpu68k_src<D>(e);
    uint32_t d = cpu68k_ea_read(ea);
    uint32_t x = (cpu68k_sr & CPU68K_SR_X) ? 1 : 0;
    uint32_t raw = 0u - d - x;
    uint32_t t = raw;
    if ((d & 0xF) + x != 0) t -= 6;    // the low digit borrowed
    bool borrow = d + x != 0;          // so did the byte: t is below 0
    if (borrow) t -= 0x60;
    uint32_t r = t & 0xFF;
    cpu68k_ea_write(ea, r);
    if constexpr (F) {
        uint32_t f = cpu68k_sr & ~(CPU68K_SR_X | CPU68K_SR_N | CPU68K_SR_V | CPU68K_SR_C);
        if (borrow) f |= CPU68K_SR_X | CPU68K_SR_C;
        if (r & 0x80) f |= CPU68K_SR_N;
        if ((raw & 0x80) && !(r & 0x80)) f |= CPU68K_SR_V;
        if (r) f &= ~CPU68K_SR_Z;
        cpu68k_sr = f;
    }
    cpu68k_next<D>();
}
