#pragma once
// MOVE SR,<ea>: not privileged on the 68000. A memory destination is only written.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_move_from_sr(const ipc_entry* e) {
    cpu68k_ea_write(cpu68k_src<D>(e), cpu68k_sr & 0xFFFF);
    cpu68k_next<D>();
}
