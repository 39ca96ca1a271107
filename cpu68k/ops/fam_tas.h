#pragma once
// TAS <ea>: tests the byte, then sets its bit 7.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_tas(const ipc_entry* e) {
    auto ea = cpu68k_src<D>(e);
    uint32_t v = cpu68k_ea_read(ea);
    cpu68k_ea_write(ea, v | 0x80);
    if constexpr (F) cpu68k_flags_logic<CPU68K_BYTE>(v);
    cpu68k_next<D>();
}
