/*
 * pc comes from the long popped off the stack, as BSR and JSR push it.
 */
#pragma once
// RTS.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_rts(const ipc_entry*) {
    cpu68k_pc = cpu68k_pop_long();
}
