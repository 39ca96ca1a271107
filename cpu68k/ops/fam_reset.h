#pragma once
// RESET: the 68000 pulses its reset line for the devices; this machine has nothing on
// it, so only the pc moves.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_reset(const ipc_entry*) {
    cpu68k_next<D>();
}
