#pragma once
// ABCD and SBCD: Dy,Dx or -(Ay),-(Ax), the source moved and read first.
#include "cpu68k/ops/bcd.h"
#include "cpu68k/ops/op_common.h"

// Z only ever clears, so a chain over a multi-byte number leaves Z set only when every
// byte of the result was zero. The plain variant still takes X in.
template <cpu68k_opdef D, bool F, bool SUB>
inline void cpu68k_decimal(const ipc_entry* e) {
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e)) & 0xFF;
    auto dst = cpu68k_dst<D>(e);
    uint32_t d = cpu68k_ea_read(dst) & 0xFF;
    uint32_t x = (cpu68k_sr & CPU68K_SR_X) ? 1 : 0;
    cpu68k_bcd_result r = SUB ? cpu68k_bcd_sub(d, s, x) : cpu68k_bcd_add(d, s, x);
    cpu68k_ea_write(dst, r.value);
    if constexpr (F) {
        uint32_t f = cpu68k_sr & ~(CPU68K_SR_X | CPU68K_SR_N | CPU68K_SR_V | CPU68K_SR_C);
        if (r.carry) f |= CPU68K_SR_X | CPU68K_SR_C;
        if (r.value & 0x80) f |= CPU68K_SR_N;
        if (r.overflow) f |= CPU68K_SR_V;
        if (r.value) f &= ~CPU68K_SR_Z;
        cpu68k_sr = f;
    }
    cpu68k_next<D>();
}
