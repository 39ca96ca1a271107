#pragma once
// MOVEP: a data register to or from every other byte from d16(An) up (the bytes of an
// 8-bit peripheral on one half of the data bus), high byte first. Each byte is a
// single byte access.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_movep(const ipc_entry* e) {
    constexpr uint16_t TO_MEMORY = 24;
    constexpr int bytes = D.size == CPU68K_LONG ? 4 : 2;
    if constexpr (D.mnemonic == TO_MEMORY) {
        uint32_t v = cpu68k_regs.d[cpu68k_src_reg<D>(e)];
        uint32_t a = cpu68k_dst<D>(e).v;
        for (int i = bytes - 1; i >= 0; i--, a += 2) cpu68k_write<CPU68K_BYTE>(a, v >> (8 * i));
    } else {
        uint32_t a = cpu68k_src<D>(e).v;
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++, a += 2) v = v << 8 | cpu68k_read<CPU68K_BYTE>(a);
        cpu68k_set_dreg<D.size>(cpu68k_dst_reg<D>(e), v);
    }
    cpu68k_next<D>();
}
