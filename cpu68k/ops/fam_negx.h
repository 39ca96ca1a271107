#pragma once
// NEGX <ea>: 0 - operand - X. Z is only ever cleared, so that a chain of NEGX over a
// multi-precision value leaves Z set only when the whole value is 0.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_negx(const ipc_entry* e) {
    constexpr int SZ = D.size;
    constexpr uint32_t m = cpu68k_size_msb<SZ>;
    auto ea = cpu68k_src<D>(e);
    uint32_t d = cpu68k_ea_read(ea);
    uint32_t x = (cpu68k_sr & CPU68K_SR_X) ? 1 : 0;
    uint32_t r = (0u - d - x) & cpu68k_size_mask<SZ>;
    cpu68k_ea_write(ea, r);
    if constexpr (F) {
        uint32_t f = cpu68k_sr & ~(CPU68K_SR_X | CPU68K_SR_N | CPU68K_SR_V | CPU68K_SR_C);
        if ((d | r) & m) f |= CPU68K_SR_X | CPU68K_SR_C;
        if (d & r & m) f |= CPU68K_SR_V;
        if (r & m) f |= CPU68K_SR_N;
        if (r) f &= ~CPU68K_SR_Z;
        cpu68k_sr = f;
    }
    cpu68k_next<D>();
}
