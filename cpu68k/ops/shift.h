#pragma once
// Line E: shifts and rotates of a data register by an immediate count (1-8) or by a
// count register (modulo 64), and of a memory word by one place. Every kind is worked
// out in closed form on 64-bit values, so counts up to 63 need no loop and no shift
// ever reaches the width of its host type.
#include "cpu68k/ops/op_common.h"

enum class cpu68k_shift_kind { AS, LS, ROX, RO };

// The result of shifting the low bits of `v` (already cut to the size) by `n` (0-63);
// with F, N Z V C (and X for every kind but RO) are set in cpu68k_sr.
template <cpu68k_shift_kind K, bool LEFT, int SZ, bool F>
inline uint32_t cpu68k_shift_value(uint32_t v, uint32_t n) {
    constexpr uint32_t w = SZ == CPU68K_BYTE ? 8 : SZ == CPU68K_WORD ? 16 : 32;
    constexpr uint64_t mask = cpu68k_size_mask<SZ>;
    const uint64_t v64 = v;
    uint32_t r;
    bool c = false;       // last bit out (the carry)
    bool overflow = false;
    if constexpr (K == cpu68k_shift_kind::AS || K == cpu68k_shift_kind::LS) {
        if constexpr (LEFT) {
            uint64_t wide = v64 << n;  // n < 64: bits beyond 63 are gone, and so beyond w
            r = uint32_t(wide & mask);
            c = n != 0 && ((wide >> w) & 1);
            if constexpr (K == cpu68k_shift_kind::AS && F) {
                // V: the sign changed at some step, that is the top n + 1 bits were
                // not all equal; past the width, any set bit will have gone by.
                if (n >= w) {
                    overflow = v != 0;
                } else if (n != 0) {
                    uint64_t top = ((uint64_t(2) << n) - 1) << (w - 1 - n);
                    uint64_t t = v64 & top;
                    overflow = t != 0 && t != top;
                }
            }
        } else if constexpr (K == cpu68k_shift_kind::LS) {
            r = uint32_t(v64 >> n);
            c = n != 0 && ((v64 >> (n - 1)) & 1);
        } else {
            // Past the width every bit is a copy of the sign.
            int64_t sv = int32_t(cpu68k_sext<SZ>(v));
            r = uint32_t(uint64_t(sv >> n) & mask);
            c = n != 0 && ((sv >> (n - 1)) & 1);
        }
        if constexpr (F) {
            uint32_t f = cpu68k_sr & ~(n ? CPU68K_SR_XNZVC : CPU68K_SR_NZVC);
            if (c) f |= CPU68K_SR_C | CPU68K_SR_X;
            if (overflow) f |= CPU68K_SR_V;
            if (r & cpu68k_size_msb<SZ>) f |= CPU68K_SR_N;
            if (!r) f |= CPU68K_SR_Z;
            cpu68k_sr = f;
        }
    } else if constexpr (K == cpu68k_shift_kind::RO) {
        uint32_t k = n & (w - 1);
        if constexpr (LEFT) r = uint32_t(((v64 << k) | (v64 >> (w - k))) & mask);
        else r = uint32_t(((v64 >> k) | (v64 << (w - k))) & mask);
        if constexpr (F) {
            // C is the bit that went round last; X is not touched.
            if (n) c = LEFT ? (r & 1) : ((r >> (w - 1)) & 1);
            uint32_t f = cpu68k_sr & ~CPU68K_SR_NZVC;
            if (c) f |= CPU68K_SR_C;
            if (r & cpu68k_size_msb<SZ>) f |= CPU68K_SR_N;
            if (!r) f |= CPU68K_SR_Z;
            cpu68k_sr = f;
        }
    } else {
        // ROXL and ROXR rotate the w + 1 bits of X above the operand.
        constexpr uint32_t w1 = w + 1;
        constexpr uint64_t mask1 = (uint64_t(1) << w1) - 1;
        uint64_t x = (cpu68k_sr & CPU68K_SR_X) ? 1 : 0;
        uint64_t all = x << w | v64;
        uint32_t k = n % w1;
        uint64_t rot;
        if constexpr (LEFT) rot = ((all << k) | (all >> (w1 - k))) & mask1;
        else rot = ((all >> k) | (all << (w1 - k))) & mask1;
        r = uint32_t(rot & mask);
        if constexpr (F) {
            // With a count of 0, C shows X and X stays.
            c = (rot >> w) & 1;
            uint32_t f = cpu68k_sr & ~CPU68K_SR_XNZVC;
            if (c) f |= CPU68K_SR_C | CPU68K_SR_X;
            if (r & cpu68k_size_msb<SZ>) f |= CPU68K_SR_N;
            if (!r) f |= CPU68K_SR_Z;
            cpu68k_sr = f;
        }
    }
    return r;
}

// The count is the 3-bit field (1-7), the implied constant (8, or 1 for the memory
// forms) or the low 6 bits of the count register; the operand is Dy or a memory word.
template <cpu68k_opdef D, bool F, cpu68k_shift_kind K, bool LEFT>
inline void cpu68k_shift(const ipc_entry* e) {
    uint32_t n;
    if constexpr (D.stype == CPU68K_OT_DN) n = cpu68k_regs.d[cpu68k_src_reg<D>(e)] & 63;
    else n = cpu68k_src<D>(e).v;
    auto dst = cpu68k_dst<D>(e);
    uint32_t v = cpu68k_ea_read(dst);
    cpu68k_ea_write(dst, cpu68k_shift_value<K, LEFT, D.size, F>(v, n));
    cpu68k_next<D>();
}
