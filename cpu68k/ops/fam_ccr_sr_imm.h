#pragma once
// ORI, ANDI and EORI to CCR (byte) and to SR (word, privileged). All eight bits of the
// CCR byte take part; ANDI to CCR leaves the system byte alone.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_ccr_sr_imm(const ipc_entry* e) {
    constexpr uint16_t ORI = 2, ANDI = 4, EORI = 6;
    static_assert(D.mnemonic == ORI || D.mnemonic == ANDI || D.mnemonic == EORI);
    uint32_t imm = e->src;
    if constexpr (D.size == CPU68K_BYTE) {
        if constexpr (D.mnemonic == ORI) cpu68k_sr |= imm & 0xFF;
        else if constexpr (D.mnemonic == ANDI) cpu68k_sr &= imm | 0xFFFFFF00u;
        else cpu68k_sr ^= imm & 0xFF;
    } else {
        if (!cpu68k_supervisor<D>()) return;
        if constexpr (D.mnemonic == ORI) cpu68k_set_sr(cpu68k_sr | imm);
        else if constexpr (D.mnemonic == ANDI) cpu68k_set_sr(cpu68k_sr & imm);
        else cpu68k_set_sr(cpu68k_sr ^ imm);
    }
    cpu68k_next<D>();
}
