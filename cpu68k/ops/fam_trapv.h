#pragma once
// TRAPV: vector 7 when V is set, the next instruction's address stacked.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_trapv(const ipc_entry*) {
    if (cpu68k_sr & CPU68K_SR_V) cpu68k_exception(7, cpu68k_next_pc<D>());
    else cpu68k_next<D>();
}
