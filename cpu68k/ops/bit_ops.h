#pragma once
// BTST, BCHG, BCLR and BSET, static (bit number in an immediate) and dynamic (in a
// data register). A data register has 32 bits to choose from, a memory byte 8. Z is
// the tested bit inverted, set in both handler variants.
#include "cpu68k/ops/op_common.h"

enum class cpu68k_bit_op { TST, CHG, CLR, SET };

template <cpu68k_opdef D, cpu68k_bit_op OP>
inline void cpu68k_bit(const ipc_entry* e) {
    constexpr uint32_t modulo = D.dtype == CPU68K_OT_DN ? 31 : 7;
    uint32_t bit = 1u << (cpu68k_ea_read(cpu68k_src<D>(e)) & modulo);
    auto dst = cpu68k_dst<D>(e);
    uint32_t v = cpu68k_ea_read(dst);
    cpu68k_sr = (v & bit) ? cpu68k_sr & ~CPU68K_SR_Z : cpu68k_sr | CPU68K_SR_Z;
    if constexpr (OP != cpu68k_bit_op::TST) {
        if constexpr (OP == cpu68k_bit_op::CHG) v ^= bit;
        else if constexpr (OP == cpu68k_bit_op::CLR) v &= ~bit;
        else v |= bit;
        cpu68k_ea_write(dst, v);
    }
    cpu68k_next<D>();
}
