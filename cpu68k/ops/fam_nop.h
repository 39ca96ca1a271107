/*
 * Only steps to the next instruction; no register, memory or flag changes.
 */
#pragma once
// NOP.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_nop(const ipc_entry*) {
    cpu68k_next<D>();
}
