#pragma once
// The two-operand operations OR, AND, EOR, ADD and SUB with a data-register or memory
// destination (lines 8, 9, B, C, D, and the immediate forms of line 0), and the
// extended forms ADDX and SUBX.
#include "cpu68k/ops/op_common.h"

enum class cpu68k_dyadic_op { OR, AND, EOR, ADD, SUB };

// <ea>,Dn and Dn,<ea>: the source is read completely (address, register step, value)
// before the destination is resolved, read, combined and written back in place.
template <cpu68k_opdef D, bool F, cpu68k_dyadic_op OP>
inline void cpu68k_dyadic(const ipc_entry* e) {
    constexpr int SZ = D.size;
    constexpr uint32_t m = cpu68k_size_mask<SZ>;
    // An immediate or a register source carries bits above the size.
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e)) & m;
    auto dst = cpu68k_dst<D>(e);
    uint32_t d = cpu68k_ea_read(dst);
    uint32_t r;
    if constexpr (OP == cpu68k_dyadic_op::OR) r = d | s;
    else if constexpr (OP == cpu68k_dyadic_op::AND) r = d & s;
    else if constexpr (OP == cpu68k_dyadic_op::EOR) r = d ^ s;
    else if constexpr (OP == cpu68k_dyadic_op::ADD) r = (d + s) & m;
    else r = (d - s) & m;
    cpu68k_ea_write(dst, r);
    if constexpr (F) {
        if constexpr (OP == cpu68k_dyadic_op::ADD) cpu68k_flags_add<SZ>(s, d, r);
        else if constexpr (OP == cpu68k_dyadic_op::SUB) cpu68k_flags_sub<SZ>(s, d, r);
        else cpu68k_flags_logic<SZ>(r);
    }
    cpu68k_next<D>();
}

// ADDA and SUBA: the whole address register; a word source is sign-extended first.
// No flag changes.
template <cpu68k_opdef D, bool SUB>
inline void cpu68k_address_arith(const ipc_entry* e) {
    uint32_t s = cpu68k_sext<D.size>(cpu68k_ea_read(cpu68k_src<D>(e)));
    uint32_t& a = cpu68k_regs.a[cpu68k_dst_reg<D>(e)];
    a = SUB ? a - s : a + s;
    cpu68k_next<D>();
}

// ADDX and SUBX: Dy,Dx or -(Ay),-(Ax), the source first. X takes part in both variants.
// Z only ever clears, so a chain of extended operations leaves Z set only when every
// part of the multi-precision result was zero.
template <cpu68k_opdef D, bool F, bool SUB>
inline void cpu68k_extended(const ipc_entry* e) {
    constexpr int SZ = D.size;
    constexpr uint32_t m = cpu68k_size_mask<SZ>;
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e));
    auto dst = cpu68k_dst<D>(e);
    uint32_t d = cpu68k_ea_read(dst);
    uint32_t x = (cpu68k_sr & CPU68K_SR_X) ? 1 : 0;
    uint32_t r = (SUB ? d - s - x : d + s + x) & m;
    cpu68k_ea_write(dst, r);
    if constexpr (F) {
        uint32_t z = cpu68k_sr & CPU68K_SR_Z;
        if constexpr (SUB) cpu68k_flags_sub<SZ>(s, d, r);
        else cpu68k_flags_add<SZ>(s, d, r);
        cpu68k_sr &= z | ~CPU68K_SR_Z;
    }
    cpu68k_next<D>();
}
