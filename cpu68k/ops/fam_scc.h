#pragma once
// Scc and SF <ea>: 0xFF when the condition holds, else 0x00, into the low byte of Dn
// or written to memory. Memory is only written, never read first. No flag changes.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_scc(const ipc_entry* e) {
    bool holds = D.mnemonic != CPU68K_M_SF && cpu68k_cond(D.cond, cpu68k_sr);
    cpu68k_ea_write(cpu68k_src<D>(e), holds ? 0xFFu : 0x00u);
    cpu68k_next<D>();
}
