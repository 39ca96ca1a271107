#pragma once
// MULU, MULS, DIVU and DIVS: a word source against the data register in bits 9-11.
#include "cpu68k/ops/op_common.h"

// 16 x 16 -> 32 bits; the product always fits, signed or not.
template <cpu68k_opdef D, bool F, bool SIGNED>
inline void cpu68k_multiply(const ipc_entry* e) {
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e)) & 0xFFFF;
    uint32_t& dn = cpu68k_regs.d[cpu68k_dst_reg<D>(e)];
    uint32_t r;
    if constexpr (SIGNED) r = uint32_t(int32_t(int16_t(uint16_t(s))) * int32_t(int16_t(uint16_t(dn))));
    else r = (dn & 0xFFFF) * s;
    dn = r;
    if constexpr (F) cpu68k_flags_logic<CPU68K_LONG>(r);
    cpu68k_next<D>();
}

// A quotient that does not fit in 16 bits leaves the register alone and sets V (and N);
// Z keeps its value, which is why the block builder counts Z as read by a divide.
inline void cpu68k_divide_overflow_flags() {
    cpu68k_sr = (cpu68k_sr & ~(CPU68K_SR_N | CPU68K_SR_V | CPU68K_SR_C)) | CPU68K_SR_N | CPU68K_SR_V;
}

// Dn = remainder << 16 | quotient; N and Z from the 16-bit quotient.
inline uint32_t cpu68k_divide_result(uint32_t q, uint32_t r, bool flags) {
    if (flags) {
        uint32_t f = cpu68k_sr & ~CPU68K_SR_NZVC;
        if (q & 0x8000) f |= CPU68K_SR_N;
        if (!(q & 0xFFFF)) f |= CPU68K_SR_Z;
        cpu68k_sr = f;
    }
    return (r & 0xFFFF) << 16 | (q & 0xFFFF);
}

// 32 / 16 bits. A zero divisor raises vector 5 with the next instruction's address
// stacked, and nothing else changes.
template <cpu68k_opdef D, bool F, bool SIGNED>
inline void cpu68k_divide(const ipc_entry* e) {
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e)) & 0xFFFF;
    if (s == 0) {
        cpu68k_exception(5, cpu68k_next_pc<D>());
        return;
    }
    uint32_t& dn = cpu68k_regs.d[cpu68k_dst_reg<D>(e)];
    if constexpr (SIGNED) {
        int32_t divisor = int16_t(uint16_t(s));
        int32_t dividend = int32_t(dn);
        // -2^31 / -1 has no 32-bit quotient (and faults on the host): it overflows
        // like every quotient beyond 16 bits.
        if (dividend == INT32_MIN && divisor == -1) {
            if constexpr (F) cpu68k_divide_overflow_flags();
        } else {
            // C++ division truncates toward zero, and the remainder takes the sign of the
            // dividend, as on the 68000.
            int32_t q = dividend / divisor;
            int32_t r = dividend % divisor;
            if (q < -32768 || q > 32767) {
                if constexpr (F) cpu68k_divide_overflow_flags();
            } else {
                dn = cpu68k_divide_result(uint32_t(q), uint32_t(r), F);
            }
        }
    } else {
        uint32_t q = dn / s;
        if (q > 0xFFFF) {
            if constexpr (F) cpu68k_divide_overflow_flags();
        } else {
            dn = cpu68k_divide_result(q, dn % s, F);
        }
    }
    cpu68k_next<D>();
}
