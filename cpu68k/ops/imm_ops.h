/*
 * OP selects the operation at compile time; the immediate is read and masked before the
 * destination is resolved, the result goes back in place, and flags follow as add, subtract or
 * logic at the operation's size.
 */
#pragma once
// ORI, ANDI, EORI, ADDI and SUBI with a data-register or memory destination:
// destination = destination op immediate at the operation's size.
#include "cpu68k/ops/op_common.h"

enum class cpu68k_imm_alu { OR, AND, EOR, ADD, SUB };

template <cpu68k_opdef D, bool F, cpu68k_imm_alu OP>
inline void cpu68k_imm_op(const ipc_entry* e) {
    constexpr int SZ = D.size;
    constexpr uint32_t mask = cpu68k_size_mask<SZ>;
    // Masking keeps an immediate's bits above the size out of OR, EOR and the flags.
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e)) & mask;
    auto dst = cpu68k_dst<D>(e);
    uint32_t d = cpu68k_ea_read(dst);
    uint32_t r;
    if constexpr (OP == cpu68k_imm_alu::OR) r = d | s;
    else if constexpr (OP == cpu68k_imm_alu::AND) r = d & s;
    else if constexpr (OP == cpu68k_imm_alu::EOR) r = d ^ s;
    else if constexpr (OP == cpu68k_imm_alu::ADD) r = (d + s) & mask;
    else r = (d - s) & mask;
    cpu68k_ea_write(dst, r);
    if constexpr (F) {
        if constexpr (OP == cpu68k_imm_alu::ADD) cpu68k_flags_add<SZ>(s, d, r);
        else if constexpr (OP == cpu68k_imm_alu::SUB) cpu68k_flags_sub<SZ>(s, d, r);
        else cpu68k_flags_logic<SZ>(r);
    }
    cpu68k_next<D>();
}
